#pragma once
// Writing LHA archives: pack ("a", "u"), freshen ("f") and delete ("d") commands. The archive
// is rewritten into a new file beside it (kept entries copied byte for byte, new ones compressed
// with level-2 headers and Unix extensions) and that file is renamed over the old one, so a
// failure leaves the old archive as it was.

#include "modules/abi/ModuleSupport.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

class LhaArchiveWriter
{
public:
    explicit LhaArchiveWriter(const ModuleSupport::ProgressOwner &owner) : m_owner(owner) {}

    // Runs one command line whose command word is "a", "u", "f" or "d"; answers a result code.
    int run(const std::vector<std::string> &items, std::string &output);

    // The method for a file: "-lh5-", "-lh6-", "-lh7-" or "-lh0-" (stored).
    std::string method = "-lh5-";

private:
    struct Entry;
    struct Source
    {
        std::string path;   // on disk
        std::string stored; // in the archive ("dir/" for folders)
        struct stat info;
    };

    int readEntries(std::vector<Entry> &entries);
    int collect(const std::string &name, std::vector<Source> &sources, std::string &output);
    int write(const std::vector<Entry> &entries, std::string &output);
    int writeNew(std::FILE *out, const Source &source, std::string &output);

    const ModuleSupport::ProgressOwner &m_owner;
    char m_command = 0;
    std::string m_archive;
    std::string m_folder;
    std::vector<std::string> m_names;
    std::vector<Source> m_sources;
    bool m_storePaths = false;
    bool m_ignoreTimes = false;
};
