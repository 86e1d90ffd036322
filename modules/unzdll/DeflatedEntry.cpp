#include "modules/unzdll/DeflatedEntry.h"

namespace ZipModules {

DeflatedEntry::DeflatedEntry(zip_t *archive, zip_uint64_t index, qint64 expectedSize,
                             quint32 expectedCrc, qint64 blockSize)
    : m_expectedSize(expectedSize), m_expectedCrc(expectedCrc)
{
    // Small entries get small buffers: extracting many of them must not cost a large
    // allocation each.
    zip_stat_t st;
    const qint64 packed =
        zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE)
            ? qint64(st.comp_size)
            : blockSize;
    m_in.resize(size_t(qBound<qint64>(1, packed, blockSize)));
    m_out.resize(size_t(qBound<qint64>(1, expectedSize, OutputBlockSize)));
    m_file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!m_file) {
        m_error = zip_error_code_zip(zip_get_error(archive));
        return;
    }
    // Negative window bits: raw deflate data, as ZIP stores it (no zlib header).
    m_streamReady = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    if (!m_streamReady)
        m_error = ZIP_ER_MEMORY;
    m_crc = crc32(0L, Z_NULL, 0);
}

DeflatedEntry::~DeflatedEntry()
{
    if (m_streamReady)
        inflateEnd(&m_stream);
    if (m_file)
        zip_fclose(m_file);
}

qint64 DeflatedEntry::fail(int code)
{
    m_error = code;
    return -1;
}

// Reads the next block of compressed bytes; false at the end of the raw data or on an error.
bool DeflatedEntry::refill()
{
    const zip_int64_t got = zip_fread(m_file, m_in.data(), m_in.size());
    if (got < 0) {
        m_error = zip_error_code_zip(zip_file_get_error(m_file));
        return false;
    }
    m_stream.next_in = m_in.data();
    m_stream.avail_in = uInt(got);
    return got > 0;
}

qint64 DeflatedEntry::read(const char *&data)
{
    if (m_error != ZIP_ER_OK)
        return -1;
    m_stream.next_out = m_out.data();
    m_stream.avail_out = uInt(m_out.size());
    while (!m_streamEnded && m_stream.avail_out > 0) {
        if (m_stream.avail_in == 0 && !refill())
            return fail(m_error != ZIP_ER_OK ? m_error : ZIP_ER_COMPRESSED_DATA); // cut short
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            m_streamEnded = true;
        else if (status != Z_OK)
            return fail(ZIP_ER_COMPRESSED_DATA);
    }
    const qint64 produced = qint64(m_out.size() - m_stream.avail_out);
    m_total += produced;
    if (m_total > m_expectedSize)
        return fail(ZIP_ER_INCONS);
    m_crc = crc32(m_crc, m_out.data(), uInt(produced));
    if (produced == 0) {
        // The end: the whole entry is there and matches its record.
        if (m_total != m_expectedSize)
            return fail(ZIP_ER_INCONS);
        if (quint32(m_crc) != m_expectedCrc)
            return fail(ZIP_ER_CRC);
    }
    data = reinterpret_cast<const char *>(m_out.data());
    return produced;
}

} // namespace ZipModules
