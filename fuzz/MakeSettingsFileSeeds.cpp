// Writes seeds for fuzz_settings_files into the folder named on the command line: the language
// files of the source tree and a skin record, each behind the byte that chooses its reader.

#include "app/settings/Skin.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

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
    bool ok = true;
    const QDir languages(QStringLiteral(KESTRA_SOURCE_DIR "/data/Languages"));
    for (const QString &name : languages.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
        QFile in(languages.filePath(name));
        ok = ok && in.open(QIODevice::ReadOnly) && write(folder + name, 0, in.readAll());
    }
    SkinRecord skin;
    skin.AuthorName = QStringLiteral("seed");
    skin.AuthorMail = QStringLiteral("seed@example.org");
    // The first 64 KiB of the record: what the fuzzer's input length reaches.
    ok = ok && write(folder + QStringLiteral("seed.ksk"), 1, skin.toBytes().left(65535));
    return ok ? 0 : 1;
}
