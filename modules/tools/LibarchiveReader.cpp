/*
 * Lists and extracts RAR, CAB and ZIP archives through libarchive, each reader held to the formats
 * of one ArchiveFormat. open builds that reader, listWithLibarchive turns its headers into
 * ArchiveEntryInfo records, and extractWithLibarchive writes matching regular files below the
 * folder once ModuleSupport::safeTargetPath accepts each name. runReadingCommand parses a module
 * command line with ExtractCommand and calls the extractor, while openListing fills an
 * EntryListing that the caller then owns. libarchive's error text is turned into an ARCHIVER_*
 * result by matching words in it.
 */
#include "modules/tools/LibarchiveReader.h"

#include "modules/tools/EntryListing.h"
#include "modules/tools/StagedExtraction.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace ModuleTools {
namespace {

struct ReadFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ReadFree>;

// Only the formats of the given kind are enabled, and opening already reads the start to pick a
// format, so a file of another kind fails here and yields null.
Reader open(const std::string &path, ArchiveFormat format)
{
    Reader reader(archive_read_new());
    switch (format) {
    case ArchiveFormat::Rar:
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
        break;
    case ArchiveFormat::Cab:
        archive_read_support_format_cab(reader.get());
        break;
    case ArchiveFormat::Zip:
        archive_read_support_format_zip(reader.get());
        break;
    }
    if (archive_read_open_filename(reader.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

// Prefers the UTF-8 name, falls back to the raw one, and gives an empty name when neither is set.
std::string nameOf(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *name = utf8 ? utf8 : archive_entry_pathname(entry);
    return name ? name : "";
}

// Matching "ncrypt" and "assphrase" catches capitalised and lower-case forms alike, such as
// "Encrypted" or "passphrase"; other text, or none, gives ARCHIVER_CANNOT_READ.
int resultOf(archive *reader)
{
    const char *text = archive_error_string(reader);
    const std::string error = text ? text : "";
    if (error.find("ncrypt") != std::string::npos || error.find("assphrase") != std::string::npos)
        return ARCHIVER_PASSWORD;
    if (error.find("CRC") != std::string::npos || error.find("checksum") != std::string::npos)
        return ARCHIVER_FILE_CRC;
    return ARCHIVER_CANNOT_READ;
}

} // namespace

int listWithLibarchive(const std::string &archive, ArchiveFormat format,
                       std::vector<ArchiveEntryInfo> &entries)
{
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    Reader reader = open(archive, format);
    if (!reader)
        return ARCHIVER_NOT_ARCHIVE;
    archive_entry *entry = nullptr;
    int status;
    // Headers with warnings are listed too; entries gathered before a failure stay in the vector.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        ArchiveEntryInfo info{};
        // An unknown size is listed as 0, and the compressed size repeats the original size.
        info.OriginalSize =
            archive_entry_size_is_set(entry) ? uint64_t(archive_entry_size(entry)) : 0;
        info.CompressedSize = info.OriginalSize;
        ModuleSupport::toDosTime(archive_entry_mtime(entry), info.DosDate, info.DosTime);
        // 0x10 marks folders; every other type gets no attribute bits.
        info.Attributes = archive_entry_filetype(entry) == AE_IFDIR ? 0x10 : 0;
        ModuleSupport::copyName(info.FileName, nameOf(entry));
        entries.push_back(info);
    }
    return status == ARCHIVE_EOF ? ARCHIVER_OK : resultOf(reader.get());
}

int extractWithLibarchive(const std::string &archive, ArchiveFormat format,
                          const std::string &folder, const std::vector<std::string> &wanted,
                          bool flatten, std::string &output,
                          const ModuleSupport::ProgressOwner *progress)
{
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    Reader reader = open(archive, format);
    if (!reader)
        return ARCHIVER_NOT_ARCHIVE;
    const std::string base = folder.empty() ? std::string(".") : folder;
    int result = ARCHIVER_OK;
    // One flag per wanted pattern, set when any entry matches it, for the not-found report at the
    // end.
    std::vector<bool> found(wanted.size(), false);
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK ||
           status == ARCHIVE_WARN) {
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue; // folders come with their files; links are not made here
        const std::string name = normalisedName(nameOf(entry));
        bool take = wanted.empty();
        // Every pattern is tried without stopping at a match, so one entry can mark several
        // patterns found; a pattern matches as the exact normalised name or as an fnmatch
        // wildcard.
        for (size_t i = 0; i < wanted.size(); ++i) {
            const std::string pattern = normalisedName(wanted[i]);
            if (pattern == name || fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
                take = found[i] = true;
        }
        if (!take)
            continue;
        // With flatten only the last component is kept: "a/b/c.txt" is written as "c.txt" directly
        // below base.
        const std::string relative = flatten ? fs::path(name).filename().string() : name;
        const std::string path = ModuleSupport::safeTargetPath(base, relative);
        // An empty path is safeTargetPath's refusal; the entry is skipped and ARCHIVER_BAD_NAME
        // becomes the result while the run goes on.
        if (path.empty()) {
            output += name + ": refused, it would reach outside the target folder\n";
            result = ARCHIVER_BAD_NAME;
            continue;
        }
        std::error_code error;
        // Errors here are ignored; whether the file can be opened below is what decides.
        fs::create_directories(fs::path(path).parent_path(), error);
        fs::remove(path, error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            return ARCHIVER_CANNOT_WRITE;
        const void *block;
        size_t size;
        la_int64_t offset;
        int read;
        uint64_t written = 0;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) ==
               ARCHIVE_OK) {
            // Seeking to each block's offset keeps gaps between blocks in place; written sums the
            // delivered bytes for progress.
            out.seekp(std::streamoff(offset));
            out.write(static_cast<const char *>(block), std::streamsize(size));
            written += size;
        }
        out.close();
        // Any end other than ARCHIVE_EOF, warnings included, deletes the partial file and records
        // a result from the error text before the next entry.
        if (read != ARCHIVE_EOF) {
            // Nothing half-written is left behind.
            fs::remove(path, error);
            const char *why = archive_error_string(reader.get());
            output += name + ": " + (why ? why : "cannot be read") + "\n";
            result = resultOf(reader.get());
            continue;
        }
        // The stream's failure state survives close, so a failed write shows here; ENOSPC is
        // reported as a full disk.
        if (!out)
            return errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
        // A true answer from the progress owner cancels the whole extraction.
        if (progress && progress->report(ARCEXTRACT_INPROCESS, path, written, written))
            return ARCHIVER_USER_CANCEL;
    }
    // A failing header read becomes the result only when no entry set one earlier.
    if (status != ARCHIVE_EOF && result == ARCHIVER_OK)
        result = resultOf(reader.get());
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!found[i] && result == ARCHIVER_OK) {
            output += wanted[i] + ": not found in the archive\n";
            result = ARCHIVER_NOT_EXIST;
        }
    return result;
}

