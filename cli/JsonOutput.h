#pragma once
// The entry list as JSON: one array of objects, one per shown entry.

#include "engine/ArchiveTypes.h"

#include <QByteArray>
#include <QJsonObject>

namespace Cli {

// {"path" (folder and name, as ENTRY takes it), "folder", "name", "size", "packed", "ratio",
//  "crc", "time" (ISO 8601 local time with its UTC offset; null when the entry has no time),
//  "encrypted"}
QJsonObject entryToJson(const ContentType &entry);
QByteArray entriesToJson(const ContentArray &entries, int count);

} // namespace Cli
