// unlha32.so: LHA/LZH archives: listing, extraction and checks on liblhasa (every method and
// header level); packing, freshening and deleting with our own -lh5-/-lh6-/-lh7- encoder.

#include "modules/abi/CommonArchiverModule.h"
#include "modules/abi/ModuleSupport.h"
#include "modules/unlha32/LhaArchiveWriter.h"

extern "C" {
#include <lhasa.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the progress window and callback that UnlhaSetOwnerWindowEx sets. extract and the archive
// writer read it to report progress and detect a cancel.
ModuleSupport::ProgressOwner g_owner;

// The reader is freed before the stream it was built on.
struct Reader
{
    LHAInputStream *stream = nullptr;
    LHAReader *reader = nullptr;
    ~Reader()
    {
        if (reader)
            lha_reader_free(reader);
        if (stream)
            lha_input_stream_free(stream);
    }
    bool open(const std::string &path)
    {
        // The copy gives lha_input_stream_from a char buffer it may take as non-const.
        std::string name = path;
        stream = lha_input_stream_from(name.data());
        if (!stream)
            return false;
        reader = lha_reader_new(stream);
        return reader != nullptr;
    }
};

// The folder part followed by the file name; either may be absent, and with neither the name is
// empty.
std::string storedName(const LHAFileHeader *header)
{
    std::string name = header->path ? header->path : "";
    if (header->filename)
        name += header->filename;
    return name;
}

int extract(const std::vector<std::string> &items, std::string &output)
{
    std::string archive, folder;
    bool folders = false;
    std::vector<std::string> names;
    // items[0] is the command word. Here "-x1" keeps stored folders, "@file" adds names from a
    // response file, and other options are ignored. The first plain item is the archive and the
    // first later item ending in '/' is the target folder. The rest are names or patterns.
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        if (item == "-x1")
            folders = true;
        else if (item[0] == '@')
            ModuleSupport::readResponseFile(item.substr(1), names);
        else if (item[0] == '-')
            continue;
        else if (archive.empty())
            archive = item;
        else if (folder.empty() && item.back() == '/')
            folder = item;
        else
            names.push_back(item);
    }
    Reader r;
    if (!fs::exists(archive))
        return ARCHIVER_ARC_NOT_FOUND;
    if (!r.open(archive))
        return ARCHIVER_NOT_ARCHIVE;
    const std::string target = folder.empty() ? std::string(".") : folder;
    int result = ARCHIVER_OK;
    int failed = 0, wantedCount = 0;
    bool any = false;
    // Every failure is counted and reported, but only the first failure's code becomes the result.
    const auto fail = [&](const std::string &name, const char *why, int code) {
        output += name + ": " + why + "\n";
        ++failed;
        if (result == ARCHIVER_OK)
            result = code;
    };
    // Folder times are set last: writing into a folder changes its time.
    std::vector<std::pair<std::string, time_t>> folderTimes;
    while (LHAFileHeader *header = lha_reader_next_file(r.reader)) {
        any = true;
        // Links are stored with the folder method too, so a folder is that method without a link
        // target.
        const bool isFolder = std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 &&
                              !header->symlink_target;
        std::string name = storedName(header);
        if (name.empty())
            continue;
        // No names means every entry. Otherwise an entry matches by exact name or by fnmatch
        // pattern. With flags 0, '*' also crosses '/'.
        bool wanted = names.empty();
        for (const std::string &n : names)
            wanted = wanted || n == name || fnmatch(n.c_str(), name.c_str(), 0) == 0;
        if (!wanted)
            continue;
        if (isFolder) {
            if (!folders)
                continue;
            // Trailing slashes go, but a lone "/" is kept.
            while (name.size() > 1 && name.back() == '/')
                name.pop_back();
            const std::string path = ModuleSupport::safeTargetPath(target, name);
            std::error_code error;
            if (path.empty())
                fail(name, "refused, it would reach outside the target folder", ARCHIVER_BAD_NAME);
            else if (!fs::create_directories(path, error) && !fs::is_directory(path, error))
                fail(name, "the folder cannot be made", ARCHIVER_MAKE_DIRECTORY);
            else
                folderTimes.emplace_back(path, time_t(header->timestamp));
            continue;
        }
        ++wantedCount;
        // Without -x1 only the file name is used, so every file lands directly in the target
        // folder.
        const std::string relative = folders ? name : std::string(header->filename);
        const std::string path = ModuleSupport::safeTargetPath(target, relative);
        if (path.empty()) {
            fail(name, "refused, it would reach outside the target folder", ARCHIVER_BAD_NAME);
            continue;
        }
        std::error_code error;
        fs::create_directories(fs::path(path).parent_path(), error);
        // Whatever stood there goes, a link included: nothing is written through a link.
        fs::remove(path, error);
        if (header->symlink_target) {
            // Made as the link it is; safeTargetPath never lets a later entry through it.
            if (::symlink(header->symlink_target, path.c_str()) != 0)
                fail(name, "the link cannot be made", ARCHIVER_CANNOT_WRITE);
            continue;
        }
        const mode_t mode = (header->extra_flags & LHA_FILE_UNIX_PERMS)
                                ? mode_t(header->unix_perms & 0777)
                                : mode_t(0666);
        // O_NOFOLLOW refuses a link left at the path. Adding 0600 lets the owner write while
        // extracting, and fchmod sets the stored mode afterwards.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              mode | 0600);
        std::FILE *out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!out) {
            if (fd >= 0)
                ::close(fd);
            fail(name, "cannot be written", ARCHIVER_CANNOT_WRITE);
            continue;
        }
        std::vector<char> buffer(1 << 16);
        size_t got;
        uint16_t crc = 0; // CRC-16 (polynomial 0xA001), as LHA stores it
        size_t total = 0;
        bool written = true;
        // Decoding stops when lha_reader_read gives 0. A short or damaged entry then shows up in
        // the length or CRC check below.
        while ((got = lha_reader_read(r.reader, buffer.data(), buffer.size())) > 0) {
            // After a failed write, reading still continues so the whole entry is consumed.
            written = written && std::fwrite(buffer.data(), 1, got, out) == got;
            total += got;
            for (size_t i = 0; i < got; ++i) {
                crc ^= uint8_t(buffer[i]);
                for (int k = 0; k < 8; ++k)
                    crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
            }
        }
        // The stored mode, without set-uid, set-gid or sticky bits, within the umask.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        ::fchmod(::fileno(out), mode & ~mask);
        // fclose is checked too, since buffered data can fail to reach the disk only there.
        written = std::fclose(out) == 0 && written;
        if (!written) {
            fail(name, "cannot be written",
                 errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE);
            // The run stops only when lack of space was the first failure, because later files
            // would fail the same way.
            if (result == ARCHIVER_DISK_SPACE)
                break;
            continue;
        }
        // Both the CRC and the decoded length must match the header.
        if (crc != header->crc || total != header->length)
            fail(name, "CRC error: its data is damaged", ARCHIVER_FILE_CRC);
        struct timespec times[2] = {{time_t(header->timestamp), 0}, {time_t(header->timestamp), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        // A true answer from the progress callback cancels the run.
        if (g_owner.report(ARCEXTRACT_INPROCESS, path, header->length, header->length)) {
            result = ARCHIVER_USER_CANCEL;
            break;
        }
    }
    for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it) {
        struct timespec times[2] = {{it->second, 0}, {it->second, 0}};
        ::utimensat(AT_FDCWD, it->first.c_str(), times, 0);
    }
    // A zero-byte file is taken as an empty archive, not as a foreign file.
    if (!any && fs::file_size(archive) > 0)
        return ARCHIVER_NOT_ARCHIVE; // no header at all: these bytes are no LHA archive
    if (failed > 0)
        output += std::to_string(failed) + " of " + std::to_string(wantedCount) +
                  " entries were not extracted\n";
    return result;
}

