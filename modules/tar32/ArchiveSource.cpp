#include "modules/tar32/ArchiveSource.h"

#include <archive.h>
#include <lzma.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#ifdef KESTRA_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
struct inflate_state
{
};
#endif

namespace Tar32 {
namespace {

constexpr size_t kPlainBlock = 1 << 16;
constexpr size_t kInputBlock = 1 << 18;
// Inflated data goes to the files in blocks of this size; written while still in the cache. With
// 1 MB blocks a 500 MB extraction spent 0.3-0.5 s more in the kernel.
constexpr size_t kOutputBlock = 128 << 10;

// The start of a gzip member as libarchive's own filter accepts it: magic, deflate, no reserved
// flag bits.
bool isGzipStart(const uint8_t *p, size_t size)
{
    return size >= 4 && p[0] == 0x1F && p[1] == 0x8B && p[2] == 8 && (p[3] & 0xE0) == 0;
}

// The magic bytes of an xz stream.
bool isXzStart(const uint8_t *p, size_t size)
{
    static constexpr uint8_t Magic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
    return size >= sizeof Magic && std::memcmp(p, Magic, sizeof Magic) == 0;
}

} // namespace

struct ArchiveSource::XzDecoder
{
    lzma_stream stream = LZMA_STREAM_INIT;
    ~XzDecoder() { lzma_end(&stream); }
};

int ArchiveSource::filter() const
{
    if (m_inflate)
        return ARCHIVE_FILTER_GZIP;
    if (m_xz)
        return ARCHIVE_FILTER_XZ;
    return ARCHIVE_FILTER_NONE;
}

bool ArchiveSource::startXz()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const uint32_t cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    lzma_mt options{};
    options.threads = std::max<uint32_t>(1, cores);
    options.flags = LZMA_CONCATENATED;
    // Beyond this the decoder falls back to one thread instead of using more memory; no limit
    // stops it outright (libarchive's filter has none either).
    options.memlimit_threading = uint64_t(1) << 30;
    options.memlimit_stop = UINT64_MAX;
    m_xz = std::make_unique<XzDecoder>();
    if (lzma_stream_decoder_mt(&m_xz->stream, &options) != LZMA_OK) {
        m_xz.reset();
        return false;
    }
    m_output.resize(kOutputBlock);
    return true;
}

ArchiveSource::~ArchiveSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<ArchiveSource> ArchiveSource::open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<ArchiveSource> source(new ArchiveSource);
    source->m_fd = fd;
    source->m_input.resize(kInputBlock);
    source->m_next = source->m_input.data();
    source->refill();
#ifdef KESTRA_HAVE_ISAL
    if (isGzipStart(source->m_next, source->m_available)) {
        source->m_inflate = std::make_unique<inflate_state>();
        isal_inflate_init(source->m_inflate.get());
        source->m_inflate->crc_flag = ISAL_GZIP;
        source->m_output.resize(kOutputBlock);
    }
#endif
    if (isXzStart(source->m_next, source->m_available))
        source->startXz(); // without it libarchive's own filter decodes the stream
    return source;
}

int ArchiveSource::attach(archive *a)
{
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, &ArchiveSource::read);
    archive_read_set_skip_callback(a, &ArchiveSource::skip);
    return archive_read_open1(a);
}

bool ArchiveSource::refill()
{
    if (m_inputEnded)
        return false;
    // What is left moves to the front, the file fills the rest.
    std::memmove(m_input.data(), m_next, m_available);
    m_next = m_input.data();
    for (;;) {
        const ssize_t got =
            ::read(m_fd, m_input.data() + m_available, m_input.size() - m_available);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            m_readError = true;
        if (got <= 0) {
            m_inputEnded = true;
            return false;
        }
        m_available += size_t(got);
        return true;
    }
}

long ArchiveSource::read(archive *a, void *self, const void **block)
{
    auto *source = static_cast<ArchiveSource *>(self);
    const long got = source->m_inflate ? source->readInflated(a, block)
                     : source->m_xz    ? source->readXz(a, block)
                                       : source->readPlain(block);
    if (got < 0 && source->m_readError)
        archive_set_error(a, EIO, "Cannot read the archive");
    return got;
}

