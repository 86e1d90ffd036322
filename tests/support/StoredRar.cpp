#include "tests/support/StoredRar.h"

#include <zlib.h>

namespace StoredRar {

namespace {

void putLe(QByteArray &out, qsizetype at, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char(value >> (8 * i));
}

// A block's header CRC: the low 16 bits of the CRC-32 of the header after the CRC field.
void seal(QByteArray &header)
{
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef *>(header.constData()) + 2, uInt(header.size() - 2));
    putLe(header, 0, quint32(crc & 0xffff), 2);
}

QByteArray block(int type, quint32 flags, qsizetype size)
{
    QByteArray header(size, '\0');
    header[2] = char(type);
    putLe(header, 3, flags, 2);
    putLe(header, 5, quint32(size), 2);
    return header;
}

} // namespace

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
        putLe(header, 7, quint32(entry.data.size()), 4);             // packed
        putLe(header, 11, quint32(entry.data.size()), 4);            // unpacked
        header[15] = 3;                                              // Unix
        putLe(header, 16,
              quint32(crc32(0L, reinterpret_cast<const Bytef *>(entry.data.constData()),
                            uInt(entry.data.size()))),
              4);
        putLe(header, 20, entry.dosTime, 4);
        header[24] = 29;   // version needed to extract
        header[25] = 0x30; // stored
        putLe(header, 26, quint32(stored.size()), 2);
        putLe(header, 28, 0100644, 4);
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
