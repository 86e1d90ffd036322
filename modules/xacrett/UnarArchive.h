#pragma once
// The old formats the unar package reads (Zoo, ARC, Compact Pro, PackIt, MacBinary, BinHex,
// StuffIt...): listed with `lsar -j`, extracted with `unar`, both with argument vectors and their
// exit status checked. A resource fork lists and extracts as "name.rsrc".

#include "modules/abi/ModuleSupport.h"

#include <string>
#include <vector>

namespace UnarArchive {

struct Entry
{
    std::string name;
    uint64_t size = 0;
    uint64_t packedSize = 0;
    uint32_t crc = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    bool folder = false;
};

// The entries as lsar lists them; an ARCHIVER_* result (0 when listed).
int list(const std::string &archive, std::vector<Entry> &entries, std::string &output);

// Extracts the wanted names (all when empty) into folder. Answers an ARCHIVER_* result.
int extract(const std::string &archive, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, std::string &output,
            const ModuleSupport::ProgressOwner *progress = nullptr);

} // namespace UnarArchive
