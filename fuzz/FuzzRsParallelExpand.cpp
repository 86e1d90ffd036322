// libFuzzer target: the input is an .RS archive, extracted once with one worker and once with
// three. Both runs must end alike: the same error text (or none), the same log lines and the
// same files with the same bytes; any difference, crash or sanitizer report is a finding.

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
    static const QString folder = fuzzScratchFolder("kestra-fuzz-rs-parallel");
    return folder;
}

struct Outcome
{
    QString error;
    QStringList log;
    QByteArray files;

    bool operator==(const Outcome &) const = default;
};

Outcome extract(const QString &archive, const QString &folder, int workers)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Outcome outcome;
    try {
        TArchiveManager manager;
        manager.SetWorkers(workers);
        manager.ExtractFolder = folder;
        manager.OnAddLog = [&](void *, const QString &text) {
            outcome.log << QString(text).replace(folder, QStringLiteral("OUT/"));
        };
        openAndExtractAll(manager, archive);
    } catch (const KestraError &e) {
        // A refused archive or block: the expected way out for malformed input.
        outcome.error = e.message();
    }
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile file(folder + name);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        outcome.files += name.toUtf8() + '\0' + file.readAll() + '\0';
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = scratchFolder();
    const QString archiveName = folder + QStringLiteral("input.rs");
    {
        QFile file(archiveName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    const Outcome one = extract(archiveName, folder + QStringLiteral("one/"), 1);
    const Outcome three = extract(archiveName, folder + QStringLiteral("three/"), 3);
    if (!(one == three))
        std::abort();
    return 0;
}
