// Reads whatever bytes it is given as a 7z archive's headers. The reader lists in-process what
// it can and answers nothing otherwise; damaged or hostile headers must do neither harm nor
// hang it, and what it lists must be plausible for the file it came from.

#include "modules/7-zip32/SevenZipHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string inputFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_7z_header_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = inputFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    const auto listing = SevenZipWork::SevenZipHeader::read(path);
    if (!listing)
        return 0;
    for (const SevenZipWork::HeaderEntry &entry : listing->entries) {
        // A block index names one of the listed blocks, or none.
        if (entry.block < -1 || entry.block >= int(listing->methods.size()))
            std::abort();
    }
    return 0;
}
