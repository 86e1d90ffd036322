/*
 * Builds RAR 4 archives of stored entries: a signature, a main header block, then per entry a file
 * header block followed by the raw data, then an end block. block() lays out the common fields,
 * the caller fills the rest, and seal() runs last, since its CRC covers all bytes after it.
 */
#include "tests/support/StoredRar.h"

#include "platform/ByteOrder.h"

#include <zlib.h>

namespace StoredRar {

namespace {

using ByteOrder::writeLE16;
using ByteOrder::writeLE32;

// A block's header CRC: the low 16 bits of the CRC-32 of the header after the CRC field.
void seal(QByteArray &header)
{
    // The two CRC bytes are skipped; a 13-byte main header is summed over bytes 2 to 12.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(header.constData()) + 2, uInt(header.size() - 2));
    writeLE16(header, 0, quint16(crc));
}

// Zero-filled header with CRC at 0, type at 2, flags at 3 and total size at 5; size must fit in 16
// bits.
QByteArray block(int type, quint32 flags, qsizetype size)
{
    QByteArray header(size, '\0');
    header[2] = char(type);
    writeLE16(header, 3, quint16(flags));
    writeLE16(header, 5, quint16(size));
    return header;
}

} // namespace

// Fields are shifted without masking, so each must stay in its range (year 1980 to 2107). Example:
// 14:30:47 stores 23 in the seconds field, read back as 46.
quint32 dosTime(int year, int month, int day, int hour, int minute, int second)
{
    return quint32(year - 1980) << 25 | quint32(month) << 21 | quint32(day) << 16 |
           quint32(hour) << 11 | quint32(minute) << 5 | quint32(second / 2);
}

QByteArray archive(const std::vector<Entry> &entries, const QByteArray &prefix)
{
    QByteArray out = prefix;
    out += QByteArray("Rar!\x1a\x07\x00", 7);
    QByteArray main = block(0x73, 0, 13);
    seal(main);
    out += main;
    for (const Entry &entry : entries) {
        QByteArray stored = entry.name;
        stored.replace('/', '\\');
        QByteArray header = block(0x74, 0x8000, 32 + stored.size()); // data follows
        writeLE32(header, 7, quint32(entry.data.size()));            // packed
        writeLE32(header, 11, quint32(entry.data.size()));           // unpacked
        header[15] = 3;                                              // Unix
        writeLE32(header, 16,
                  quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.data.constData()),
                                uInt(entry.data.size()))));
        writeLE32(header, 20, entry.dosTime);
        header[24] = 29;   // version needed to extract
        header[25] = 0x30; // stored
        writeLE16(header, 26, quint16(stored.size()));
        writeLE32(header, 28, entry.mode);
        header.replace(32, stored.size(), stored);
        seal(header);
        out += header;
        out += entry.data;
    }
    QByteArray end = block(0x7b, 0x4000, 7);
    seal(end);
    out += end;
    return out;
}

} // namespace StoredRar
