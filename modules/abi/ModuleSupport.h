#pragma once
// Helpers the common-archiver modules share (header-only, so each module stays one shared
// object): splitting a command line, reading response files, the registered progress owner,
// MS-DOS times and the check that keeps extracted names inside the target folder.

#include "modules/abi/CommonArchiverModule.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ModuleSupport {

// Splits at blanks; double quotes group (and are removed). "@file" items stay as they are.
inline std::vector<std::string> splitCommandLine(const char *line)
{
    std::vector<std::string> items;
    std::string current;
    bool inQuotes = false, started = false;
    for (const char *p = line ? line : ""; *p; ++p) {
        if (*p == '"') {
            inQuotes = !inQuotes;
            started = true;
        } else if (*p == ' ' && !inQuotes) {
            if (started)
                items.push_back(current);
            current.clear();
            started = false;
        } else {
            current += *p;
            started = true;
        }
    }
    if (started)
        items.push_back(current);
    return items;
}

// The names of a response file: one per line, quotes removed. False when it cannot be read.
inline bool readResponseFile(const std::string &path, std::vector<std::string> &names)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        for (const std::string &item : splitCommandLine(line.c_str()))
            names.push_back(item);
    }
    return true;
}

// The owner registered with SetOwnerWindowEx and its procedure.
struct ProgressOwner
{
    void *owner = nullptr;
    ArchiverProgressProc proc = nullptr;

    // True when the owner asked to stop.
    bool report(unsigned state, const std::string &name, uint64_t size, uint64_t written = 0) const
    {
        if (!proc)
            return false;
        ExtractingInfoEx info{};
        info.FileSize = size;
        info.WriteSize = written;
        std::strncpy(info.FileName, name.c_str(), ArchiverNameSize - 1);
        return proc(owner, state, &info) != 0;
    }
};

inline void toDosTime(time_t when, uint16_t &date, uint16_t &time)
{
    date = time = 0;
    struct tm local;
    if (!localtime_r(&when, &local) || local.tm_year < 80 || local.tm_year > 207)
        return;
    date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Hands a command's output text to the caller's buffer, cut to fit and NUL-ended.
inline void copyOutput(const std::string &text, char *output, uint32_t outputSize)
{
    if (!output || outputSize == 0)
        return;
    const size_t length = std::min<size_t>(text.size(), outputSize - 1);
    std::memcpy(output, text.data(), length);
    output[length] = '\0';
}

inline void copyName(char (&target)[ArchiverNameSize], const std::string &name)
{
    std::strncpy(target, name.c_str(), ArchiverNameSize - 1);
    target[ArchiverNameSize - 1] = '\0';
}

// The path below target for a stored name, or empty when it would land outside: an absolute
// name, a ".." component, an empty name, or a folder on the way that is a link.
inline std::string safeTargetPath(const std::string &target, const std::string &stored)
{
    namespace fs = std::filesystem;
    if (stored.empty() || stored[0] == '/')
        return {};
    fs::path relative(stored);
    fs::path result(target.empty() ? std::string(".") : target);
    for (const fs::path &part : relative) {
        const std::string text = part.string();
        if (text == "..")
            return {};
        if (text.empty() || text == ".")
            continue;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(result, error)) && result != fs::path(target))
            return {};
        result /= part;
    }
    if (result == fs::path(target))
        return {};
    return result.string();
}

// True when a link stored at name (relative) pointing at linkTarget stays below the target.
inline bool safeLinkTarget(const std::string &name, const std::string &linkTarget)
{
    if (linkTarget.empty() || linkTarget[0] == '/')
        return false;
    int depth = 0;
    for (const auto &part : std::filesystem::path(name).parent_path())
        if (part != "." && !part.empty())
            ++depth;
    for (const auto &part : std::filesystem::path(linkTarget)) {
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (part != "." && !part.empty()) {
            ++depth;
        }
    }
    return true;
}

} // namespace ModuleSupport
