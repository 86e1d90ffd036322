// ZipSFX.bin: extracts the ZIP appended to itself. Between the program and the ZIP sits a
// settings block: "KSFX", a 32-bit length, lines "key=value", the length again and "KSFX".
//
// ZipSFX.bin [-d FOLDER] [-y | -n]
//   -d  extract into FOLDER without asking; -y / -n answer every question yes / no.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

enum class Answer { Ask, Yes, No };

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Where the appended ZIP starts: its offsets count from there (the stub is not included).
long zipStart(const std::string &self)
{
    if (self.size() < 22)
        return -1;
    const size_t from = self.size() > 65557 ? self.size() - 65557 : 0;
    const size_t at = self.rfind(std::string("PK\x05\x06", 4));
    if (at == std::string::npos || at < from || at + 22 > self.size())
        return -1;
    const auto *p = reinterpret_cast<const unsigned char *>(self.data() + at);
    const long start = long(at) - long(le32(p + 12)) - long(le32(p + 16));
    if (start < 0 || self.compare(size_t(start), 4, "PK\x03\x04", 4) != 0)
        return -1;
    return start;
}

Settings readSettings(const std::string &self, long start)
{
    Settings settings;
    if (start < 12 || self.compare(size_t(start) - 4, 4, "KSFX") != 0)
        return settings;
    const uint32_t length = le32(reinterpret_cast<const unsigned char *>(self.data() + start - 8));
    if (length + 16 > uint32_t(start))
        return settings;
    std::istringstream lines(self.substr(size_t(start) - 8 - length, length));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            settings[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Texts are stored with "\n" escaped so that every setting stays on one line.
    for (auto &[key, value] : settings) {
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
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

bool ask(const std::string &question, Answer answer)
{
    if (answer != Answer::Ask)
        return answer == Answer::Yes;
    if (!isatty(STDIN_FILENO))
        return false;
    std::cout << question << " [y/N] " << std::flush;
    std::string reply;
    std::getline(std::cin, reply);
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

// The file name below base for an entry, or "" when the entry would land outside it.
std::string safeTarget(const std::string &base, const std::string &name)
{
    if (name.empty() || name[0] == '/')
        return {};
    std::string path = base;
    std::istringstream parts(name);
    std::string part;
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
    return path == base ? std::string() : path;
}

void makeFolders(const std::string &path)
{
    for (size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at)
        mkdir(path.substr(0, at).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

struct ZipClose
{
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct FileClose
{
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

int runCommand(const std::string &folder, const std::string &commandLine)
{
    std::vector<std::string> words;
    std::istringstream in(commandLine);
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return 0;
    const pid_t child = fork();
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

    const std::string self = readFile("/proc/self/exe");
    const long start = zipStart(self);
    if (start < 0) {
        std::cerr << "No archive is attached to this program.\n";
        return 1;
    }
    Settings settings = readSettings(self, start);
    if (!settings["caption"].empty())
        std::cout << settings["caption"] << "\n";
    if (!settings["message"].empty())
        std::cout << settings["message"] << "\n";

    if (!folderGiven) {
        folder = settings["folder"].empty() ? "." : settings["folder"];
        if (answer == Answer::Ask && isatty(STDIN_FILENO)) {
            std::cout << "Extract to [" << folder << "]: " << std::flush;
            std::string reply;
            std::getline(std::cin, reply);
            if (!reply.empty())
                folder = reply;
        }
    }
    makeFolders(folder);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved)) {
        std::cerr << "Cannot use the folder " << folder << "\n";
        return 1;
    }
    const std::string base = resolved;

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_file_create("/proc/self/exe", zip_uint64_t(start), -1, &error);
    std::unique_ptr<zip_t, ZipClose> archive(
        source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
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
            const bool replace = overwrite == "always" ||
                                 (overwrite != "never" && ask("Replace " + target + "?", answer));
            if (!replace)
                continue;
        }
        makeFolders(target.substr(0, target.rfind('/')));
        if (st.encryption_method != ZIP_EM_NONE && !passwordAsked) {
            passwordAsked = true;
            if (const char *password = getpass("Password: "))
                zip_set_default_password(archive.get(), password);
        }
        std::unique_ptr<zip_file_t, FileClose> in(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        const std::string partial = target + ".sfx-part";
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        bool ok = in && out;
        char buffer[1 << 16];
        while (ok) {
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
        if (st.valid & ZIP_STAT_MTIME) {
            utimbuf times{st.mtime, st.mtime};
            utime(target.c_str(), &times);
        }
    }

    const std::string command = settings["command"];
    if (!command.empty() && failures == 0 &&
        (settings["autorun"] == "1" || ask("Run " + command + "?", answer)))
        return runCommand(base, command);
    return failures == 0 ? 0 : 1;
}
