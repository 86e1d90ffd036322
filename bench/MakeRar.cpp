// bench_make_rar: writes a RAR 4 archive of pseudo-random entries, stored (no compression), for
// the RAR benchmark. No program here writes RAR; stored entries need no encoder, so this writes
// the blocks itself: marker, archive header, one file header and its data per entry, end block.
// Folders are separated by a backslash in stored names, as RAR 4 stores them.
// Usage: bench_make_rar FILE TOTAL_MB ENTRIES

#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

using ByteOrder::writeLE16;
using ByteOrder::writeLE32;

// A block's header CRC: the low 16 bits of the CRC-32 of the header after the CRC field.
void sealHeader(std::vector<unsigned char> &header)
{
    const uLong crc = crc32(0L, header.data() + 2, uInt(header.size() - 2));
    writeLE16(header, 0, uint32_t(crc & 0xffff));
}

bool writeAll(FILE *file, const void *data, size_t size)
{
    return std::fwrite(data, 1, size, file) == size;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_make_rar FILE TOTAL_MB ENTRIES\n");
        return 2;
    }
    const uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
    const int entries = std::atoi(argv[3]);
    if (total == 0 || entries <= 0 || total / uint64_t(entries) >= 0xF0000000ull) {
        std::fprintf(stderr, "bench_make_rar: entries must be positive and under 3.75 GB each\n");
        return 2;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(argv[1], "wb"));
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }

    static const unsigned char marker[] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};
    std::vector<unsigned char> archiveHeader(13, 0);
    archiveHeader[2] = 0x73;
    writeLE16(archiveHeader, 5, 13);
    sealHeader(archiveHeader);
    bool ok = writeAll(file.get(), marker, sizeof marker) &&
              writeAll(file.get(), archiveHeader.data(), archiveHeader.size());

    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const uint64_t size = total / uint64_t(entries);
    std::vector<unsigned char> data(size_t(size) + 8);
    for (int i = 0; ok && i < entries; ++i) {
        for (size_t k = 0; k < data.size(); k += 8) {
            const uint64_t word = next();
            for (int b = 0; b < 8; ++b)
                data[k + size_t(b)] = static_cast<unsigned char>(word >> (8 * b));
        }
        char name[64];
        std::snprintf(name, sizeof name, "folder%02d\\file%05d.bin", i % 20, i);
        const std::string stored(name);
        std::vector<unsigned char> header(32 + stored.size(), 0);
        header[2] = 0x74;
        writeLE16(header, 3, 0x8000); // data follows the header
        writeLE16(header, 5, uint32_t(header.size()));
        writeLE32(header, 7, uint32_t(size));  // packed
        writeLE32(header, 11, uint32_t(size)); // unpacked
        header[15] = 3;                        // Unix
        writeLE32(header, 16, uint32_t(crc32(0L, data.data(), uInt(size))));
        writeLE32(header, 20,
                  (uint32_t(2020 - 1980) << 25) | (6u << 21) | (15u << 16) | (12u << 11));
        header[24] = 29;   // version needed
        header[25] = 0x30; // stored
        writeLE16(header, 26, uint32_t(stored.size()));
        writeLE32(header, 28, 0100644);
        std::copy(stored.begin(), stored.end(), header.begin() + 32);
        sealHeader(header);
        ok = writeAll(file.get(), header.data(), header.size()) &&
             writeAll(file.get(), data.data(), size_t(size));
    }
    std::vector<unsigned char> end(7, 0);
    end[2] = 0x7b;
    writeLE16(end, 3, 0x4000);
    writeLE16(end, 5, 7);
    sealHeader(end);
    ok = ok && writeAll(file.get(), end.data(), end.size());
    if (!ok || std::fflush(file.get()) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
