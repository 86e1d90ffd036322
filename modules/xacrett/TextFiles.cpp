/*
 * Connects TextArchive to the module's entry listing and file writing. Both list and extract read
 * the whole archive through decoded, which maps a missing file, an unreadable or over-large one,
 * and a text with no recognised form to archiver result codes. list turns each decoded file into
 * an entry whose sizes and CRC come from its decoded bytes and whose date is the archive's own
 * modification time. extract matches names against the wanted patterns and writes each chosen file
 * under folder.
 */
#include "modules/xacrett/TextFiles.h"

#include "modules/tools/StagedExtraction.h"

#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace TextFiles {
namespace {

// Encoded texts are small; one larger than this is not one of them.
constexpr uintmax_t MaxTextSize = uintmax_t(1) << 30;

bool readText(const std::string &archive, std::string &text)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(archive, error);
    // A size error (a folder, for one) or a size over 1 GiB refuses the read.
    if (error || size > MaxTextSize)
        return false;
    std::ifstream in(archive, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

TextArchive::Decoded decoded(const std::string &archive, TextArchive::Kind kind, int &result)
{
    std::string text;
    result = ARCHIVER_OK;
    if (!fs::exists(archive)) {
        result = ARCHIVER_ARC_NOT_FOUND;
        return {};
    }
    if (!readText(archive, text)) {
        result = ARCHIVER_CANNOT_READ;
        return {};
    }
    // bareName is the archive's file name without its folder and last extension: "/tmp/photo.b64"
    // gives "photo".
    TextArchive::Decoded files = TextArchive::decode(text, kind, fs::path(archive).stem().string());
    if (!files.readable)
        result = ARCHIVER_NOT_ARCHIVE;
    return files;
}

void reportUnreadable(const std::string &archive, std::string &output)
{
    output += archive + ": no file in a form that can be read without running it\n";
}

void report(const TextArchive::Decoded &files, std::string &output)
{
    for (const std::string &problem : files.problems)
        output += problem + "\n";
}

} // namespace

int list(const std::string &archive, TextArchive::Kind kind, std::vector<ArchiveEntryInfo> &entries,
         std::string &output)
{
    int result;
    const TextArchive::Decoded files = decoded(archive, kind, result);
    // Problems are reported even when the result is a failure.
    report(files, output);
    if (result != ARCHIVER_OK) {
        if (result == ARCHIVER_NOT_ARCHIVE)
            reportUnreadable(archive, output);
        return result;
    }
    // Zero-initialised so that, if stat fails, the entry dates come from time 0 instead of unset
    // fields.
    struct stat info
    {
    };
    ::stat(archive.c_str(), &info);
    for (const TextArchive::DecodedFile &file : files.files) {
        ArchiveEntryInfo entry{};
        entry.OriginalSize = file.data.size();
        // The bytes are already decoded, so the decoded size stands for both sizes.
        entry.CompressedSize = file.data.size();
        entry.Crc = uint32_t(
            ::crc32(0, reinterpret_cast<const Bytef *>(file.data.data()), uInt(file.data.size())));
        ModuleSupport::toDosTime(info.st_mtime, entry.DosDate, entry.DosTime);
        ModuleSupport::copyName(entry.FileName, file.name);
        entries.push_back(entry);
    }
    return ARCHIVER_OK;
}

int extract(const std::string &archive, TextArchive::Kind kind, const std::string &folder,
            const std::vector<std::string> &wanted, bool flatten, std::string &output)
{
    int result;
    const TextArchive::Decoded files = decoded(archive, kind, result);
    if (result != ARCHIVER_OK) {
        report(files, output);
        if (result == ARCHIVER_NOT_ARCHIVE)
            reportUnreadable(archive, output);
        return result;
    }
    std::vector<bool> found(wanted.size(), false);
    for (const TextArchive::DecodedFile &file : files.files) {
        const std::string name = ModuleTools::normalisedName(file.name);
        // An empty wanted list takes every file; each matching pattern is marked found, so one
        // file can satisfy several patterns.
        bool take = wanted.empty();
        for (size_t i = 0; i < wanted.size(); ++i) {
            const std::string pattern = ModuleTools::normalisedName(wanted[i]);
            // fnmatch is called with no flags, so '*' also matches across '/'.
            if (pattern == name || fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
                take = found[i] = true;
        }
        if (!take)
            continue;
        // With flatten, only the last name component is kept, and a later file with the same name
        // overwrites an earlier one.
        const std::string relative = flatten ? fs::path(name).filename().string() : name;
        const std::string path = ModuleSupport::safeTargetPath(folder, relative);
        if (path.empty()) {
            output += file.name + ": refused, it would reach outside the target folder\n";
            // A refused name sets ARCHIVER_BAD_NAME, but the remaining files are still written.
            result = ARCHIVER_BAD_NAME;
            continue;
        }
        std::error_code error;
        fs::create_directories(fs::path(path).parent_path(), error);
        // Removing the old entry first makes the open create a new file instead of writing through
        // whatever already stood at path.
        fs::remove(path, error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.data.data(), std::streamsize(file.data.size()));
        out.close();
        if (!out) {
            output += file.name + ": cannot be written\n";
            // A write failure stops at once; files written before it stay in place.
            return ARCHIVER_CANNOT_WRITE;
        }
        // Only the permission bits (a text never makes set-user-id programs), readable by us.
        ::chmod(path.c_str(), mode_t((file.mode & 0777) | 0600));
    }
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!found[i] && result == ARCHIVER_OK) {
            output += wanted[i] + ": not found in the archive\n";
            result = ARCHIVER_NOT_EXIST;
        }
    report(files, output);
    if (!files.problems.empty() && result == ARCHIVER_OK)
        result = ARCHIVER_HEADER_BROKEN;
    return result;
}

} // namespace TextFiles
