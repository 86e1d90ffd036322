// Writes seed archives for fuzz_rar_headers into the folder named on the command line: stored
// RAR 4 and RAR 5 archives of one file, laid out by hand with correct CRCs, so that the fuzzer
// starts from headers the reader accepts.

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <zlib.h>

namespace {

void appendLE(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendVint(QByteArray &out, quint64 value)
{
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

quint32 crcOf(const QByteArray &bytes)
{
    return quint32(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// A RAR 4 block: CRC16 (low half of the CRC32 of what follows), type, flags, size, rest.
QByteArray rar4Block(quint8 type, quint16 flags, const QByteArray &rest)
{
    QByteArray body;
    body.append(char(type));
    appendLE(body, flags, 2);
    appendLE(body, quint64(7 + rest.size()), 2);
    body += rest;
    QByteArray block;
    appendLE(block, crcOf(body) & 0xFFFF, 2);
    return block + body;
}

QByteArray rar4(const QByteArray &name, const QByteArray &data)
{
    QByteArray out("Rar!\x1a\x07\x00", 7);
    out += rar4Block(0x73, 0, QByteArray(6, '\0'));
    QByteArray file;
    appendLE(file, quint64(data.size()), 4); // packed
    appendLE(file, quint64(data.size()), 4); // unpacked
    file.append(char(3));                    // Unix host
    appendLE(file, crcOf(data), 4);
    appendLE(file, 0x5A8E3100, 4); // time
    file.append(char(29));
    file.append(char(0x30)); // stored
    appendLE(file, quint64(name.size()), 2);
    appendLE(file, 0100644, 4);
    file += name;
    out += rar4Block(0x74, 0x8000, file) + data;
    out += rar4Block(0x7B, 0x4000, QByteArray());
    return out;
}

// A RAR 5 header: CRC32 of size and body, size as a vint, body.
QByteArray rar5Header(const QByteArray &body)
{
    QByteArray sized;
    appendVint(sized, quint64(body.size()));
    sized += body;
    QByteArray out;
    appendLE(out, crcOf(sized), 4);
    return out + sized;
}

QByteArray rar5(const QByteArray &name, const QByteArray &data)
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    QByteArray main;
    appendVint(main, 1); // main archive header
    appendVint(main, 0); // header flags
    appendVint(main, 0); // archive flags
    out += rar5Header(main);
    QByteArray file;
    appendVint(file, 2);    // file header
    appendVint(file, 0x02); // has a data area
    appendVint(file, quint64(data.size()));
    appendVint(file, 0x04); // file flags: CRC32 present
    appendVint(file, quint64(data.size()));
    appendVint(file, 0100644);
    appendLE(file, crcOf(data), 4);
    appendVint(file, 0); // stored, version 0
    appendVint(file, 1); // Unix
    appendVint(file, quint64(name.size()));
    file += name;
    out += rar5Header(file) + data;
    QByteArray end;
    appendVint(end, 5);
    appendVint(end, 0);
    appendVint(end, 0);
    out += rar5Header(end);
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const bool ok =
        write(folder + QStringLiteral("stored4.rar"), rar4("a/b.txt", "hello")) &&
        write(folder + QStringLiteral("stored5.rar"), rar5("a/b.txt", "hello")) &&
        write(folder + QStringLiteral("empty4.rar"), rar4("", "")) &&
        write(folder + QStringLiteral("signature.rar"), QByteArray("Rar!\x1a\x07\x01\x00", 8));
    return ok ? 0 : 1;
}
