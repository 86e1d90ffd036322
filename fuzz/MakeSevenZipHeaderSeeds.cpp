// Writes the seeds of fuzz_7z_header into the folder given: small 7z archives made by 7zz with
// the coders and header forms the reader knows (LZMA, LZMA2, PPMd, BCJ2, copy, plain and packed
// headers, folders and empty files), each in the target's two input forms. Without 7zz no seeds
// are written.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

// A few files with text, runs and an empty one, in a folder and below a subfolder.
void makeInput(const QString &folder)
{
    QDir().mkpath(folder + QStringLiteral("/sub/deeper"));
    writeFile(folder + QStringLiteral("/a.txt"), QByteArray("the quick brown fox\n").repeated(40));
    writeFile(folder + QStringLiteral("/sub/b.bin"), QByteArray(3000, '\x01'));
    writeFile(folder + QStringLiteral("/sub/empty"), QByteArray());
    writeFile(folder + QStringLiteral("/sub/deeper/c.exe"),
              QByteArray("MZ\x90\0\xE8\0\0\0\0", 9).repeated(30));
}

// Each archive gives two seeds in the fuzz target's two forms: the file as it stands (first
// byte 0), and its next-header size with everything after the start header (first byte 1).
void writeSeeds(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(archive);
    if (bytes.size() < 32)
        return;
    writeFile(archive + QStringLiteral(".raw"), QByteArray(1, '\0') + bytes);
    // The next header's size is the low 32 bits of the 64-bit field at offset 20.
    writeFile(archive + QStringLiteral(".wrapped"),
              QByteArray(1, '\1') + bytes.mid(20, 4) + bytes.mid(32));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_7z_header_seeds FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty()) {
        std::fprintf(stderr, "fuzz_7z_header_seeds: 7zz is missing; no seeds written\n");
        return 0;
    }
    QTemporaryDir work;
    const QString input = work.path() + QStringLiteral("/in");
    makeInput(input);
    // Most seeds keep their header plain so that mutations reach the header parser itself
    // rather than the LZMA stream a packed header is.
    const QString plainHeader = QStringLiteral("-mhc=off");
    const QList<QStringList> forms = {
        {QStringLiteral("-m0=LZMA")},
        {QStringLiteral("-m0=LZMA2"), plainHeader},
        {QStringLiteral("-m0=PPMd"), plainHeader},
        {QStringLiteral("-m0=Copy"), plainHeader},
        {QStringLiteral("-m0=BCJ2"), QStringLiteral("-m1=LZMA"), QStringLiteral("-m2=LZMA"),
         QStringLiteral("-m3=LZMA"), QStringLiteral("-mb0:1"), QStringLiteral("-mb0s1:2"),
         QStringLiteral("-mb0s2:3"), plainHeader},
        {QStringLiteral("-ms=off"), plainHeader},
        {QStringLiteral("-pseed"), plainHeader},
    };
    int n = 0;
    for (const QStringList &form : forms) {
        const QString archive = QStringLiteral("%1/seed%2.7z").arg(out).arg(++n);
        QFile::remove(archive);
        QProcess run;
        run.setWorkingDirectory(input);
        run.start(sevenZip, QStringList{QStringLiteral("a"), QStringLiteral("-bd"),
                                        QStringLiteral("-y"), archive, QStringLiteral(".")} +
                                form);
        run.waitForFinished(60000);
        writeSeeds(archive);
    }
    return 0;
}
