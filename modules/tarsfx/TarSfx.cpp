// kmtarsef.exe: extracts the TAR-family archive (plain, gzip, bzip2, compress) joined to its end.
// The archive starts right after this program's own ELF image, so nothing but the two files
// joined in order is needed.
//
// kmtarsef.exe [-d FOLDER] [-y | -n] [-l]
//   -d  extract into FOLDER (default: the current folder), made when missing
//   -y / -n  replace / keep existing files without asking (default: ask on a terminal, else keep)
//   -l  list the entries instead of extracting them

#include "modules/common/SfxConsole.h"

#include "modules/abi/ModuleSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one descriptor and closes it when main returns by any path; -1 means none is held.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Deleter for std::unique_ptr so the reader is freed on every return; WriteFree does the same for
// the disk writer.
struct ReadFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};

// True only when pread filled the whole buffer, so a short read near the end of the file fails
// like an error. pread leaves the descriptor's offset unchanged.
bool readAt(int fd, void *buffer, size_t size, off_t offset)
{
    return ::pread(fd, buffer, size, offset) == ssize_t(size);
}

// The first byte after this program's ELF image: past its section headers and its segments.
off_t imageEnd(int fd)
{
    // Only 64-bit ELF images are accepted; anything else, or a header that cannot be read whole,
    // gives -1, which main reports as no attached archive.
    Elf64_Ehdr header;
    if (!readAt(fd, &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return -1;
    // The end is the furthest of the section header table, the program header table and each
    // segment's file bytes. With e_shoff 0x3000 and 30 entries of 64 bytes the table ends at
    // 0x3780, which stands unless something reaches further.
    uint64_t end = header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize;
    end = std::max<uint64_t>(end, header.e_phoff + uint64_t(header.e_phnum) * header.e_phentsize);
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        // Program header i is read at the table start plus i times the entry size.
        if (!readAt(fd, &segment, sizeof segment, off_t(header.e_phoff + i * header.e_phentsize)))
            return -1;
        end = std::max<uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return off_t(end);
}

// Each prefix ending before a '/' is made, then the whole path, ignoring every mkdir result so
// existing folders are fine; only the final stat decides. "out/a/b" makes "out", "out/a", then
// "out/a/b"; starting the search at 1 keeps a leading "/" from giving an empty prefix.
bool makeFolders(const std::string &path)
{
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        ::mkdir(path.substr(0, at).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Status 2 sets a bad command line apart from the status 1 used for archive and folder failures.
int usage(const char *program)
{
    std::cerr << "usage: " << program << " [-d FOLDER] [-y | -n] [-l]\n";
    return 2;
}

} // namespace

// Options are read left to right, so a later -y or -n, or a second -d, wins; a "-d" with no folder
// after it, and any unknown word, ends in usage.
int main(int argc, char **argv)
{
    std::string folder = ".";
    Answer answer = Answer::Ask;
    bool listOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-d" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "-y")
            answer = Answer::Yes;
        else if (arg == "-n")
            answer = Answer::No;
        else if (arg == "-l")
            listOnly = true;
        else
            return usage(argv[0]);
    }

    // /proc/self/exe opens the running executable itself, whatever argv[0] or the current folder
    // is.
    Fd self{::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
    const off_t start = self.fd >= 0 ? imageEnd(self.fd) : -1;
    struct stat st;
    // A file that ends at or before the image end has no archive bytes after it.
    if (start < 0 || ::fstat(self.fd, &st) != 0 || st.st_size <= start) {
        std::cerr << "No archive is attached to this program.\n";
        return 1;
    }
    ::lseek(self.fd, start, SEEK_SET);
    // imageEnd used pread, so the lseek just above is what moves the shared descriptor's offset to
    // the archive start, where the reader opened on it begins.
    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    // Every compression filter is allowed, but only tar, GNU tar, cpio and ar formats.
    archive_read_support_filter_all(in.get());
    archive_read_support_format_tar(in.get());
    archive_read_support_format_gnutar(in.get());
    archive_read_support_format_cpio(in.get());
    archive_read_support_format_ar(in.get());
    // Opening already reads the start of the data to pick filter and format, so a foreign archive
    // is reported here, before any folder is made.
    if (archive_read_open_fd(in.get(), self.fd, 1 << 16) != ARCHIVE_OK) {
        std::cerr << "The attached archive cannot be read: " << archive_error_string(in.get())
                  << "\n";
        return 1;
    }
    // Listing neither makes nor enters the folder; extraction changes into it so relative entry
    // names land below it.
    if (!listOnly && (!makeFolders(folder) || ::chdir(folder.c_str()) != 0)) {
        std::cerr << "Cannot use the folder " << folder << ": " << std::strerror(errno) << "\n";
        return 1;
    }

    // Names with "..", absolute names and paths through links are refused by the writer; links that
    // point outside the folder are refused below.
    std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    // ARCHIVE_EXTRACT_UNLINK removes an existing file before writing, which a "replace" answer
    // relies on.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                       ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                       ARCHIVE_EXTRACT_UNLINK);
    // Owner names in entries are mapped to local user and group ids through the system lookup.
    archive_write_disk_set_standard_lookup(out.get());

    int failures = 0;
    archive_entry *entry;
    for (;;) {
        // Headers with ARCHIVE_WARN are still used; only results below it end the run as damage.
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            std::cerr << "The attached archive is damaged: " << archive_error_string(in.get())
                      << "\n";
            return 1;
        }
        const std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
        // Leaving an entry's data unread is allowed: the next header call moves past it. Kept and
        // refused entries rely on this too.
        if (listOnly) {
            std::cout << name << "\n";
            continue;
        }
        // A symbolic link with no target, or one ModuleSupport::safeLinkTarget rejects for its
        // name, counts as a failure and nothing is written.
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char *link = archive_entry_symlink(entry);
            if (!link || !ModuleSupport::safeLinkTarget(name, link)) {
                std::cerr << name << ": refused, the link points outside the target folder\n";
                ++failures;
                continue;
            }
        }
        struct stat existing;
        // Folders are never asked about, so an existing folder simply receives entries below it;
        // for other types lstat sees the path itself, even a link, and askOnConsole gets the -y or
        // -n choice.
        if (archive_entry_filetype(entry) != AE_IFDIR && ::lstat(name.c_str(), &existing) == 0 &&
            !askOnConsole(name + " exists. Replace it?", answer)) {
            std::cout << name << ": kept\n";
            continue;
        }
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN) {
            std::cerr << name << ": " << archive_error_string(out.get()) << "\n";
            ++failures;
            continue;
        }
        const void *block;
        size_t size;
        la_int64_t offset;
        int data;
        bool written = true;
        // Each block goes to the offset the reader gives, keeping gaps between blocks; the loop
        // ends at ARCHIVE_EOF or at the first warning or error.
        while ((data = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK)
            if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) {
                written = false;
                break;
            }
        if (!written) {
            std::cerr << name << ": " << archive_error_string(out.get()) << "\n";
            ++failures;
            continue;
        }
        // A data read failure ends the whole run with status 1, while write failures only count
        // against one entry.
        if (data < ARCHIVE_WARN) {
            std::cerr << name << ": " << archive_error_string(in.get()) << "\n";
            return 1;
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            std::cerr << name << ": " << archive_error_string(out.get()) << "\n";
            ++failures;
        }
    }
    // Closing the disk writer can apply settings it held back, such as folder times, so a failure
    // here counts as well.
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        ++failures;
    // Status 0 only when no entry and no close failed; 2 comes only from usage.
    return failures == 0 ? 0 : 1;
}
