#pragma once
// Feeds an archive file to libarchive. A gzip stream is inflated here with ISA-L, which does
// the same work as zlib in about half the time; libarchive then reads the tar inside as it
// would after its own gzip filter. Other files go to libarchive as they are (its filters
// handle bzip2, compress, xz...), and can be skipped through without reading.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct inflate_state;

namespace Tar32 {

class ArchiveSource
{
public:
    ~ArchiveSource();
    ArchiveSource(const ArchiveSource &) = delete;
    ArchiveSource &operator=(const ArchiveSource &) = delete;

    // The open file, or nullptr when it cannot be opened.
    static std::unique_ptr<ArchiveSource> open(const std::string &path);
    // Opens a (new, configured) libarchive reader on this source; an ARCHIVE_* result.
    int attach(archive *a);
    // True when this source inflates a gzip stream, so libarchive sees no filter of its own.
    bool inflates() const { return m_inflate != nullptr; }

private:
    ArchiveSource() = default;
    static long read(archive *a, void *self, const void **block);
    static int64_t skip(archive *a, void *self, int64_t request);
    long readPlain(const void **block);
    long readInflated(archive *a, const void **block);
    // Reads more of the file behind what is left of the input; false at its end or on error.
    bool refill();
    bool gzipMemberFollows();

    int m_fd = -1;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    std::unique_ptr<inflate_state> m_inflate;
    const uint8_t *m_next = nullptr; // unread input
    size_t m_available = 0;
    bool m_inputEnded = false;
    bool m_finished = false;
    bool m_readError = false;
};

} // namespace Tar32
