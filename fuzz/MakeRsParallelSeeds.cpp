// Writes .RS archives cut into small blocks into the folder given as the first argument: the
// seed corpus of the parallel-expansion fuzz target, whose members need many blocks.

#include "formats/rs/ArchiveManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

// Builds each archive from members written into one temporary folder, with the block size the seed
// names and a single worker; any write or add failure exits with 1.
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
    // A fixed seed makes the noise, and so the archives, the same on every run.
    std::mt19937 rng(7);
    const QByteArray text = QByteArray("blocks in flight, written in order. ").repeated(60);
    // 1500 random bytes, for members that compress poorly.
    QByteArray noise(1500, 0);
    for (char &c : noise)
        c = char(rng());

    struct Seed
    {
        const char *archive;
        int blockSize;
        std::vector<std::pair<const char *, QByteArray>> members;
    };
    // Block sizes run from 1 to 500 bytes against 2160 bytes of text; the last archive puts an
    // empty member between two others.
    const std::vector<Seed> seeds = {
        {"text-64", 64, {{"text.txt", text}}},
        {"text-500", 500, {{"text.txt", text}}},
        {"noise-128", 128, {{"noise.bin", noise}}},
        {"bytes-1", 1, {{"abc.txt", QByteArray("abcabcabcabd")}}},
        {"two-members-100",
         100,
         {{"one.txt", text.left(700)}, {"zero.bin", QByteArray()}, {"two.bin", noise.left(450)}}},
    };
    for (const Seed &seed : seeds) {
        const QString archive = out + QLatin1String(seed.archive) + QStringLiteral(".rs");
        // An archive left from an earlier run is removed before the path is opened again.
        QFile::remove(archive);
        QStringList names;
        for (const auto &[name, bytes] : seed.members) {
            QFile file(sources.filePath(QLatin1String(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return 1;
            names << QLatin1String(name);
        }
        TArchiveManager manager;
        manager.SetWorkers(1);
        manager.SetBlockSize(seed.blockSize);
        manager.OpenArchive(archive, false);
        // AddFiles must report every member as added; otherwise the seed is incomplete and the
        // program stops with 1.
        if (manager.AddFiles(names, sources.path()) != names.size()) {
            std::fprintf(stderr, "could not add the members of %s\n", seed.archive);
            return 1;
        }
        manager.CloseArchive();
    }
    return 0;
}
