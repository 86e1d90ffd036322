#pragma once
// Reading a deflated, unencrypted ZIP entry: libzip hands over the raw compressed bytes in large
// blocks and the entry is inflated and its CRC checked here. libzip's own decompression pulls its
// input 8 KB at a time, with a seek before every read, which made extraction of large entries
// spend a noticeable share of its time in system calls.

#include <QtGlobal>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace ZipModules {

class DeflatedEntry
{
public:
    // Inflated data comes in blocks of at most 64 KB: written while still in the CPU cache, they
    // cost measurably less CPU time than blocks of 256 KB.
    static constexpr qint64 OutputBlockSize = 64 * 1024;

    // Opens entry index of archive; expectedSize and expectedCrc come from its directory record.
    // Compressed data is read in blocks of at most blockSize bytes.
    DeflatedEntry(zip_t *archive, zip_uint64_t index, qint64 expectedSize, quint32 expectedCrc,
                  qint64 blockSize);
    ~DeflatedEntry();
    DeflatedEntry(const DeflatedEntry &) = delete;
    DeflatedEntry &operator=(const DeflatedEntry &) = delete;

    // Whether the entry could be opened; errorCode() tells why not.
    bool isOpen() const { return m_file != nullptr && m_streamReady; }

    // Inflates the next block into an internal buffer that data then points at. Answers its
    // length, 0 at the end of an intact entry, or -1 on damage (errorCode() is libzip's code
    // for it: ZIP_ER_COMPRESSED_DATA, ZIP_ER_CRC, ZIP_ER_INCONS or a read error).
    qint64 read(const char *&data);
    int errorCode() const { return m_error; }

private:
    qint64 fail(int code);
    bool refill();

    zip_file_t *m_file = nullptr;
    z_stream m_stream{};
    bool m_streamReady = false;
    bool m_streamEnded = false;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
    qint64 m_expectedSize;
    quint32 m_expectedCrc;
    qint64 m_total = 0;
    uLong m_crc = 0;
    int m_error = ZIP_ER_OK;
};

} // namespace ZipModules
