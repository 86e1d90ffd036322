// ZipSFX.bin: extracts the ZIP appended to itself. Between the program and the ZIP sits a
// settings block: "KSFX", a 32-bit length, lines "key=value", the length again and "KSFX".
//
// ZipSFX.bin [-d FOLDER] [-y | -n]
//   -d  extract into FOLDER without asking; -y / -n answer every question yes / no.

#include "modules/abi/ZipEndRecord.h"
#include "modules/common/SfxConsole.h"
#include "platform/ByteOrder.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>
#include <zip.h>

namespace {

using Settings = std::map<std::string, std::string>;

// The program file itself, read piece by piece: a self-extractor may carry gigabytes, and only
// its last 64 KB and the settings block are ever held in memory.
class SelfFile
{
public:
    // Opened with close-on-exec, so the descriptor is not inherited by the command runCommand
    // later starts through execvp.
    explicit SelfFile(const char *path) : m_fd(open(path, O_RDONLY | O_CLOEXEC))
    {
        struct stat st;
        // When open or fstat fails, m_size stays -1, so every read returns "" and zipStart reports
        // no archive.
        if (m_fd >= 0 && fstat(m_fd, &st) == 0)
            m_size = int64_t(st.st_size);
    }
    ~SelfFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    SelfFile(const SelfFile &) = delete;
    SelfFile &operator=(const SelfFile &) = delete;

    int64_t size() const { return m_size; }

