/*
 * Implements the TAR-family work on libarchive. A Reader pairs an ArchiveSource with a read handle
 * that accepts tar, GNU tar, cpio, ar, ISO 9660 and raw streams behind any filter. runCommand
 * parses the command line into Options and sends 'x' to extract, 'c' to create and 'd' to
 * removeEntries; each appends a text report to output and returns an ARCHIVER_ code. Listing wraps
 * one Reader and yields one matching entry per call, reading strictly forward. create and
 * removeEntries write a temporary file and rename it over the archive only when every step
 * succeeded, while archiveType opens a reader of its own to classify the filter.
 */
#include "modules/tar32/TarArchive.h"

#include "platform/files/SafeReplace.h"

#include "modules/tar32/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using ModuleSupport::ProgressOwner;

namespace Tar32 {
namespace {

// Deleters, so that libarchive handles are freed on every return path, early failures included.
struct ReadCloser
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteCloser
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadCloser>;
using WriteArchive = std::unique_ptr<archive, WriteCloser>;

} // namespace

// A reader for every TAR-family format and every compression filter, on its source (declared
// first, so that it outlives the reader).
struct Reader
{
    std::unique_ptr<ArchiveSource> source;
    // Owned read handle; it stays null until openReader sets it, which happens only after the
    // source opened.
    ReadArchive handle;

