// Writes the small damaged ZIP archives that seed fuzz_zip_repair into the folder given.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>

namespace {

void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A stored entry; with descriptor set, flag bit 3 and a signed descriptor after the data
// (the CRC is not checked by the repair, so a fixed value serves).
QByteArray localRecord(const QByteArray &name, const QByteArray &data, bool descriptor)
{
    QByteArray out;
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, descriptor ? 8 : 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0x5A21);
    put32(out, descriptor ? 0 : 0x12345678);
    put32(out, descriptor ? 0 : quint32(data.size()));
    put32(out, descriptor ? 0 : quint32(data.size()));
    put16(out, quint32(name.size()));
    put16(out, 0);
    out += name + data;
    if (descriptor) {
        put32(out, 0x08074B50);
        put32(out, 0x12345678);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_zip_repair_seeds FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QByteArray a = localRecord("a.txt", "first entry", false);
    const QByteArray b = localRecord("dir/b.txt", QByteArray(300, 'b'), true);
    const QByteArray c = localRecord("c\x01.txt", "control", false);
    const QList<QPair<const char *, QByteArray>> seeds = {
        {"two_entries.zip", a + b},
        {"garbage_around.zip", QByteArray(64, 'G') + a + QByteArray(64, 'g') + b},
        {"control_name.zip", c + a},
        {"cut_data.zip", a + b.left(b.size() - 40)},
    };
    for (const auto &[name, bytes] : seeds) {
        QFile file(folder + QString::fromLatin1(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    return 0;
}