int runReadingCommand(const char *commandLine, ArchiveFormat format, std::string &output,
                      const ModuleSupport::ProgressOwner *progress)
{
    const ExtractCommand command = ExtractCommand::parse(commandLine);
    const std::string word = command.command;
    if (word.empty())
        return ARCHIVER_OK;
    // A word that looks like a command, a switch or a single letter such as "a", answers
    // ARCHIVER_METHOD; others, such as "list", answer ARCHIVER_COMMAND_NAME.
    if (word != "-x" && word != "x" && word != "-e" && word != "e")
        return word[0] == '-' || word.size() == 1 ? ARCHIVER_METHOD : ARCHIVER_COMMAND_NAME;
    if (command.archive.empty())
        return ARCHIVER_ARC_NOT_FOUND;
    // The "e" forms drop folders, as does "-j" with the "x" forms.
    const bool flatten = word == "-e" || word == "e" || command.hasSwitch("-j");
    return extractWithLibarchive(command.archive, format, command.folder, command.names, flatten,
                                 output, progress);
}

void *openListing(const char *archiveName, ArchiveFormat format)
{
    if (!archiveName)
        return nullptr;
    // The listing is read whole now; release passes ownership to the caller, and CloseArchive in
    // ReadingModuleExports.h deletes it.
    auto listing = std::make_unique<EntryListing>();
    if (listWithLibarchive(archiveName, format, listing->entries) != ARCHIVER_OK)
        return nullptr;
    return listing.release();
}

} // namespace ModuleTools
