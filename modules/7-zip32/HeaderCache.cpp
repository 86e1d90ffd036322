#include "modules/7-zip32/HeaderCache.h"

#include <mutex>
#include <sys/stat.h>
#include <tuple>

namespace SevenZipWork {

namespace {

// What tells one state of a file from another: any write changes the change time, a file put
// in its place has another inode.
struct FileState
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileState &other) const
    {
        const auto key = [](const FileState &s) {
            return std::tie(s.device, s.inode, s.size, s.modified.tv_sec, s.modified.tv_nsec,
                            s.changed.tv_sec, s.changed.tv_nsec);
        };
        return key(*this) == key(other);
    }
};

bool stateOf(const std::string &path, FileState &state)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    state = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

struct Kept
{
    std::mutex lock;
    std::string path;
    FileState state;
    std::shared_ptr<const SevenZipHeader::Listing> listing;
};

Kept &kept()
{
    static Kept instance;
    return instance;
}

} // namespace

std::shared_ptr<const SevenZipHeader::Listing> HeaderCache::get(const std::string &path)
{
    FileState before;
    if (!stateOf(path, before))
        return nullptr;
    Kept &k = kept();
    {
        const std::lock_guard<std::mutex> guard(k.lock);
        if (k.listing && k.path == path && k.state == before)
            return k.listing;
    }
    std::optional<SevenZipHeader::Listing> read = SevenZipHeader::read(path);
    if (!read)
        return nullptr;
    auto listing = std::make_shared<const SevenZipHeader::Listing>(std::move(*read));
    // Kept only when the file did not change while it was read.
    FileState after;
    if (stateOf(path, after) && after == before) {
        const std::lock_guard<std::mutex> guard(k.lock);
        k.path = path;
        k.state = before;
        k.listing = listing;
    }
    return listing;
}

} // namespace SevenZipWork
