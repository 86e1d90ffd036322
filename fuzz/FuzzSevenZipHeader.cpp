// Reads whatever bytes it is given as a 7z archive's headers. The reader lists in-process what
// it can and answers nothing otherwise; damaged or hostile headers must do neither harm nor
// hang it, and what it lists must be plausible for the file it came from.
//
// The first byte chooses the form. Even: the rest is the file as it stands. Odd: the rest is a
// 32-bit header size and the archive after its start header; the start header is written here
// with correct CRCs, so that mutated headers get past the checksums into the parser itself.

#include "modules/7-zip32/SevenZipHeader.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <lzma.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// Signature, version, start-header CRC and the start header naming the last headerSize bytes
// of body as the next header, then body.
std::vector<uint8_t> withStartHeader(const uint8_t *data, size_t size)
{
    if (size < 4)
        return {};
    uint64_t headerSize = ByteOrder::readLE32(data);
    const uint8_t *body = data + 4;
    const size_t bodySize = size - 4;
    headerSize = std::min<uint64_t>(headerSize, bodySize);
    std::vector<uint8_t> start;
    ByteOrder::appendLE(start, bodySize - headerSize, 8);
    ByteOrder::appendLE(start, headerSize, 8);
    ByteOrder::appendLE(start, lzma_crc32(body + bodySize - headerSize, headerSize, 0), 4);
    std::vector<uint8_t> out = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    ByteOrder::appendLE(out, lzma_crc32(start.data(), start.size(), 0), 4);
    out.insert(out.end(), start.begin(), start.end());
    out.insert(out.end(), body, body + bodySize);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes = (data[0] & 1) ? withStartHeader(data + 1, size - 1)
                                               : std::vector<uint8_t>(data + 1, data + size);
    const std::string path = inputFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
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
