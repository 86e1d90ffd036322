#pragma once
// Pieces the uncompressed game-data container adapters (PAK/WAD/PFF and HOG) share: reading
// little-endian fields and fixed-width names, opening the archive and copying an entry's bytes
// out.

#include "platform/ByteOrder.h"

#include <QFile>
#include <QString>

namespace ContainerCopy {

// Little-endian 32-bit values from four bytes.
inline quint32 readU32(const char *bytes)
{
    return ByteOrder::readLE32(bytes);
}
inline qint32 readI32(const char *bytes)
{
    return qint32(ByteOrder::readLE32(bytes));
}

// The name held in a fixed-width field: up to the first NUL byte or the end of the field.
// UTF-8 when the bytes are valid UTF-8, otherwise Latin-1 (8-bit names of older tools).
QString fieldName(const char *field, int width);

// Opens the archive read-only; throws EInOutError naming the file and the reason.
void openArchive(QFile &archive, const QString &archiveName);

// Creates or truncates destination and copies size bytes of the archive from offset into it.
// Copying ends early, without an error, when the archive ends first (a lying length or
// offset). Throws EInOutError when the destination cannot be created or written or the archive
// cannot be read.
void copyEntry(QFile &archive, quint64 offset, quint64 size, const QString &destination);

} // namespace ContainerCopy
