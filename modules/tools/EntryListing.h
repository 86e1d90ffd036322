#pragma once
// A listing read whole when the archive is opened and handed out one entry per FindFirst or
// FindNext call: the shape of the modules whose formats are read in one pass.

#include "modules/abi/ModuleSupport.h"

#include <vector>

namespace ModuleTools {

struct EntryListing
{
    std::vector<ArchiveEntryInfo> entries;
    size_t next = 0;

    int nextEntry(ArchiveEntryInfo *info)
    {
        if (!info)
            return ARCHIVER_NOT_ARCHIVE;
        if (next >= entries.size())
            return ARCHIVER_FIND_END;
        *info = entries[next++];
        return 0;
    }
};

// The module command line "x|e [switches] archive folder/ names...": switches are left in
// switches, "@file" items are read as response files, "*" stands for every name.
struct ExtractCommand
{
    std::string command;
    std::vector<std::string> switches;
    std::string archive;
    std::string folder;
    std::vector<std::string> names;

    static ExtractCommand parse(const char *commandLine)
    {
        ExtractCommand result;
        const std::vector<std::string> items = ModuleSupport::splitCommandLine(commandLine);
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string &item = items[i];
            if (i == 0)
                result.command = item;
            else if (item.size() > 1 && item[0] == '-')
                result.switches.push_back(item);
            else if (item.size() > 1 && item[0] == '@')
                ModuleSupport::readResponseFile(item.substr(1), result.names);
            else if (result.archive.empty())
                result.archive = item;
            else if (result.folder.empty() && !item.empty() && item.back() == '/')
                result.folder = item;
            else if (item == "*")
                continue;
            else if (!item.empty())
                result.names.push_back(item);
        }
        return result;
    }

    bool hasSwitch(const std::string &name) const
    {
        for (const std::string &item : switches)
            if (item == name)
                return true;
        return false;
    }
};

} // namespace ModuleTools
