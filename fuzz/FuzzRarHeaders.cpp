// Reads whatever bytes it is given as the block headers of a RAR 4 or RAR 5 archive, as the
// unrar module does before any data is decoded; then once more as the next volume of itself.
// Hostile headers (sizes that point past the end, loops, huge counts) must neither crash nor
// hang the reader, and every record it keeps must be plausible.

#include "modules/unrar/RarHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

QString inputFile()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_rar_headers_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return QString::fromLatin1(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = inputFile();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();

    UnRarModule::RarHeaderReader reader;
    if (!reader.open(path))
        return 0;
    reader.appendVolume(path);
    for (const UnRarModule::RarFileRecord &record : reader.files()) {
        if (record.volume < 0 || record.lastVolume < record.volume ||
            record.lastVolume >= reader.volumes().size())
            std::abort();
    }
    (void)reader.nextVolumeName();
    return 0;
}