// This is the state behind an UnlhaOpenArchive handle. started marks whether an entry has been
// read yet, so only the first call can report a file that is not an archive.
struct Listing
{
    Reader reader;
    bool started = false;
    std::string path;
};

} // namespace

#define LHA_EXPORT extern "C" __attribute__((visibility("default")))

// The command word picks the action. Extraction and archive writing fill text, which is copied
// into the caller's buffer whatever the result.
LHA_EXPORT int Unlha(void *, const char *commandLine, char *output, uint32_t outputSize)
{
    const std::vector<std::string> items = ModuleSupport::splitCommandLine(commandLine);
    std::string text;
    int result;
    if (items.empty())
        result = ARCHIVER_OK;
    else if (items[0] == "x" || items[0] == "e")
        result = extract(items, text);
    else if (items[0] == "u" || items[0] == "a" || items[0] == "f" || items[0] == "d")
        result = LhaArchiveWriter(g_owner).run(items, text);
    else if (items[0] == "s")
        result = ARCHIVER_METHOD; // no self-extractor stub for LHA
    else
        result = ARCHIVER_COMMAND_NAME;
    ModuleSupport::copyOutput(text, output, outputSize);
    return result;
}

LHA_EXPORT void *UnlhaOpenArchive(void *, const char *archiveName, uint32_t)
{
    // On failure the unique_ptr frees the listing and null is returned. On success the caller owns
    // the handle until UnlhaCloseArchive.
    auto listing = std::make_unique<Listing>();
    if (!archiveName || !listing->reader.open(archiveName))
        return nullptr;
    listing->path = archiveName;
    return listing.release();
}

