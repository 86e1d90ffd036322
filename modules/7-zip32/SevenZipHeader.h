#pragma once
// Reads the entry list of a 7z archive straight from its headers (plain, or LZMA/LZMA2-packed as
// 7zz writes them), so that listing needs no 7zz run. Anything this reader does not know for
// certain to list exactly as `7zz l -slt` would (encrypted headers, other header coders, anti
// items, a stub before the signature, volumes, odd names or attributes) makes it answer nothing,
// and the caller lists through 7zz instead.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SevenZipWork {

struct HeaderEntry
{
    std::string name; // UTF-8, "/" between folders
    uint64_t size = 0;
    uint64_t packedSize = 0; // the whole block's packed size on its first file, else 0
    uint32_t crc = 0;        // 0 when the archive holds none
    bool hasTime = false;
    int64_t mtime = 0; // seconds since 1970 (UTC), floor of the stored time
    bool folder = false;
    int block = -1; // index into SevenZipHeader::Listing::methods, -1 for entries without data
};

class SevenZipHeader
{
public:
    struct Listing
    {
        std::vector<HeaderEntry> entries;
        std::vector<std::string>
            methods; // per block: the coder names, as 7zz shows the simple ones
    };

    // The listing, or nothing when the archive should be listed by 7zz.
    static std::optional<Listing> read(const std::string &path);
};

} // namespace SevenZipWork