    // length bytes at offset, or an empty string when they are not all there.
    std::string read(int64_t offset, int64_t length) const
    {
        // Refuses a range reaching past the end: in a 100-byte file, read(96, 8) gives "" rather
        // than 4 bytes.
        if (m_fd < 0 || offset < 0 || length < 0 || offset + length > m_size)
            return {};
        std::string bytes(size_t(length), '\0');
        int64_t done = 0;
        // pread may return fewer bytes than asked, so it loops; a 0 (end of file) or -1 (error)
        // discards the partial result.
        while (done < length) {
            const ssize_t got =
                pread(m_fd, bytes.data() + done, size_t(length - done), offset + done);
            if (got <= 0)
                return {};
            done += got;
        }
        return bytes;
    }

private:
    int m_fd;
    int64_t m_size = -1;
};

const unsigned char *bytesOf(const std::string &text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

// Where the appended ZIP starts: its offsets count from there (the stub is not included). For a
// ZIP64 archive the ZIP64 end record and its locator stand right before the end record.
int64_t zipStart(const SelfFile &self)
{
    if (self.size() < ZipEndRecord::Size)
        return -1;
    // Only the stretch from searchStart to the end is loaded and searched; at counts from that
    // stretch, so from is added back to get the file position.
    const int64_t from = ZipEndRecord::searchStart(self.size());
    const std::string tail = self.read(from, self.size() - from);
    const int64_t at = ZipEndRecord::find(bytesOf(tail), int64_t(tail.size()));
    if (at < 0)
        return -1;
    const ZipEndRecord::Fields record = ZipEndRecord::read(bytesOf(tail) + at);
    const int64_t endRecord = from + at;
    // The central directory ends where the end record begins, so its real position minus the
    // offset the record states is the shift of the whole ZIP: a ZIP starting at 1200 with
    // directoryOffset 500 and directorySize 100 has its end record at 1800, and 1800 - 100 - 500 =
    // 1200.
    int64_t start = endRecord - int64_t(record.directorySize) - int64_t(record.directoryOffset);
    // With the InZip64 marker the real values live in the ZIP64 record, and the start is taken
    // from its locator instead.
    if (record.directoryOffset == ZipEndRecord::InZip64) {
        constexpr int64_t Zip64Size =
            ZipEndRecord::Zip64RecordSize + ZipEndRecord::Zip64LocatorSize;
        const std::string z64 = self.read(endRecord - Zip64Size, Zip64Size);
        ZipEndRecord::Zip64Fields zip64;
        ZipEndRecord::Zip64Locator locator;
        if (int64_t(z64.size()) != Zip64Size ||
            !ZipEndRecord::readZip64Record(bytesOf(z64), zip64) ||
            !ZipEndRecord::readZip64Locator(bytesOf(z64) + ZipEndRecord::Zip64RecordSize, locator))
            return -1;
        // recordOffset counts from the ZIP's start, so it cannot exceed the end record's file
        // position; this keeps the start below from going negative through it.
        if (locator.recordOffset > uint64_t(endRecord))
            return -1;
        // The ZIP64 record stands at endRecord - Zip64Size in the file and at recordOffset within
        // the ZIP; their difference is the start.
        start = endRecord - Zip64Size - int64_t(locator.recordOffset);
        // The central directory must end exactly where the ZIP64 record begins, in ZIP offsets.
        if (zip64.directoryOffset + zip64.directorySize != locator.recordOffset)
            return -1;
    }
    // A ZIP begins with a local file header, signature "PK\3\4"; a computed start that does not
    // show it is refused.
    if (start < 0 || self.read(start, 4) != std::string("PK\x03\x04", 4))
        return -1;
    return start;
}

Settings readSettings(const SelfFile &self, int64_t start)
{
    Settings settings;
    // The 8 bytes right before the ZIP hold the block's closing length (little-endian 32-bit) and
    // "KSFX"; without them there are no settings.
    const std::string trailer = self.read(start - 8, 8);
    if (trailer.size() != 8 || trailer.compare(4, 4, "KSFX") != 0)
        return settings;
    const int64_t length = ByteOrder::readLE32(bytesOf(trailer));
    // The whole block takes length + 16 bytes (two "KSFX" marks, two lengths and the text), so it
    // must fit before start: a 40-byte text needs start of at least 56.
    if (length + 16 > start)
        return settings;
    std::istringstream lines(self.read(start - 8 - length, length));
    std::string line;
    // Lines without "=" are skipped; only the first "=" splits, so a value may contain more, and a
    // repeated key keeps its last value.
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Texts are stored with "\n" escaped so that every setting stays on one line.
    for (auto &[key, value] : settings) {
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash before "n" gives a newline and before any other character gives that
            // character, so "a\\b" becomes "a\b"; a backslash at the very end is kept.
            if (value[i] == '\\' && i + 1 < value.size()) {
                out += value[i + 1] == 'n' ? '\n' : value[i + 1];
                ++i;
            } else {
                out += value[i];
            }
        }
        value = out;
    }
    return settings;
}

// The file name below base for an entry, or "" when the entry would land outside it.
std::string safeTarget(const std::string &base, const std::string &name)
{
    // An empty or absolute name is refused outright.
    if (name.empty() || name[0] == '/')
        return {};
    std::string path = base;
    std::istringstream parts(name);
    std::string part;
    // Parts are appended to base one by one: ".." anywhere refuses the whole name, empty and "."
    // parts are dropped, so "x//./y" lands at base/x/y.
    while (std::getline(parts, part, '/')) {
        if (part == "..")
            return {};
        if (part.empty() || part == ".")
            continue;
        path += "/" + part;
        struct stat st;
        // A link on the way could lead anywhere.
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return {};
    }
    // A name of only "." and "/" parts, such as "./", would be base itself and is refused.
    return path == base ? std::string() : path;
}

void makeFolders(const std::string &path)
{
    // Creates each ancestor in turn, starting at index 1 so a leading "/" yields no empty path:
    // "/tmp/a/b" makes "/tmp", "/tmp/a", then "/tmp/a/b". mkdir errors, such as existing folders,
    // are ignored.
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

struct ZipClose
{
    // zip_discard closes without writing anything back, matching the read-only open.
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct FileClose
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

int runCommand(const std::string &folder, const std::string &commandLine)
{
    // Words are split on whitespace with no quoting, so no argument can contain a space.
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return 0;
    const pid_t child = fork();
    // The child runs in the extraction folder and looks the first word up on PATH; 127 reports a
    // failed chdir or exec.
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The command's exit status becomes the program's result; death by a signal counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::string folder;
    bool folderGiven = false;
    Answer answer = Answer::Ask;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A "-d" with no word after it falls through to the usage message.
        if (arg == "-d" && i + 1 < argc) {
            folder = argv[++i];
            folderGiven = true;
        } else if (arg == "-y") {
            answer = Answer::Yes;
        } else if (arg == "-n") {
            answer = Answer::No;
        } else {
            std::cerr << "usage: " << argv[0] << " [-d FOLDER] [-y | -n]\n";
            return 2;
        }
    }

    // The running program is read through Linux's /proc/self/exe, wherever it was started from.
    const SelfFile self("/proc/self/exe");
    const int64_t start = zipStart(self);
    if (start < 0) {
        std::cerr << "No archive is attached to this program.\n";
        return 1;
    }
    Settings settings = readSettings(self, start);
    // operator[] inserts missing keys with empty values, so an absent setting reads as "".
    if (!settings["caption"].empty())
        std::cout << settings["caption"] << "\n";
    if (!settings["message"].empty())
        std::cout << settings["message"] << "\n";

    if (!folderGiven) {
        folder = settings["folder"].empty() ? "." : settings["folder"];
        // No question with -y or -n or when input is not a terminal; the settings folder or "."
        // stays.
        if (answer == Answer::Ask && isatty(STDIN_FILENO)) {
            std::cout << "Extract to [" << folder << "]: " << std::flush;
            std::string reply;
            std::getline(std::cin, reply);
            if (!reply.empty())
                folder = reply;
        }
    }
    // The folder must exist for realpath; base, absolute and without links, is what every entry
    // name is checked against.
    makeFolders(folder);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) {
        std::cerr << "Cannot use the folder " << folder << "\n";
        return 1;
    }
    const std::string base = resolved;

    zip_error_t error;
    zip_error_init(&error);
    // The source spans the file from start to its end (-1), so libzip sees the appended ZIP with
    // the offsets it was written with.
    zip_source_t *source =
        zip_source_file_create("/proc/self/exe", zip_uint64_t(start), -1, &error);
    std::unique_ptr<zip_t, ZipClose> archive(
        source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    // A source that zip_open_from_source refused is still ours to free; once opened, the archive
    // owns it.
    if (!archive) {
        if (source)
            zip_source_free(source);
        std::cerr << "The attached archive cannot be read: " << zip_error_strerror(&error) << "\n";
        return 1;
    }
    const std::string overwrite = settings["overwrite"]; // confirm, always, never
    int failures = 0;
    bool passwordAsked = false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // An entry whose stat fails is skipped without counting as a failure.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0)
            continue;
        const std::string name = st.name;
        const std::string target = safeTarget(base, name);
        if (target.empty()) {
            std::cerr << name << ": unsafe name, not extracted\n";
            ++failures;
            continue;
        }
        if (name.back() == '/') {
            makeFolders(target);
            continue;
        }
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0) {
            // "always" replaces, "never" keeps, and any other value, none included, asks through
            // askOnConsole with the -y / -n answer.
            const bool replace =
                overwrite == "always" ||
                (overwrite != "never" && askOnConsole("Replace " + target + "?", answer));
            if (!replace)
                continue;
        }
        makeFolders(target.substr(0, target.rfind('/')));
        // The password is asked once, at the first encrypted entry, and becomes the default for
        // every later entry.
        if (st.encryption_method != ZIP_EM_NONE && !passwordAsked) {
            passwordAsked = true;
            if (const char *password = getpass("Password: "))
                zip_set_default_password(archive.get(), password);
        }
        std::unique_ptr<zip_file_t, FileClose> in(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        // Data goes to target + ".sfx-part" and is renamed over target only when complete, so a
        // failed extraction leaves no truncated file under the entry's name.
        const std::string partial = target + ".sfx-part";
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        bool ok = in && out;
        char buffer[1 << 16];
        while (ok) {
            // zip_fread returns 0 at the end of the entry and -1 on error.
            const zip_int64_t got = zip_fread(in.get(), buffer, sizeof buffer);
            if (got == 0)
                break;
            ok = got > 0 && out.write(buffer, got);
        }
        out.close();
        if (!ok || std::rename(partial.c_str(), target.c_str()) != 0) {
            std::remove(partial.c_str());
            std::cerr << name << ": cannot extract\n";
            ++failures;
            continue;
        }
        // Set after writing, which would otherwise change it; the access time gets the same value.
        if (st.valid & ZIP_STAT_MTIME) {
            utimbuf times{st.mtime, st.mtime};
            utime(target.c_str(), &times);
        }
    }

    const std::string command = settings["command"];
    // The command runs only when every entry was extracted, with autorun=1 or after confirmation;
    // it runs in base and its exit status is returned.
    if (!command.empty() && failures == 0 &&
        (settings["autorun"] == "1" || askOnConsole("Run " + command + "?", answer)))
        return runCommand(base, command);
    return failures == 0 ? 0 : 1;
}
