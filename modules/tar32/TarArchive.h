#pragma once
// tar32's work on libarchive: listing, extracting, writing and typing TAR-family archives (tar,
// gzip/bzip2/compress tars, rpm, deb/ar, cpio).

#include "modules/abi/ModuleSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace Tar32 {

struct Reader;

// One open listing.
class Listing
{
public:
    Listing();
    ~Listing();
    static std::unique_ptr<Listing> open(const std::string &path);
    // 0 an entry, -1 no more, an ArchiverResult on a damaged archive.
    int next(ArchiveEntryInfo &info, const std::string &wildName);

private:
    std::unique_ptr<Reader> m_reader;
    bool m_failed = false;
    std::string m_rawName; // the name a lone compressed file lists under
};

// Runs one command line ("x ..." or "c ..."); output receives a short text report.
int runCommand(const char *commandLine, std::string &output,
               const ModuleSupport::ProgressOwner &progress);

// 0 not a TAR-family archive; 1 plain, 2 gzip, 3 compress, 6 bzip2, 8 another filter.
int archiveType(const std::string &path);

} // namespace Tar32
