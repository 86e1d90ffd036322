#pragma once
// 7-zip32's work: runs the 7-Zip command-line program (7zz) with an argument vector, never a
// shell. Listing reads the archive's headers in-process where it can (SevenZipHeader) and streams
// `7zz l -slt` otherwise; a password goes to 7zz on its standard input, so it never appears on a
// command line.

#include "modules/7-zip32/SevenZipHeader.h"
#include "modules/abi/ModuleSupport.h"

#include <memory>
#include <string>
#include <string_view>

class QProcess;

namespace SevenZipWork {

// The 7zz program, empty when it is not installed.
std::string programPath();

class Listing
{
public:
    ~Listing();
    // password (may be empty) opens an archive whose names are encrypted.
    static std::unique_ptr<Listing> open(const std::string &archive,
                                         const std::string &password = std::string());
    // 0 an entry, -1 no more, an ArchiverResult when 7zz could not list the archive.
    int next(ArchiveEntryInfo &info);

private:
    int nextFromHeader(ArchiveEntryInfo &info);
    // The next line of 7zz's output (valid until the next call); false at its end.
    bool readLine(std::string_view &line);
    std::shared_ptr<const SevenZipHeader::Listing> m_header; // read in-process; else 7zz runs
    size_t m_next = 0;
    std::unique_ptr<QProcess> m_process;
    std::string m_buffer;
    size_t m_position = 0;
    bool m_inEntries = false;
    bool m_ended = false;
    int m_result = ARCHIVER_FIND_END; // what next() answers once the entries are over
};

int runCommand(const char *commandLine, std::string &output,
               const ModuleSupport::ProgressOwner &progress);

bool isSevenZip(const std::string &archive);

} // namespace SevenZipWork
