#pragma once
// Feeds an archive file to libarchive. A gzip stream is inflated here with ISA-L, which does
// the same work as zlib in about half the time, and an xz stream is decoded here with liblzma's
// threaded decoder, which decodes the blocks of a multi-block stream (xz -T) on all cores
// (libarchive's own xz filter uses one); libarchive then reads the tar inside as it would after
// its own filter. Other files go to libarchive as they are (its filters handle bzip2, compress,
// zstd...), and can be skipped through without reading.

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
    // The compression this source decodes itself (ARCHIVE_FILTER_GZIP or ARCHIVE_FILTER_XZ),
    // which libarchive then does not see; ARCHIVE_FILTER_NONE when it hands the file on as it is.
    int filter() const;

private:
    ArchiveSource() = default;
    static long read(archive *a, void *self, const void **block);
    static int64_t skip(archive *a, void *self, int64_t request);
    long readPlain(const void **block);
    long readInflated(archive *a, const void **block);
    long readXz(archive *a, const void **block);
    bool startXz();
    // Reads more of the file behind what is left of the input; false at its end or on error.
    bool refill();
    bool gzipMemberFollows();

    int m_fd = -1;
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    std::unique_ptr<inflate_state> m_inflate;
    struct XzDecoder;
    std::unique_ptr<XzDecoder> m_xz;
    const uint8_t *m_next = nullptr; // unread input
    size_t m_available = 0;
    bool m_inputEnded = false;
    bool m_finished = false;
    bool m_readError = false;
};

} // namespace Tar32