long ArchiveSource::readPlain(const void **block)
{
    if (m_available == 0 && !refill())
        return m_readError ? -1 : 0;
    const size_t size = std::min(m_available, kPlainBlock);
    *block = m_next;
    m_next += size;
    m_available -= size;
    return long(size);
}

int64_t ArchiveSource::skip(archive *, void *self, int64_t request)
{
    auto *source = static_cast<ArchiveSource *>(self);
    if (source->filter() != ARCHIVE_FILTER_NONE || request <= 0)
        return 0; // decoded data is read and dropped by libarchive
    // Buffered bytes first, then the file position moves on without reading.
    int64_t skipped = std::min<int64_t>(request, int64_t(source->m_available));
    source->m_next += skipped;
    source->m_available -= size_t(skipped);
    const int64_t rest = request - skipped;
    if (rest > 0 && !source->m_inputEnded) {
        const off_t here = ::lseek(source->m_fd, 0, SEEK_CUR);
        const off_t end = ::lseek(source->m_fd, 0, SEEK_END);
        if (here < 0 || end < 0)
            return skipped;
        const int64_t step = std::min<int64_t>(rest, end - here);
        ::lseek(source->m_fd, here + step, SEEK_SET);
        skipped += step;
    }
    return skipped;
}

// Another member follows the one just finished (gzip allows several in a row); anything else
// after a member ends the data, as with libarchive's own filter.
bool ArchiveSource::gzipMemberFollows()
{
    if (m_available < 4)
        refill();
    return isGzipStart(m_next, m_available);
}

long ArchiveSource::readInflated(archive *a, const void **block)
{
#ifdef KESTRA_HAVE_ISAL
    inflate_state &state = *m_inflate;
    state.next_out = m_output.data();
    state.avail_out = uint32_t(m_output.size());
    while (state.avail_out > 0 && !m_finished) {
        if (state.block_state == ISAL_BLOCK_FINISH) {
            if (!gzipMemberFollows()) {
                m_finished = true;
                break;
            }
            uint8_t *const out = state.next_out;
            const uint32_t room = state.avail_out;
            isal_inflate_reset(&state);
            state.crc_flag = ISAL_GZIP;
            state.next_out = out;
            state.avail_out = room;
        }
        if (m_available == 0 && !refill()) {
            if (m_readError)
                return -1;
            archive_set_error(a, EINVAL, "Truncated gzip input");
            return -1;
        }
        state.next_in = const_cast<uint8_t *>(m_next);
        state.avail_in = uint32_t(m_available);
        const int result = isal_inflate(&state);
        m_next = state.next_in;
        m_available = state.avail_in;
        if (result < 0 || result == ISAL_NEED_DICT) {
            archive_set_error(a, EINVAL,
                              result == ISAL_INCORRECT_CHECKSUM ? "GZip data CRC mismatch"
                                                                : "Damaged gzip data");
            return -1;
        }
    }
    *block = m_output.data();
    return long(m_output.size() - state.avail_out);
#else
    (void)a;
    (void)block;
    return -1;
#endif
}

long ArchiveSource::readXz(archive *a, const void **block)
{
    lzma_stream &stream = m_xz->stream;
    stream.next_out = m_output.data();
    stream.avail_out = m_output.size();
    while (stream.avail_out > 0 && !m_finished) {
        if (m_available == 0)
            refill();
        if (m_readError)
            return -1;
        stream.next_in = m_next;
        stream.avail_in = m_available;
        // At the end of the file the decoder is told so, and checks that the stream is whole.
        const lzma_ret result =
            lzma_code(&stream, m_inputEnded && m_available == 0 ? LZMA_FINISH : LZMA_RUN);
        m_next = stream.next_in;
        m_available = stream.avail_in;
        if (result == LZMA_STREAM_END) {
            m_finished = true;
        } else if (result != LZMA_OK) {
            archive_set_error(a, EINVAL, "%s",
                              result == LZMA_DATA_ERROR  ? "Damaged xz data"
                              : result == LZMA_BUF_ERROR ? "Truncated xz input"
                              : result == LZMA_MEM_ERROR ? "Out of memory decoding xz data"
                                                         : "Cannot decode the xz data");
            return -1;
        }
    }
    *block = m_output.data();
    return long(m_output.size() - stream.avail_out);
}

} // namespace Tar32