LHA_EXPORT int UnlhaFindNext(void *handle, ArchiveEntryInfo *info)
{
    if (!handle || !info)
        return ARCHIVER_NOT_ARCHIVE;
    Listing *listing = static_cast<Listing *>(handle);
    // Each call moves on to the next header in archive order.
    LHAFileHeader *header = lha_reader_next_file(listing->reader.reader);
    const bool first = !listing->started;
    listing->started = true;
    if (!header) {
        // No header at all in a file that holds bytes: no LHA archive.
        std::error_code error;
        if (first && fs::file_size(listing->path, error) > 0)
            return ARCHIVER_NOT_ARCHIVE;
        return ARCHIVER_FIND_END;
    }
    *info = ArchiveEntryInfo{};
    info->OriginalSize = header->length;
    info->CompressedSize = header->compressed_length;
    info->Crc = header->crc;
    ModuleSupport::toDosTime(time_t(header->timestamp), info->DosDate, info->DosTime);
    // A link is stored with the folder method; it lists as a file.
    if (!header->filename || (std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 &&
                              !header->symlink_target))
        info->Attributes = 0x10;
    // Copying at most size - 1 bytes leaves the zeroed last byte as the terminator.
    std::strncpy(info->Method, header->compress_method, sizeof info->Method - 1);
    ModuleSupport::copyName(info->FileName, storedName(header));
    return 0;
}

// The pattern is ignored. Calling this after UnlhaFindNext continues the listing rather than
// restarting it.
LHA_EXPORT int UnlhaFindFirst(void *handle, const char *, ArchiveEntryInfo *info)
{
    return UnlhaFindNext(handle, info);
}

LHA_EXPORT int UnlhaCloseArchive(void *handle)
{
    delete static_cast<Listing *>(handle);
    return 0;
}

LHA_EXPORT int UnlhaCheckArchive(const char *archiveName, int)
{
    Reader r;
    // 1 only when the archive opens and at least one header can be read.
    return archiveName && r.open(archiveName) && lha_reader_next_file(r.reader) ? 1 : 0;
}

LHA_EXPORT int UnlhaSetOwnerWindowEx(void *window, ArchiverProgressProc proc)
{
    g_owner = {window, proc};
    return 1;
}

LHA_EXPORT int UnlhaKillOwnerWindowEx(void *)
{
    g_owner = {};
    return 1;
}
