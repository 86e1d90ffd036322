#pragma once
// Readable tables for the terminal: the entry list and the registry of archive kinds.

#include "engine/ArchiveTypes.h"

#include <QString>
#include <functional>

class TCakDir2;

namespace Cli {

// Name (folder and name), size, packed size, ratio, time, CRC and "*" for encrypted entries,
// followed by a line with the entry count and the totals, handed to write in pieces so that a
// huge listing is never held whole.
void writeEntryTable(const ContentArray &entries, int count,
                     const std::function<void(const QString &)> &write);

// One line per registry row: row, kind, adapter class, description, primary, whether the
// row's adapter can list now, extensions.
QString registryTable(TCakDir2 &dir);

// The enumeration name of a kind ("_Pak").
QString kindName(SupportType kind);

} // namespace Cli
