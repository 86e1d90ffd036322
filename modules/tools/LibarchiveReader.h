#pragma once
// Reading an archive with libarchive for the family's modules over it (RAR, CAB, ZIP): the
// listing as entry records, and extraction of the wanted names below a folder, every name through
// the check that keeps it inside.

#include "modules/abi/ModuleSupport.h"

#include <string>
#include <vector>

namespace ModuleTools {

enum class ArchiveFormat { Rar, Cab, Zip };

// The entries; an ARCHIVER_* result (0 when listed).
int listWithLibarchive(const std::string &archive, ArchiveFormat format,
                       std::vector<ArchiveEntryInfo> &entries);

// Extracts the wanted names (all when empty; wildcards allowed, "[[]" is a "[") below folder,
// without their folders when flatten. A password, when given, is offered to encrypted entries.
int extractWithLibarchive(const std::string &archive, ArchiveFormat format,
                          const std::string &folder, const std::vector<std::string> &wanted,
                          bool flatten, std::string &output,
                          const ModuleSupport::ProgressOwner *progress = nullptr);

// The command function of a reading module: "-x" or "x" with folders, "-e" or "e" (or "-j")
// without, then the archive, the folder and the names; other switches are taken as given. Commands
// that write answer ARCHIVER_METHOD: these modules only read.
int runReadingCommand(const char *commandLine, ArchiveFormat format, std::string &output,
                      const ModuleSupport::ProgressOwner *progress);

// OpenArchive of a reading module: an EntryListing, or null when the file is not one.
void *openListing(const char *archiveName, ArchiveFormat format);

} // namespace ModuleTools
