// Lists and tests whatever bytes it is given as a PAK/WAD/PFF, HOG or cabinet archive, through
// the archive directory and the in-process adapters (the cabinet through our FDI layer over
// libmspack). The first byte chooses the extension. Damaged directories, offsets past the end
// and hostile names must neither crash, hang nor write outside the scratch folder.

#include "engine/CakDir2.h"
#include "formats/native/CakCabinet.h"
#include "formats/native/CakDescentHog.h"
#include "formats/native/CakQuakePak.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const char *const Extensions[] = {".pak", ".wad", ".hog", ".cab"};

QString scratch()
{
    static const QString folder = [] {
        char name[] = "/tmp/fuzz_native_XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        // The program's temporary folder goes below it too.
        setenv("TMPDIR", name, 1);
        return QString::fromLatin1(name);
    }();
    return folder;
}

std::unique_ptr<TCakDir2> makeDirectory()
{
    auto dir = std::make_unique<TCakDir2>();
    dir->RegisterArchiver(ArchiverClassOf<TCakArchiver>("TCakArchiver"), _WIT, "Unknown Archive", 0,
                          "---------------");
    dir->RegisterArchiver(ArchiverClassOf<TCakQuakePak>("TCakQuakePak"), _Pak, "Pak Archive", 15,
                          ".PAK .WAD");
    dir->RegisterArchiver(ArchiverClassOf<TCakDescentHog>("TCakDescentHog"), _Hog, "Hog Archive",
                          15, ".HOG");
    dir->RegisterArchiver(ArchiverClassOf<TCakCabinet>("TCakCabinet"), _Cab, "Cabinet Archive", 15,
                          ".CAB");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString folder = scratch();
    const QString archive =
        folder + QStringLiteral("/input") + QLatin1String(Extensions[data[0] % 4]);
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1)) != qint64(size - 1))
        std::abort();
    file.close();

    std::unique_ptr<TCakDir2> dir = makeDirectory();
    try {
        dir->OpenArchive(archive);
        dir->Test();
        dir->SelectAll();
        dir->ExtractOptions.ExtractAll = true;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.Overwrite = true;
        dir->ExtractOptions.ExtractTo = folder + QStringLiteral("/out/");
        dir->Extract();
    } catch (const KestraError &) {
        // A damaged archive ends with an error: what the program shows the user.
    }
    dir.reset();
    QFile::remove(archive);
    QDir(folder + QStringLiteral("/out")).removeRecursively();
    // Nothing may land beside the scratch folder's own entries.
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                      QDir::Hidden | QDir::System)) {
        if (name != QLatin1String("KESTRA3TEMP"))
            std::abort();
    }
    return 0;
}
