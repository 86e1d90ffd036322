/*
 * Reads one unencrypted ZIP entry block by block into a BlockSink. Deflated entries whose size and
 * CRC libzip reports go through DeflatedEntry, which inflates libzip's raw bytes here; every other
 * method goes through zip_fopen_index and zip_fread. Both paths end at the first outcome the sink
 * answers, at zero bytes read (Ok), or at an error whose text comes from libzip's code.
 */
#include "modules/unzdll/EntryData.h"

#include "modules/common/ZipArchiveFile.h"
#include "modules/unzdll/DeflatedEntry.h"

namespace ZipModules {

namespace {

// 256 KB: the largest block read at once, both for compressed input and on the zip_fread path.
constexpr qint64 BlockSize = 1 << 18;

Outcome readDeflated(zip_t *archive, zip_uint64_t index, const zip_stat_t &st,
                     const BlockSink &sink, QString &error)
{
    DeflatedEntry entry(archive, index, qint64(st.size), st.crc, BlockSize);
    if (!entry.isOpen()) {
        // Clears the archive's error so a later call on the same handle does not see this one.
        zip_error_clear(archive);
        error = libzipErrorText(entry.errorCode());
        return Outcome::Failed;
    }
    for (;;) {
        const char *block = nullptr;
        const qint64 got = entry.read(block);
        if (got == 0)
            return Outcome::Ok;
        if (got < 0) {
            error = libzipErrorText(entry.errorCode());
            return Outcome::Failed;
        }
        // Any outcome from the sink, such as WriteFailed or Cancelled, ends the entry with it.
        if (const auto stop = sink(block, got))
            return *stop;
    }
}

} // namespace

bool isPlainEntry(zip_t *archive, zip_uint64_t index)
{
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0)
        return false;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return false;
    // An entry whose method libzip did not report counts as plain; zip_fopen_index then decides,
    // and readPlainEntry answers Unsupported for ZIP_ER_COMPNOTSUPP.
    return !(st.valid & ZIP_STAT_COMP_METHOD) ||
           zip_compression_method_supported(zip_int32_t(st.comp_method), 0);
}

Outcome readPlainEntry(zip_t *archive, zip_uint64_t index, std::vector<char> &buffer,
                       const BlockSink &sink, QString &error)
{
    zip_stat_t st;
    // Size and CRC must be valid because DeflatedEntry checks both at the end; without them libzip
    // inflates the entry itself.
    if (zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_METHOD) &&
        st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_CRC))
        return readDeflated(archive, index, st, sink, error);

    ZipFileHandle file(zip_fopen_index(archive, index, 0));
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        zip_error_clear(archive);
        error = libzipErrorText(code);
        return code == ZIP_ER_COMPNOTSUPP ? Outcome::Unsupported : Outcome::Failed;
    }
    // Small entries get a small buffer: extracting many of them must not touch 256 KB each.
    const qint64 wanted =
        (st.valid & ZIP_STAT_SIZE) ? qBound<qint64>(1, qint64(st.size), BlockSize) : BlockSize;
    // The buffer only grows, so a caller reusing it keeps the largest size so far; a 1 KB entry
    // after a 256 KB one reads 1024 bytes at a time into the larger buffer.
    if (qint64(buffer.size()) < wanted)
        buffer.resize(size_t(wanted));
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), zip_uint64_t(wanted));
        if (got == 0)
            return Outcome::Ok;
        if (got < 0) {
            error = libzipErrorText(zip_error_code_zip(zip_file_get_error(file.get())));
            return Outcome::Failed;
        }
        if (const auto stop = sink(buffer.data(), got))
            return *stop;
    }
}

} // namespace ZipModules
