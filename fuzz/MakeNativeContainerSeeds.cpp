// Writes seeds for fuzz_native_containers into the folder named on the command line: a small
// PAK, WAD2 and HOG laid out by hand and a cabinet written by our FCI layer, each behind the
// byte that chooses its extension.

#include "formats/native/Cabinet.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

void appendLE(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray padded(const QByteArray &name, int size)
{
    return name.left(size) + QByteArray(size - qMin(size, int(name.size())), '\0');
}

// "PACK": the data, then 64-byte directory records (56-byte name, offset, size).
QByteArray pak()
{
    const QByteArray one = "first file", two = "second";
    QByteArray out("PACK");
    appendLE(out, quint32(12 + one.size() + two.size()));
    appendLE(out, 128);
    out += one + two;
    QByteArray record = padded("maps/one.txt", 56);
    appendLE(record, 12);
    appendLE(record, quint32(one.size()));
    out += record;
    record = padded("two.txt", 56);
    appendLE(record, quint32(12 + one.size()));
    appendLE(record, quint32(two.size()));
    return out + record;
}

// "WAD2": entry count and directory offset, the data, 32-byte records.
QByteArray wad2()
{
    const QByteArray lump = "lump data";
    QByteArray out("WAD2");
    appendLE(out, 1);
    appendLE(out, quint32(12 + lump.size()));
    out += lump;
    QByteArray record;
    appendLE(record, 12);
    appendLE(record, quint32(lump.size()));
    appendLE(record, quint32(lump.size()));
    record += QByteArray("\x40\x00\x00\x00", 4);
    return out + record + padded("LUMP", 16);
}

// "DHF": then per file a 13-byte name, its size and its bytes.
QByteArray hog()
{
    QByteArray out("DHF");
    for (const auto &[name, data] :
         {std::pair<QByteArray, QByteArray>{"level.rdl", "level"}, {"text.txb", "hello hog"}}) {
        out += padded(name, 13);
        appendLE(out, quint32(data.size()));
        out += data;
    }
    return out;
}

bool write(const QString &path, char selector, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.putChar(selector) &&
           file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = write(folder + QStringLiteral("seed.pak"), 0, pak()) &&
              write(folder + QStringLiteral("seed.wad"), 1, wad2()) &&
              write(folder + QStringLiteral("seed.hog"), 2, hog());

    // Cabinets, stored and MSZIP, written as the program writes them.
    const QString source = folder + QStringLiteral("source.txt");
    QFile text(source);
    ok = ok && text.open(QIODevice::WriteOnly) &&
         text.write(QByteArray("cabinet seed text ").repeated(40)) > 0;
    text.close();
    for (const auto &[name, code] :
         {std::pair<const char *, Cabinet::TCOMP>{"stored.cab", Cabinet::tcompTYPE_NONE},
          {"mszip.cab", Cabinet::tcompTYPE_MSZIP}}) {
        const QString cabinet = folder + QLatin1String(name) + QStringLiteral(".tmp");
        TStreamCabinetFileHandler files;
        TCabinetWriter writer;
        writer.FileHandler = &files;
        writer.Open(cabinet, QStringLiteral("Disk"), 60, 0, 900000);
        writer.AddFile(source, QStringLiteral("dir\\source.txt"), code, false);
        writer.FlushCabinet(true);
        writer.Close();
        QFile cab(cabinet);
        ok = ok && cab.open(QIODevice::ReadOnly) &&
             write(folder + QLatin1String(name), 3, cab.readAll());
        cab.close();
        QFile::remove(cabinet);
    }
    QFile::remove(source);
    return ok ? 0 : 1;
}
