// Writes small .RS archives into the folder given as the first argument: the seed corpus of
// the .RS fuzz targets (scripts/fuzz makes it before each run). Some are cut into small
// blocks, so that a member has many blocks for the parallel expander.

#include "formats/rs/ArchiveManager.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

namespace {

// n bytes, each the generator's output modulo alphabet, so values run from 0 to alphabet-1:
// alphabet 3 gives only bytes 0, 1 and 2, while 256 gives any byte. The seed makes the result the
// same on every run.
QByteArray randomBytes(int n, unsigned seed, int alphabet)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(rng() % unsigned(alphabet));
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    QDir().mkpath(out);
    QTemporaryDir sources;
    if (!sources.isValid())
        return 1;

    struct Seed
    {
        const char *archive;
        std::vector<std::pair<const char *, QByteArray>> members;
        // Seeds that name no block size use 409600 bytes; the last four set 64, 128, 1 and 100.
        int blockSize = 409600;
    };
    // 45 characters repeated 40 times: 1800 bytes.
    const QByteArray text =
        QByteArray("the quick brown fox jumps over the lazy dog. ").repeated(40);
    const std::vector<Seed> seeds = {
        {"empty", {}},
        {"one-byte", {{"a.txt", QByteArray("x")}}},
        {"empty-member", {{"zero.bin", QByteArray()}}},
        {"banana", {{"banana.txt", QByteArray("banana")}}},
        {"text", {{"fox.txt", text}}},
        {"runs", {{"runs.bin", QByteArray(700, 'a') + QByteArray(300, 'b') + QByteArray(5, 'c')}}},
        {"random", {{"random.bin", randomBytes(1500, 1, 256)}}},
        {"small-alphabet", {{"abc.bin", randomBytes(2000, 2, 3)}}},
        {"two-members", {{"one.txt", text.left(300)}, {"two.bin", randomBytes(400, 3, 16)}}},
        {"text-blocks-64", {{"fox.txt", text}}, 64},
        {"random-blocks-128", {{"random.bin", randomBytes(1500, 4, 256)}}, 128},
        {"blocks-of-one-byte", {{"abc.txt", QByteArray("abcabcabcabd")}}, 1},
        {"three-members-blocks-100",
         {{"one.txt", text.left(700)},
          {"zero.bin", QByteArray()},
          {"two.bin", randomBytes(450, 5, 16)}},
         100},
    };
    for (const Seed &seed : seeds) {
        const QString archive = out + QLatin1String(seed.archive) + QStringLiteral(".rs");
        // An archive from an earlier run is removed first, so each run writes it anew.
        QFile::remove(archive);
        QStringList names;
        // Member files are written into one temporary folder; a name used by two seeds is
        // overwritten by the later one.
        for (const auto &[name, bytes] : seed.members) {
            QFile file(sources.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
            names << QLatin1String(name);
        }
        TArchiveManager manager;
        manager.SetBlockSize(seed.blockSize);
        manager.OpenArchive(archive, false);
        // A count short of the members stops the program with 1, naming the archive.
        if (manager.AddFiles(names, sources.path()) != names.size()) {
            std::fprintf(stderr, "could not add the members of %s\n", seed.archive);
            return 1;
        }
        manager.CloseArchive();
    }
    return 0;
}
