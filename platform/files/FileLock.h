#pragma once
// The exclusive lock a writer holds on an archive for its whole read-modify-replace (flock on the
// archive's real file, or on its folder while the archive does not exist yet). A lock taken on a
// file that another writer has meanwhile replaced is dropped and taken again on the new file.

#include <string>

class FileLock
{
public:
    enum class Result { Locked, Busy, Failed };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Tries once to take the lock for path; Busy while another writer holds it.
    Result tryLock(const std::string &path);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
