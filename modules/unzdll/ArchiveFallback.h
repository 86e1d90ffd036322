#pragma once
// Reading entries through libarchive where libzip cannot: WinZip AE-2 entries (no CRC stored,
// which this libzip takes for a CRC error) are checked by their authentication code there.

#include <QIODevice>
#include <QString>
#include <functional>

namespace ZipModules {

enum class FallbackResult { Ok, WrongPassword, Failed };

// Copies the data of the entry stored as name into out (null: read and check only).
// onBlock gets each block's size; error receives the library's text on failure.
FallbackResult readEntryWithLibarchive(const QString &archive, const QString &name,
                                       const QString &password, QIODevice *out,
                                       const std::function<bool(qint64)> &onBlock, QString &error);

} // namespace ZipModules
