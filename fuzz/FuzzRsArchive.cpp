// libFuzzer target: the input is an .RS archive. It is opened through the archive manager, its
// central directory is read and every member is extracted, block by block, into a scratch
// folder. Foreseen faults end in a KestraError; anything else (a crash, a sanitizer report, a
// hang) is a finding.

#include "engine/KestraError.h"
#include "formats/rs/ArchiveManager.h"
#include "fuzz/RsExtraction.h"
#include "fuzz/ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace {

QString scratchFolder()
{
    static const QString folder = fuzzScratchFolder("kestra-fuzz-rs");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = scratchFolder();
    const QString archiveName = folder + QStringLiteral("input.rs");
    const QString extractFolder = folder + QStringLiteral("out/");
    {
        QFile file(archiveName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    QDir(extractFolder).removeRecursively();
    QDir().mkpath(extractFolder);

    try {
        TArchiveManager manager;
        manager.ExtractFolder = extractFolder;
        openAndExtractAll(manager, archiveName);
    } catch (const KestraError &) {
        // A refused archive or block: the expected way out for malformed input.
    }
    return 0;
}
