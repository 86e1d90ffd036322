/*
 * Takes and releases an exclusive, non-blocking flock on an archive's resolved path, or on its
 * folder when the file is absent or unreadable, then checks that what was locked still matches the
 * path. tryLock drops any lock held before; unlock and the destructor close the single descriptor
 * that holds the lock.
 */
#include "platform/files/FileLock.h"

#include "platform/files/SafeReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool sameFile(int fd, const std::string &path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

FileLock::~FileLock()
{
    unlock();
}

void FileLock::unlock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor drops the lock
    m_fd = -1;
}

FileLock::Result FileLock::tryLock(const std::string &path)
{
    unlock();
    const std::string target = SafeReplace::realTarget(path);
    // A writer that finishes replaces the file: the lock then follows the new one.
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct stat info;
        const bool exists = ::stat(target.c_str(), &info) == 0;
        bool onFile = exists;
        int fd = exists ? ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1;
        if (fd < 0 && (!exists || errno == EACCES)) {
            // A new archive, or one this user may not read, is locked through its folder.
            onFile = false;
            fd = ::open(folderOf(target).c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
        }
        if (fd < 0)
            return Result::Failed;
        // errno is saved across close so the caller sees the flock error.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
        }
        // A folder lock counts only if the file's existence is unchanged: a file that appeared or
        // vanished meanwhile means another writer acted, so the lock is released and the loop
        // retries, up to 20 times before reporting Busy.
        const bool stillThere =
            onFile ? sameFile(fd, target) : (::stat(target.c_str(), &info) == 0) == exists;
        if (stillThere) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
    return Result::Busy;
}