    archive *get() const { return handle.get(); }
    // True when the data passes a decompressor: a raw stream of plain bytes is no archive.
    bool compressed() const
    {
        // Either test is enough: the source's own filter, or a filter that libarchive found in the
        // data.
        return source->filter() != ARCHIVE_FILTER_NONE ||
               archive_filter_code(handle.get(), 0) != ARCHIVE_FILTER_NONE;
    }
};

namespace {

std::unique_ptr<Reader> openReader(const std::string &path)
{
    // Returns null if the source cannot be opened or will not attach; the reader, its handle and
    // its source are then freed together.
    auto reader = std::make_unique<Reader>();
    reader->source = ArchiveSource::open(path);
    if (!reader->source)
        return nullptr;
    reader->handle.reset(archive_read_new());
    archive *a = reader->handle.get();
    // Every filter is enabled, so compression is found from the data, never from the file name.
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_raw(a); // a lone compressed file (.gz, .bz2, .xz, .zst...)
    if (reader->source->attach(a) != ARCHIVE_OK)
        return nullptr;
    return reader;
}

std::string pathOf(archive_entry *entry)
{
    // Prefers the UTF-8 form of the path and falls back to the raw one; an entry with neither
    // gives an empty name, never null.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    const char *name = utf8 ? utf8 : archive_entry_pathname(entry);
    return name ? name : "";
}

bool wildMatches(const std::string &name, const std::string &wild)
{
    // An empty pattern, "*.*" and "*" match everything, so a name without a dot such as "README"
    // still matches "*.*", which fnmatch alone would refuse.
    if (wild.empty() || wild == "*.*" || wild == "*")
        return true;
    // With no flags, fnmatch lets "*" cross "/", so "*.c" matches "src/a.c".
    return fnmatch(wild.c_str(), name.c_str(), 0) == 0;
}

// A raw (non-archive) stream is one file named after the archive without its extension.
std::string rawName(const std::string &archivePath)
{
    // "a.txt.gz" holds "a.txt"; "a.tgz" would name its data "a".
    fs::path p(archivePath);
    // stem drops the folders and only the last extension, so "/x/a.tar.gz" gives "a.tar".
    return p.stem().string();
}

struct Options
{
    // The single-letter command, taken from the first item of the line.
    char command = 0;
    std::string archive;
    std::string folder;
    std::vector<std::string> names;
    // When false, entries are flattened to their file name and folder entries are skipped.
    bool useDirectory = true;
    int gzipLevel = -1; // -1 none; 0 default level
    // Same encoding as gzipLevel; create takes bzip2 when both are set.
    int bzip2Level = -1;
};

bool parse(const char *commandLine, Options &options)
{
    const std::vector<std::string> items = ModuleSupport::splitCommandLine(commandLine);
    // The command must be exactly one character: "x" parses, "xv" fails the whole line.
    if (items.empty() || items[0].size() != 1)
        return false;
    options.command = items[0][0];
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string &item = items[i];
        // -f and -o take the next item; a trailing "-f" with nothing after it falls through to the
        // ignored switches below.
        if (item == "-f" && i + 1 < items.size()) {
            options.archive = items[++i];
        } else if (item == "-o" && i + 1 < items.size()) {
            options.folder = items[++i];
        } else if (item.rfind("--use-directory=", 0) == 0) {
            // Only the exact value "0" turns it off: "--use-directory=no" keeps it on.
            options.useDirectory = item.substr(16) != "0";
        } else if (item.rfind("-z", 0) == 0 && item.size() <= 3) {
            // One character after -z sets the level: "-z9" gives 9, a bare "-z" gives 0, the
            // filter's default; anything longer, such as "-zip", is an ignored switch.
            options.gzipLevel = item.size() == 3 ? item[2] - '0' : 0;
        } else if (item.rfind("-B", 0) == 0 && item.size() <= 3) {
            options.bzip2Level = item.size() == 3 ? item[2] - '0' : 0;
        } else if (item[0] == '@') {
            // A response file appends its names; failing to read it fails the whole command line.
            if (!ModuleSupport::readResponseFile(item.substr(1), options.names))
                return false;
        } else if (item[0] == '-') {
            // Switches that change nothing here: -AH, -I, -g, --display-dialog, --check-all-path.
        } else {
            // Anything else is a name or wildcard for the command.
            options.names.push_back(item);
        }
    }
    // An archive given by -f is the only required item.
    return !options.archive.empty();
}

bool wanted(const std::string &name, const std::vector<std::string> &names)
{
    // No names means every entry.
    if (names.empty())
        return true;
    for (const std::string &wild : names)
        if (name == wild || fnmatch(wild.c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

mode_t currentUmask()
{
    // The umask can only be read by setting it, so it is set and put back once; the value is then
    // cached for the process, and later umask changes are not seen.
    static const mode_t mask = [] {
        const mode_t value = ::umask(022);
        ::umask(value);
        return value;
    }();
    return mask;
}

int writeData(archive *a, const std::string &target, mode_t mode, int64_t entrySize)
{
    // O_NOFOLLOW refuses a symbolic link at the target. The creation mode always includes owner
    // read and write, so even a read-only entry can be filled; its real mode comes later from
    // fchmod.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          (mode & 0777) | 0600);
    if (fd < 0)
        return ARCHIVER_CANNOT_WRITE;
    const void *block;
    size_t size;
    la_int64_t offset;
    int result = ARCHIVER_OK;
    for (;;) {
        // Each block carries its offset in the file, so pwrite places it there and gaps between
        // blocks stay holes.
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are taken as data; only results below ARCHIVE_WARN end the entry as damaged.
        if (r < ARCHIVE_WARN) {
            result = ARCHIVER_HEADER_BROKEN;
            break;
        }
        // Sparse archives give holes as offsets. A short write is continued: the call after
        // it says why it stopped (a full disk).
        const char *bytes = static_cast<const char *>(block);
        while (size > 0 && result == ARCHIVER_OK) {
            const ssize_t put = ::pwrite(fd, bytes, size, offset);
            // An interrupted write is retried with the same arguments.
            if (put < 0 && errno == EINTR)
                continue;
            // A write of zero bytes also counts as a failure, which keeps the loop from spinning.
            if (put <= 0)
                result = put < 0 && errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
            else {
                bytes += put;
                size -= size_t(put);
                offset += put;
            }
        }
        if (result != ARCHIVER_OK)
            break;
    }
    // A sparse entry may end in a hole: the blocks stop before its size, the file must not.
    if (result == ARCHIVER_OK && entrySize > 0 && ::lseek(fd, 0, SEEK_END) < entrySize &&
        ::ftruncate(fd, off_t(entrySize)) != 0)
        result = errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    // No set-uid, set-gid or sticky bit comes out of an archive; the umask applies as for any
    // file this user makes.
    ::fchmod(fd, mode & 0777 & ~currentUmask());
    // close can report a deferred write error, so it is checked, but it only decides the result
    // when nothing failed before.
    if (::close(fd) != 0 && result == ARCHIVER_OK)
        result = errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    // A file that could not be written whole is not left behind as if it were.
    if (result != ARCHIVER_OK)
        ::unlink(target.c_str());
    return result;
}

void setTime(const std::string &target, time_t mtime, bool link)
{
    struct timespec times[2];
    // Access and modification time both get the entry's mtime, at whole-second precision.
    times[0].tv_sec = times[1].tv_sec = mtime;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, target.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

// Counts what an extraction did not do; each failure is one line of the output.
struct Failures
{
    // The caller's report, which each failure extends by one line.
    std::string &output;
    int result = ARCHIVER_OK;
    int count = 0;

    void add(const std::string &name, const std::string &why, int code)
    {
        output += name + ": " + why + "\n";
        ++count;
        // Only the first failure's code is kept: a refused name followed by an unwritable file
        // returns ARCHIVER_BAD_NAME.
        if (result == ARCHIVER_OK)
            result = code;
    }
};

int extract(const Options &options, std::string &output, const ProgressOwner &progress)
{
    // A null reader is told apart by whether the path exists: a missing file gives
    // ARCHIVER_ARC_NOT_FOUND, an existing unreadable one ARCHIVER_NOT_ARCHIVE.
    const std::unique_ptr<Reader> a = openReader(options.archive);
    if (!a)
        return fs::exists(options.archive) ? ARCHIVER_NOT_ARCHIVE : ARCHIVER_ARC_NOT_FOUND;
    // Without -o the current directory is the target.
    const std::string target = options.folder.empty() ? std::string(".") : options.folder;
    std::error_code error;
    // An error here is not reported; later steps then fail entry by entry.
    fs::create_directories(target, error);
    Failures failures{output};
    int wantedCount = 0;
    // Folder times are set last: writing into a folder changes its time.
    std::vector<std::pair<std::string, time_t>> folderTimes;
    // Exits after the loop starts go through finish. It sets folder times from the last recorded
    // folder back to the first, then adds the count line, e.g. 2 failures of 5 wanted entries add
    // "2 of 5 entries were not extracted". A fatal result passed in wins over the first per-entry
    // failure.
    const auto finish = [&](int result) {
        for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it)
            setTime(it->first, it->second, false);
        if (failures.count > 0)
            output += std::to_string(failures.count) + " of " + std::to_string(wantedCount) +
                      " entries were not extracted\n";
        return result != ARCHIVER_OK ? result : failures.result;
    };
    archive_entry *entry;
    for (;;) {
        const int r = archive_read_next_header(a->get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A damaged header ends the walk; entries already written stay on disk.
        if (r < ARCHIVE_WARN) {
            const char *why = archive_error_string(a->get());
            output +=
                std::string("the archive is damaged: ") + (why ? why : "unreadable header") + "\n";
            return finish(ARCHIVER_HEADER_BROKEN);
        }
        std::string name = pathOf(entry);
        // The raw format means libarchive found no archive structure, only one data stream.
        if (archive_format(a->get()) == ARCHIVE_FORMAT_RAW) {
            if (!a->compressed())
                return ARCHIVER_NOT_ARCHIVE; // plain bytes are no archive
            // The single stream is named from the archive's own file name.
            name = rawName(options.archive);
        }
        // Names are matched before any flattening, so patterns see the stored path with its
        // folders.
        if (!wanted(name, options.names))
            continue;
        // Counts every matching entry, whether it is then skipped, fails or is written.
        ++wantedCount;
        const mode_t type = archive_entry_filetype(entry);
        std::string relative = name;
        // Trailing slashes are dropped while keeping a lone "/": "a/b/" becomes "a/b".
        while (relative.size() > 1 && relative.back() == '/')
            relative.pop_back();
        if (!options.useDirectory) {
            // Without folders, folder entries are skipped and "a/b/c.txt" lands as "c.txt".
            if (type == AE_IFDIR)
                continue;
            relative = fs::path(relative).filename().string();
        }
        // "./", which archives made of "." start with, is the target folder itself.
        if (type == AE_IFDIR && fs::path(relative).lexically_normal() == ".")
            continue;
        // An empty path marks a name that safeTargetPath refused.
        const std::string path = ModuleSupport::safeTargetPath(target, relative);
        if (path.empty()) {
            failures.add(name, "refused, it would land outside the target folder",
                         ARCHIVER_BAD_NAME);
            continue;
        }
        // Parent folders are made even when the archive lists none for them; errors here surface
        // when the entry itself is made.
        fs::create_directories(fs::path(path).parent_path(), error);
        if (type == AE_IFDIR) {
            fs::create_directories(path, error);
            // symlink_status is used, so a link to a folder standing at the path does not count as
            // the folder.
            if (!fs::is_directory(fs::symlink_status(path, error))) {
                failures.add(name, "the folder cannot be made", ARCHIVER_MAKE_DIRECTORY);
                continue;
            }
            ::chmod(path.c_str(), (archive_entry_perm(entry) & 0777 & ~currentUmask()) | 0700);
            // The chmod above always keeps rwx for the owner so later entries can be written
            // inside: mode 0555 with umask 022 becomes 0755. The time is only recorded here and
            // set in finish.
            folderTimes.emplace_back(path, archive_entry_mtime(entry));
            continue;
        }
        // Whatever stood there goes, a link included: nothing is written through a link.
        fs::remove(path, error);
        // Removing first also clears a file or an empty folder in the way; a non-empty folder
        // stays, and making the entry then fails.
        if (type == AE_IFLNK) {
            // Made as the link it is, wherever it points: it is never followed, since no later
            // entry is written through a link (safeTargetPath refuses such paths).
            const char *link = archive_entry_symlink(entry);
            // A link without a target is reported as a broken header.
            if (!link || !*link) {
                failures.add(name, "the link has no target", ARCHIVER_HEADER_BROKEN);
                continue;
            }
            if (::symlink(link, path.c_str()) != 0) {
                failures.add(name, "the link cannot be made", ARCHIVER_CANNOT_WRITE);
                continue;
            }
            // AT_SYMLINK_NOFOLLOW dates the link itself, not what it points to.
            setTime(path, archive_entry_mtime(entry), true);
            continue;
        }
        // A hard link names another entry; its source path goes through the same flattening and
        // refusal as an ordinary name.
        if (const char *hard = archive_entry_hardlink(entry)) {
            const std::string source = ModuleSupport::safeTargetPath(
                target,
                options.useDirectory ? std::string(hard) : fs::path(hard).filename().string());
            // Only a size-zero hard link is made from its source; one that carries data falls
            // through and is written as an ordinary file.
            if (archive_entry_size(entry) == 0) {
                const fs::file_status status = fs::symlink_status(source, error);
                // A source that was refused or never made is reported, never created empty.
                if (source.empty() || !fs::exists(status)) {
                    failures.add(
                        name, std::string("the file it links to (") + hard + ") was not extracted",
                        ARCHIVER_NOT_EXIST);
                    continue;
                }
                if (fs::is_symlink(status)) {
                    // A link to a symbolic link: the same link again, never its target's bytes.
                    const fs::path linkTarget = fs::read_symlink(source, error);
                    if (error || ::symlink(linkTarget.c_str(), path.c_str()) != 0)
                        failures.add(name, "the link cannot be made", ARCHIVER_CANNOT_WRITE);
                    continue;
                }
                // When no hard link can be made, e.g. across file systems, the bytes are copied
                // instead.
                if (::link(source.c_str(), path.c_str()) != 0) {
                    fs::copy_file(source, path, fs::copy_options::overwrite_existing, error);
                    if (error)
                        failures.add(name, "cannot be written", ARCHIVER_CANNOT_WRITE);
                }
                continue;
            }
        }
        // Type 0 is taken as a regular file.
        if (type != AE_IFREG && type != 0) {
            failures.add(name, "devices, pipes and sockets are not made", ARCHIVER_NOT_SUPPORT);
            continue;
        }
        // writeData removes a partial file itself when it fails.
        const int written =
            writeData(a->get(), path, archive_entry_perm(entry), archive_entry_size(entry));
        // A full disk stops the whole extraction, since later entries would fail the same way.
        if (written == ARCHIVER_DISK_SPACE) {
            failures.add(name, "the disk is full", written);
            return finish(written);
        }
        if (written == ARCHIVER_HEADER_BROKEN) {
            const char *why = archive_error_string(a->get());
            failures.add(name, std::string("its data is damaged: ") + (why ? why : "read error"),
                         written);
            fs::remove(path, error);
            return finish(written); // a stream cannot be read past damaged data
        }
        if (written != ARCHIVER_OK) {
            failures.add(name, "cannot be written", written);
            continue;
        }
        // The time is set after the data, because writing the data changes it.
        setTime(path, archive_entry_mtime(entry), false);
        // Progress is reported once per finished file, with its size as both done and total; a
        // true return cancels, keeping the files already written.
        if (progress.report(ARCEXTRACT_INPROCESS, path, uint64_t(archive_entry_size(entry)),
                            uint64_t(archive_entry_size(entry))))
            return finish(ARCHIVER_USER_CANCEL);
    }
    return finish(ARCHIVER_OK);
}

// Copies every entry of an existing archive except those named in skip.
int copyExisting(archive *out, const std::string &path, const std::set<std::string> &skip)
{
    // The old archive gets a reader of its own; any failure to open it is reported as not an
    // archive.
    const std::unique_ptr<Reader> in = openReader(path);
    if (!in)
        return ARCHIVER_NOT_ARCHIVE;
    archive_entry *entry;
    for (;;) {
        const int r = archive_read_next_header(in->get(), &entry);
        if (r == ARCHIVE_EOF)
            return ARCHIVER_OK;
        // A raw stream has no entries to copy, so it counts as broken here.
        if (r < ARCHIVE_WARN || archive_format(in->get()) == ARCHIVE_FORMAT_RAW)
            return ARCHIVER_HEADER_BROKEN;
        // Old entries whose exact stored name is about to be added are left out, so the new file
        // takes their place; this is a plain string match, not a wildcard.
        if (skip.count(pathOf(entry)))
            continue;
        if (archive_write_header(out, entry) < ARCHIVE_WARN)
            return ARCHIVER_CANNOT_WRITE;
        const void *block;
        size_t size;
        la_int64_t offset;
        // Block offsets are not used here: the data is appended in the order it is read.
        while (archive_read_data_block(in->get(), &block, &size, &offset) == ARCHIVE_OK)
            if (archive_write_data(out, block, size) < 0)
                return ARCHIVER_CANNOT_WRITE;
    }
}

int addFile(archive *out, const std::string &source, const std::string &stored)
{
    struct stat st;
    // lstat, so a symbolic link is stored as a link, not as the file it points to.
    if (::lstat(source.c_str(), &st) != 0)
        return ARCHIVER_NOT_EXIST;
    std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(),
                                                                    archive_entry_free);
    archive_entry_copy_stat(entry.get(), &st);
    archive_entry_set_pathname_utf8(entry.get(), stored.c_str());
    // Owner and group names are cleared, while the numeric ids from the stat stay.
    archive_entry_set_uname(entry.get(), "");
    archive_entry_set_gname(entry.get(), "");
    if (S_ISLNK(st.st_mode)) {
        std::error_code error;
        archive_entry_set_symlink(entry.get(), fs::read_symlink(source, error).c_str());
    }
    if (archive_write_header(out, entry.get()) < ARCHIVE_WARN)
        return ARCHIVER_CANNOT_WRITE;
    // Only regular files carry data; folders, links and other types are stored as a header alone.
    if (!S_ISREG(st.st_mode))
        return ARCHIVER_OK;
    std::FILE *file = std::fopen(source.c_str(), "rb");
    if (!file)
        return ARCHIVER_CANNOT_READ;
    // The file is copied in 64 KiB chunks.
    std::vector<char> buffer(1 << 16);
    int result = ARCHIVER_OK;
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        if (archive_write_data(out, buffer.data(), got) < 0) {
            result = ARCHIVER_CANNOT_WRITE;
            break;
        }
    }
    std::fclose(file);
    return result;
}

// Writes a new archive beside the old one and renames it over, so a failure leaves the old one.
int create(const Options &options, std::string &output, const ProgressOwner &progress)
{
    // With nothing to add the call fails before anything is touched.
    if (options.names.empty())
        return ARCHIVER_NOT_EXIST;
    // Written through a link to the real file; the temporary is one a later run recognises.
    const fs::path archivePath = SafeReplace::realTarget(fs::absolute(options.archive).string());
    std::string temporary;
    // createTemporary returns a descriptor and fills temporary with its name; errno is read
    // straight after a negative return.
    const int fd = SafeReplace::createTemporary(archivePath.string(), temporary);
    if (fd < 0) {
        const int error = errno;
        output += SafeReplace::errorText(error, archivePath.string()) + "\n";
        return error == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    }
    // Closes the descriptor and, unless committed, removes the temporary, on every way out.
    struct Temporary
    {
        int fd;
        // Refers to temporary, which is declared before the guard and so outlives it.
        const std::string &name;
        bool keep = false;
        ~Temporary()
        {
            ::close(fd);
            if (!keep)
                ::unlink(name.c_str());
        }
    } guard{fd, temporary};
    WriteArchive out(archive_write_new());
    // New archives are always restricted pax, whatever format an existing one had.
    archive_write_set_format_pax_restricted(out.get());
    // bzip2 wins when both -B and -z were given; level 0 leaves the filter at its default level.
    if (options.bzip2Level >= 0) {
        archive_write_add_filter_bzip2(out.get());
        if (options.bzip2Level > 0)
            archive_write_set_filter_option(out.get(), nullptr, "compression-level",
                                            std::to_string(options.bzip2Level).c_str());
    } else if (options.gzipLevel >= 0) {
        archive_write_add_filter_gzip(out.get());
        if (options.gzipLevel > 0)
            archive_write_set_filter_option(out.get(), nullptr, "compression-level",
                                            std::to_string(options.gzipLevel).c_str());
    }
    // out is destroyed before guard, so libarchive lets go of the descriptor before the guard
    // closes it and removes the temporary.
    if (archive_write_open_fd(out.get(), fd) != ARCHIVE_OK)
        return ARCHIVER_CANNOT_WRITE;

    std::vector<std::pair<std::string, std::string>> files; // source, stored name
    std::set<std::string> stored;
    for (const std::string &name : options.names) {
        // Relative names are read from the -o folder when one is given, but stored as typed: "-o
        // /src a/b.txt" reads "/src/a/b.txt" and stores "a/b.txt", and an absolute name loses its
        // leading "/".
        const fs::path source = fs::path(name).is_absolute() || options.folder.empty()
                                    ? fs::path(name)
                                    : fs::path(options.folder) / name;
        std::string storedName = options.useDirectory ? fs::path(name).relative_path().string()
                                                      : fs::path(name).filename().string();
        files.emplace_back(source.string(), storedName);
        // stored collects every new name, so copyExisting drops old entries of the same name.
        stored.insert(storedName);
    }
    int result = ARCHIVER_OK;
    std::error_code error;
    if (fs::exists(archivePath, error))
        result = copyExisting(out.get(), archivePath.string(), stored);
    for (const auto &[source, name] : files) {
        if (result != ARCHIVER_OK)
            break;
        result = addFile(out.get(), source, name);
        // Any result other than ARCHIVER_OK, a missing file included, ends the loop, and the old
        // archive is kept.
        if (result == ARCHIVER_NOT_EXIST)
            output += source + ": not found\n";
        // The file's size goes to progress; a true return cancels and nothing is committed.
        if (result == ARCHIVER_OK &&
            progress.report(ARCEXTRACT_INPROCESS, source, uint64_t(fs::file_size(source, error))))
            result = ARCHIVER_USER_CANCEL;
    }
    // close flushes the compressor and the closing blocks, so it can still fail.
    if (result == ARCHIVER_OK && archive_write_close(out.get()) != ARCHIVE_OK)
        result = ARCHIVER_CANNOT_WRITE;
    // A write that failed for want of space says so (libarchive keeps the system's error).
    if (result == ARCHIVER_CANNOT_WRITE && archive_errno(out.get()) == ENOSPC) {
        result = ARCHIVER_DISK_SPACE;
        output += SafeReplace::errorText(ENOSPC, archivePath.string()) + "\n";
    }
    // The writer is freed before the commit, so it is done with the temporary first.
    out.reset();
    if (result != ARCHIVER_OK)
        return result;
    // commit puts the temporary in place of the archive; errno says why when it fails.
    if (!SafeReplace::commit(temporary, archivePath.string())) {
        const int error = errno;
        output += SafeReplace::errorText(error, archivePath.string()) + "\n";
        return error == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    }
    guard.keep = true; // renamed: nothing of it is left to remove
    return result;
}

// Writes the archive again without the named entries, in the same format and compression, to
// a new file beside it that is renamed over it; a failure leaves the old archive as it was.
int removeEntries(const Options &options, std::string &output)
{
    if (options.names.empty())
        return ARCHIVER_NOT_EXIST;
    // As in extract, a missing file and an unreadable one give different results.
    const std::unique_ptr<Reader> in = openReader(options.archive);
    if (!in)
        return fs::exists(options.archive) ? ARCHIVER_NOT_ARCHIVE : ARCHIVER_ARC_NOT_FOUND;
    const fs::path archivePath = fs::absolute(options.archive);
    // The temporary lies beside the archive and carries the process id, e.g. "a.tar.tmp1234".
    const std::string temporary = archivePath.string() + ".tmp" + std::to_string(::getpid());
    WriteArchive out(archive_write_new());
    bool opened = false;
    int result = ARCHIVER_OK;
    std::set<std::string> removed;
    archive_entry *entry;
    for (;;) {
        const int r = archive_read_next_header(in->get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            result = ARCHIVER_HEADER_BROKEN;
            break;
        }
        // The writer is set up at the first header, since format and filter are known only once a
        // header has been read.
        if (!opened) {
            const int format = archive_format(in->get());
            // Only the tar, cpio and ar families can be rewritten; ISO 9660 and raw streams are
            // refused.
            const int family = format & ARCHIVE_FORMAT_BASE_MASK;
            if (family != ARCHIVE_FORMAT_TAR && family != ARCHIVE_FORMAT_CPIO &&
                family != ARCHIVE_FORMAT_AR) {
                output += "entries cannot be deleted from this kind of archive\n";
                return ARCHIVER_NOT_SUPPORT;
            }
            // The exact format that was read is reused when libarchive can write it, otherwise
            // restricted pax.
            if (archive_write_set_format(out.get(), format) != ARCHIVE_OK)
                archive_write_set_format_pax_restricted(out.get());
            // The source's own filter wins over the one libarchive saw, so the rewrite keeps the
            // same compression.
            const int filter = in->source->filter() != ARCHIVE_FILTER_NONE
                                   ? in->source->filter()
                                   : archive_filter_code(in->get(), 0);
            if (filter != ARCHIVE_FILTER_NONE &&
                archive_write_add_filter(out.get(), filter) != ARCHIVE_OK) {
                output += "this compression cannot be written here\n";
                return ARCHIVER_NOT_SUPPORT;
            }
            if (archive_write_open_filename(out.get(), temporary.c_str()) != ARCHIVE_OK)
                return ARCHIVER_CANNOT_WRITE;
            opened = true;
        }
        const std::string name = pathOf(entry);
        // Removal uses the same matching as extraction, so a pattern removes every entry it
        // matches.
        if (wanted(name, options.names)) {
            removed.insert(name);
            continue;
        }
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
            result = ARCHIVER_CANNOT_WRITE;
            break;
        }
        const void *block;
        size_t size;
        la_int64_t offset;
        int got;
        // A failed write breaks out with got still ARCHIVE_OK, which the check below reads as a
        // write failure.
        while ((got = archive_read_data_block(in->get(), &block, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data(out.get(), block, size) < 0)
                break;
        if (got != ARCHIVE_EOF) {
            result = got < ARCHIVE_WARN ? ARCHIVER_HEADER_BROKEN : ARCHIVER_CANNOT_WRITE;
            break;
        }
    }
    // An archive with no header at all has nothing to remove.
    if (!opened)
        return result == ARCHIVER_OK ? ARCHIVER_NOT_EXIST : result;
    // Names that matched nothing make the run fail and leave the archive as it was.
    if (result == ARCHIVER_OK && removed.empty())
        result = ARCHIVER_NOT_EXIST;
    if (result == ARCHIVER_OK && archive_write_close(out.get()) != ARCHIVE_OK)
        result = errno == ENOSPC ? ARCHIVER_DISK_SPACE : ARCHIVER_CANNOT_WRITE;
    out.reset();
    struct stat old;
    // The new file takes the old one's permission bits, set-id and sticky bits included.
    if (result == ARCHIVER_OK && ::stat(archivePath.c_str(), &old) == 0)
        ::chmod(temporary.c_str(), old.st_mode & 07777);
    // rename replaces the archive in one step; on any failure the temporary is unlinked instead.
    if (result == ARCHIVER_OK && ::rename(temporary.c_str(), archivePath.c_str()) != 0)
        result = ARCHIVER_CANNOT_WRITE;
    if (result != ARCHIVER_OK)
        ::unlink(temporary.c_str());
    return result;
}

} // namespace

Listing::Listing() = default;
Listing::~Listing() = default;

std::unique_ptr<Listing> Listing::open(const std::string &path)
{
    std::unique_ptr<Reader> reader = openReader(path);
    if (!reader)
        return nullptr;
    auto listing = std::unique_ptr<Listing>(new Listing);
    listing->m_reader = std::move(reader);
    // The name a lone compressed file lists under is fixed here, from the path.
    listing->m_rawName = rawName(path);
    return listing;
}

int Listing::next(ArchiveEntryInfo &info, const std::string &wildName)
{
    // After a damaged header or a plain raw stream, every later call reports the end.
    if (m_failed)
        return ARCHIVER_FIND_END;
    archive_entry *entry;
    for (;;) {
        const int r = archive_read_next_header(m_reader->get(), &entry);
        if (r == ARCHIVE_EOF)
            return ARCHIVER_FIND_END;
        if (r < ARCHIVE_WARN) {
            m_failed = true;
            return ARCHIVER_HEADER_BROKEN;
        }
        std::string name = pathOf(entry);
        // Entries that fail the wildcard are skipped; libarchive passes over their data at the
        // next header read.
        if (!wildMatches(name, wildName))
            continue;
        // info is cleared for each returned entry, so no field of the previous one stays.
        info = ArchiveEntryInfo{};
        if (archive_format(m_reader->get()) == ARCHIVE_FORMAT_RAW) {
            // A lone compressed file: its size is known only after reading it.
            if (!m_reader->compressed()) {
                m_failed = true;
                return ARCHIVER_NOT_ARCHIVE; // plain bytes are no archive
            }
            name = m_rawName;
            uint64_t size = 0;
            const void *block;
            size_t length;
            la_int64_t offset;
            // The whole stream is read to learn its size, the end of its last block: a block of
            // 100 bytes at offset 4096 gives 4196.
            while (archive_read_data_block(m_reader->get(), &block, &length, &offset) == ARCHIVE_OK)
                size = uint64_t(offset) + length;
            info.OriginalSize = size;
        } else {
            info.OriginalSize = uint64_t(archive_entry_size(entry));
        }
        // No per-entry compressed size is known, so it equals the original size.
        info.CompressedSize = info.OriginalSize;
        ModuleSupport::toDosTime(archive_entry_mtime(entry), info.DosDate, info.DosTime);
        // Attributes gets 0x10 only for folder entries; other entries keep 0.
        if (archive_entry_filetype(entry) == AE_IFDIR)
            info.Attributes = 0x10;
        ModuleSupport::copyName(info.FileName, name);
        // 0 means info holds an entry.
        return 0;
    }
}

int runCommand(const char *commandLine, std::string &output, const ProgressOwner &progress)
{
    Options options;
    // A line that does not parse and an unknown command both give ARCHIVER_COMMAND_NAME; 'd'
    // reports no progress.
    if (!parse(commandLine, options))
        return ARCHIVER_COMMAND_NAME;
    switch (options.command) {
    case 'x':
        return extract(options, output, progress);
    case 'c':
        return create(options, output, progress);
    case 'd':
        return removeEntries(options, output);
    default:
        return ARCHIVER_COMMAND_NAME;
    }
}

int archiveType(const std::string &path)
{
    // A reader of its own on the file name, without the raw format, so a lone compressed file or
    // plain bytes give 0.
    ReadArchive a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    archive_read_support_format_cpio(a.get());
    archive_read_support_format_ar(a.get());
    archive_read_support_format_iso9660(a.get());
    if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK)
        return 0;
    archive_entry *entry;
    // The first header must be readable; a damaged one gives 0.
    if (archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN)
        return 0;
    // The code of filter 0 picks the type number.
    switch (archive_filter_code(a.get(), 0)) {
    case ARCHIVE_FILTER_NONE:
        return 1;
    case ARCHIVE_FILTER_GZIP:
        return 2;
    case ARCHIVE_FILTER_COMPRESS:
        return 3;
    case ARCHIVE_FILTER_BZIP2:
        return 6;
    default:
        return 8;
    }
}

} // namespace Tar32
