#pragma once
// Listing and extracting the files of a text-encoded archive (TextArchive) for the module.

#include "modules/abi/ModuleSupport.h"
#include "modules/xacrett/TextArchive.h"

#include <string>
#include <vector>

namespace TextFiles {

// The decoded files as entries; ARCHIVER_NOT_ARCHIVE when the text holds none of the forms read.
int list(const std::string &archive, TextArchive::Kind kind, std::vector<ArchiveEntryInfo> &entries,
         std::string &output);

// Writes the wanted files (all when empty) below folder. Bad lines are reported in output and
// end in ARCHIVER_HEADER_BROKEN, after the readable files were written.
int extract(const std::string &archive, TextArchive::Kind kind, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, std::string &output);

} // namespace TextFiles
