#pragma once
// ARJ archives: the headers are read here (entries, sizes, CRCs, times, garbled flags, the
// volumes of a multi-volume set); the data is extracted by the arj program, which also reads
// multi-volume sets and garbled entries. A password goes to arj on its standard input.

#include "modules/abi/ModuleSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ArjArchive {

struct Entry
{
    std::string name; // as stored, "/" between folders
    uint64_t originalSize = 0;
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    bool folder = false;
    bool garbled = false;
};

// The name of volume number (1 = ".a01") of the set that starts with archive.
std::string volumeName(const std::string &archive, int number);

// True when the file holds an ARJ main header (also behind a self-extractor stub).
bool isArj(const std::string &path);

// The entries of archive and of the volumes that follow it; an entry split over volumes is one
// entry with its sizes added. Answers ARCHIVER_OK, ARCHIVER_NOT_ARCHIVE when archive is not an
// ARJ archive, or ARCHIVER_HEADER_BROKEN when a damaged header or a cut file comes before the
// end mark (the entries before it are kept, but the listing is not whole).
int readEntries(const std::string &path, std::vector<Entry> &entries);

// Extracts the wanted names (all when empty) into folder, with their folders unless flatten.
// An empty password means none. Answers an ARCHIVER_* result; messages go to output.
int extract(const std::string &archive, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, const std::string &password,
            std::string &output, const ModuleSupport::ProgressOwner *progress = nullptr);

} // namespace ArjArchive
