// bench_make_pak: writes a "PACK" container of pseudo-random entries for the extraction
// benchmark. Usage: bench_make_pak FILE TOTAL_MB ENTRIES
// Entries get varied sizes around TOTAL/ENTRIES and names spread over a few folders.

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Deleter for the unique_ptr below, so the output file is closed on every return path, including
// the early error returns.
struct FileCloser
{
    void operator()(FILE *file) const { std::fclose(file); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_make_pak FILE TOTAL_MB ENTRIES\n");
        return 2;
    }
    // Converts megabytes to bytes; strtoull gives 0 for text that is not a number, which the next
    // check rejects.
    const uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1024 * 1024;
    const int entries = std::atoi(argv[3]);
    // The bound keeps every offset and size below 0xF0000000, so they fit the 32-bit fields that
    // writeLE32 stores in the header and directory.
    if (total == 0 || entries <= 0 || total >= 0xF0000000ull) {
        std::fprintf(stderr, "bench_make_pak: size must be 1..3800 MB and entries positive\n");
        return 2;
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(argv[1], "wb"));
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }

    // Sizes vary between half and one and a half times the mean; the last entry takes the rest.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    // xorshift64 with a fixed seed, so the same arguments produce the same file on every run; it
    // supplies both the sizes and the entry bytes.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const uint64_t mean = total / uint64_t(entries);
    std::vector<uint64_t> sizes(static_cast<size_t>(entries));
    uint64_t used = 0;
    for (int i = 0; i + 1 < entries; ++i) {
        // A size runs from mean/2 to mean/2 + mean. For example, 100 MB over 4 entries gives a
        // mean of 25 MB and sizes from 12.5 to 37.5 MB. An entry that would push the sum past
        // total becomes 0, so used never exceeds total.
        sizes[size_t(i)] = mean / 2 + next() % (mean + 1);
        if (used + sizes[size_t(i)] > total)
            sizes[size_t(i)] = 0;
        used += sizes[size_t(i)];
    }
    // The remainder can never be negative; with one entry the loop does not run and this entry
    // takes the whole total.
    sizes.back() = total - used;

    // The 12 bytes are the magic, then the directory offset at 4 and the directory size at 8. They
    // are written now only to reserve space, and rewritten once the directory is placed.
    unsigned char header[12] = {'P', 'A', 'C', 'K'};
    std::fwrite(header, 1, sizeof header, file.get());
    // One 64-byte record per entry: the name in bytes 0..55, cut at 55 so at least one zero byte
    // follows it, then the offset at 56 and the size at 60.
    std::vector<unsigned char> directory(static_cast<size_t>(entries) * 64, 0);
    // 131072 words, so each write is at most 1 MiB.
    std::vector<uint64_t> buffer(1 << 17);
    uint64_t offset = sizeof header;
    const char *folders[] = {"maps/", "sound/ambience/", "progs/", "gfx/", "textures/wall/"};
    const char *extensions[] = {".bsp", ".wav", ".mdl", ".lmp", ".wal", ".spr", ".dat"};
    for (int i = 0; i < entries; ++i) {
        // For example, i = 7 gives folders[2] and extensions[0]: "progs/item7.bsp".
        const std::string name =
            std::string(folders[i % 5]) + "item" + std::to_string(i) + extensions[i % 7];
        unsigned char *record = directory.data() + size_t(i) * 64;
        std::memcpy(record, name.data(), std::min<size_t>(name.size(), 55));
        ByteOrder::writeLE32(record + 56, uint32_t(offset));
        ByteOrder::writeLE32(record + 60, uint32_t(sizes[size_t(i)]));
        uint64_t left = sizes[size_t(i)];
        while (left > 0) {
            const size_t chunk = size_t(std::min<uint64_t>(left, buffer.size() * 8));
            // Rounds up to whole words, so a chunk that is not a multiple of 8 still gets its last
            // bytes filled; only chunk bytes are written.
            for (size_t w = 0; w < (chunk + 7) / 8; ++w)
                buffer[w] = next();
            if (std::fwrite(buffer.data(), 1, chunk, file.get()) != chunk) {
                std::perror(argv[1]);
                return 1;
            }
            left -= chunk;
        }
        // After the last entry, offset is where the directory begins, which is the value patched
        // into the header.
        offset += sizes[size_t(i)];
    }
    ByteOrder::writeLE32(header + 4, uint32_t(offset));
    ByteOrder::writeLE32(header + 8, uint32_t(directory.size()));
    if (std::fwrite(directory.data(), 1, directory.size(), file.get()) != directory.size() ||
        std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
