/*
 * Replaces files in one rename: a temporary is made beside the target, either fresh, or as a hard
 * link or copy of it, and is filled by the writer. commit then fsyncs it, carries over owner and
 * mode, renames it over the target and syncs the folder. Temporary names carry the creating pid,
 * so making one first sweeps stale ones whose process is gone. moveFile crosses filesystems by
 * copying.
 */
#include "platform/files/SafeReplace.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeReplace {

namespace {

// ".<name>.kestra-<pid>-<six letters>" and whatever a writer adds after it (libzip and 7zz put
// their own temporaries beside the file they change, named after it).
constexpr const char *Marker = ".kestra-";

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Six random letters and digits.
std::string randomSuffix()
{
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    // sizeof Letters counts the terminating NUL, so the highest index is sizeof - 2, the last
    // digit, giving 62 choices per character.
    std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
    std::string suffix(6, 'x');
    for (char &c : suffix)
        c = Letters[pick(generator)];
    return suffix;
}

std::string temporaryNameFor(const std::string &target)
{
    const std::string folder = folderOf(target);
    // For target "/d/arc.zip" in process 42 this gives "/d/.arc.zip.kestra-42-" plus six
    // characters; in the root folder the prefix is just "/".
    return (folder == "/" ? std::string() : folder) + "/." + nameOf(target) + Marker +
           std::to_string(long(::getpid())) + "-" + randomSuffix();
}

bool processRuns(long pid)
{
    // Signal 0 only probes existence; EPERM means the process exists under another user, so it
    // still counts as running. Non-positive pids are rejected, since kill would address process
    // groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

mode_t readUmask()
{
    // Read without changing it: umask() itself can only be read by setting it.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is octal, as in "Umask:\t0022", and strtoul skips the tab. Without /proc, the
        // fallback sets the mask and restores it, briefly changing it.
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

bool syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

bool copyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // write may put fewer bytes than asked, so the inner loop resumes at done until the whole
        // chunk is out; EINTR retries either call.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

} // namespace

std::string realTarget(const std::string &path)
{
    char resolved[PATH_MAX];
    // realpath fails when the path or a link in it does not resolve. A dangling link is then
    // followed by hand, with a relative target taken against the link's folder; otherwise only the
    // folder is resolved and the name appended, and the path comes back unchanged if even that
    // fails.
    if (::realpath(path.c_str(), resolved))
        return resolved;
    // A dangling link names the file it will create.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
        if (length > 0) {
            link[length] = '\0';
            const std::string linked(link);
            return realTarget(linked[0] == '/' ? linked : folderOf(path) + "/" + linked);
        }
    }
    if (::realpath(folderOf(path).c_str(), resolved)) {
        const std::string folder(resolved);
        return (folder == "/" ? std::string() : folder) + "/" + nameOf(path);
    }
    return path;
}

bool isTemporaryName(const std::string &name, long &pid)
{
    if (name.size() < 2 || name[0] != '.')
        return false;
    const size_t marker = name.rfind(Marker);
    // A name such as ".arc.zip.kestra-42-aB3xY9" passes: the last marker must have at least one
    // character between it and the leading dot, then a positive decimal pid ending in '-', then
    // six letters or digits. A short name stops at its NUL, which is not alphanumeric.
    if (marker == std::string::npos || marker < 2)
        return false;
    const char *digits = name.c_str() + marker + std::strlen(Marker);
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    if (end == digits || errno != 0 || *end != '-' || value <= 0)
        return false;
    // The six letters of the suffix must follow.
    for (int i = 1; i <= 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(end[i])))
            return false;
    pid = value;
    return true;
}

int removeStaleTemporaries(const std::string &folder)
{
    DIR *listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    // For root (uid 0) the ownership test below accepts any owner.
    const uid_t me = ::getuid();
    while (const dirent *entry = ::readdir(listing)) {
        long pid = 0;
        const std::string name(entry->d_name);
        if (!isTemporaryName(name, pid) || processRuns(pid))
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        // Only plain files of this user: never another user's, never through a link.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_uid != me && me != 0))
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

int createTemporary(const std::string &target, std::string &temporary)
{
    removeStaleTemporaries(folderOf(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryNameFor(target);
        // O_EXCL fails on an existing name, so a clash retries with a new suffix. Any other error,
        // or 100 clashes, returns -1 with errno set.
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool temporaryCopy(const std::string &target, std::string &temporary)
{
    removeStaleTemporaries(folderOf(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryNameFor(target);
        // A hard link gives the temporary the target's content without copying. EEXIST retries
        // with a new name; any other error falls back to a byte copy.
        if (::link(target.c_str(), temporary.c_str()) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    // No hard links here (or not allowed): a copy.
    const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = createTemporary(target, temporary);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = copyContent(in, out);
    int error = errno;
    // A failing close can report a delayed write error, so it fails the copy; the first error
    // found is the one restored to errno.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ::close(in);
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

bool commit(const std::string &temporary, const std::string &target)
{
    int error = 0;
    const auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        errno = code;
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // The data is flushed before the rename, so that the target name is not switched to data that
    // is still only cached. EINVAL means fsync is unsupported there.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
        ::close(fd);
        return fail(error);
    }
    struct stat old;
    if (::stat(target.c_str(), &old) == 0) {
        // Owner first: changing it may clear the set-id bits that the mode then restores.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0)
            (void)::fchown(fd, uid_t(-1), old.st_gid); // not permitted: keep the group at least
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, 0666 & ~readUmask());
    }
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    // The temporary was a hard link to target: rename does nothing for two names of one file.
    struct stat left;
    if (::lstat(temporary.c_str(), &left) == 0)
        ::unlink(temporary.c_str());
    syncFolder(folderOf(target));
    return true;
}

bool moveFile(const std::string &from, const std::string &to)
{
    struct stat info;
    // moveFile never overwrites: any existing destination, even a dangling link, fails with
    // EEXIST.
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // Only a cross-filesystem rename (EXDEV) falls back to copying into a temporary beside the
    // destination, renaming that into place, and removing the source last.
    if (errno != EXDEV)
        return false;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string temporary;
    const int out = createTemporary(to, temporary);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    bool ok = copyContent(in, out);
    int error = errno;
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ::close(in);
    if (ok && ::stat(from.c_str(), &info) == 0)
        ::chmod(temporary.c_str(), info.st_mode & 0777 & ~readUmask());
    if (ok && ::rename(temporary.c_str(), to.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

unsigned currentUmask()
{
    return unsigned(readUmask());
}

std::string errorText(int error, const std::string &path)
{
    return std::string(std::strerror(error)) + ": " + path;
}

} // namespace SafeReplace
