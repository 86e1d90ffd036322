/*
 * Opens ZIP archives through libzip for the ZIP modules, including archives placed after a
 * self-extractor stub, and measures such stubs. readEndRecord finds the end of central directory
 * record in the file's tail. unadjustedStubLength and stubLength use that record to tell a stub
 * whose offsets were left as they were from one whose offsets were shifted to match the whole
 * file. openZip retries past an unshifted stub when libzip calls the file no ZIP or inconsistent,
 * and openZipForReading tries a descriptor-backed source first, handing every failure to openZip.
 */
#include "modules/common/ZipArchiveFile.h"

#include "modules/abi/ZipEndRecord.h"
#include "platform/ByteOrder.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZipModules {

namespace {

// Compares the four bytes at offset with signature; a negative offset, a failed seek or a short
// read all give false.
bool signatureAt(QFile &file, qint64 offset, const char *signature)
{
    if (offset < 0 || !file.seek(offset))
        return false;
    return file.read(4) == QByteArray(signature, 4);
}

// The end record of the archive in file and where it starts; false when there is none.
bool readEndRecord(QFile &file, ZipEndRecord::Fields &record, qint64 &position)
{
    const qint64 size = file.size();
    const qint64 from = ZipEndRecord::searchStart(size);
    // Files shorter than one end record cannot hold one; otherwise only the last SearchLength
    // bytes are read, so a large archive costs at most 65,557 bytes here.
    if (size < ZipEndRecord::Size || !file.seek(from))
        return false;
    const QByteArray tail = file.read(size - from);
    const auto *bytes = reinterpret_cast<const unsigned char *>(tail.constData());
    const qint64 at = ZipEndRecord::find(bytes, tail.size());
    if (at < 0)
        return false;
    record = ZipEndRecord::read(bytes + at);
    position = from + at;
    return true;
}

} // namespace

// The length of a stub in front of an archive whose stored offsets still count from the archive's
// own start, not from the file's; 0 when there is no such stub.
qint64 unadjustedStubLength(const QString &path)
{
    QFile file(path);
    ZipEndRecord::Fields record;
    qint64 endRecord = 0;
    if (!file.open(QIODevice::ReadOnly) || !readEndRecord(file, record, endRecord))
        return 0;
    if (record.directoryOffset == ZipEndRecord::InZip64) // ZIP64: its records say where things are
        return 0;
    // The directory is where its offset says, so the offsets already fit the file: nothing to
    // adjust.
    if (signatureAt(file, record.directoryOffset, "PK\x01\x02"))
        return 0;
    // The directory really ends where the end record starts, so the stub is what is left over.
    // Example: end record at 6300, directory size 300, stored offset 5000 gives 6300 - 300 - 5000
    // = 1000, accepted only if a directory header sits at 6000 and a local header at 1000.
    const qint64 start = endRecord - qint64(record.directorySize) - qint64(record.directoryOffset);
    if (start > 0 && signatureAt(file, start + record.directoryOffset, "PK\x01\x02") &&
        signatureAt(file, start, "PK\x03\x04"))
        return start;
    return 0;
}

// The stub length for either kind of archive: first the unshifted case, then the smallest
// local-header offset the central directory names, which for a shifted archive is where the first
// entry starts.
qint64 stubLength(const QString &path)
{
    if (const qint64 unadjusted = unadjustedStubLength(path); unadjusted > 0)
        return unadjusted;
    QFile file(path);
    ZipEndRecord::Fields record;
    qint64 endRecord = 0;
    if (!file.open(QIODevice::ReadOnly) || !readEndRecord(file, record, endRecord))
        return 0;
    // Here the stored offset is taken as a file position, as it is when the stub was accounted
    // for.
    if (record.directoryOffset == ZipEndRecord::InZip64 || !file.seek(record.directoryOffset))
        return 0;
    const QByteArray directory = file.read(record.directorySize);
    qint64 first = -1;
    // Each central header is 46 fixed bytes followed by name, extra field and comment, whose
    // lengths are at 28, 30 and 32; the walk stops at the first bytes without the header
    // signature.
    for (qsizetype pos = 0; pos + 46 <= directory.size();) {
        const char *header = directory.constData() + pos;
        if (QByteArray(header, 4) != QByteArray("PK\x01\x02", 4))
            break;
        // 0xFFFFFFFF means the offset lives in a ZIP64 extra field, so such entries are left out
        // of the minimum.
        const qint64 local = ByteOrder::readLE32(header + 42);
        if (local != 0xFFFFFFFF && (first < 0 || local < first))
            first = local;
        pos += 46 + ByteOrder::readLE16(header + 28) + ByteOrder::readLE16(header + 30) +
               ByteOrder::readLE16(header + 32);
    }
    // An archive whose first entry is at 0 has no stub, and the answer is 0 as well.
    return first > 0 && signatureAt(file, first, "PK\x03\x04") ? first : 0;
}

ZipHandle openZip(const QString &path, int flags, int &error)
{
    const QByteArray name = QFile::encodeName(path);
    error = ZIP_ER_OK;
    zip_t *archive = zip_open(name.constData(), flags, &error);
    if (archive)
        return ZipHandle(archive);
    // Only these two errors may come from a stub; any other error is returned as zip_open set it.
    if (error != ZIP_ER_NOZIP && error != ZIP_ER_INCONS)
        return {};
    const qint64 stub = unadjustedStubLength(path);
    // The stub retry opens a source that starts at the stub's end, which can only be read, so it
    // is skipped when any flag other than read-only or consistency checking was asked for.
    if (stub <= 0 || (flags & ~ZIP_RDONLY & ~ZIP_CHECKCONS) != 0)
        return {};
    zip_error_t sourceError;
    zip_error_init(&sourceError);
    zip_source_t *source =
        zip_source_file_create(name.constData(), zip_uint64_t(stub), -1, &sourceError);
    if (!source) {
        zip_error_fini(&sourceError);
        return {};
    }
    archive = zip_open_from_source(source, ZIP_RDONLY, &sourceError);
    // On failure error still holds zip_open's original code, so the caller reports why the plain
    // open failed.
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&sourceError);
        return {};
    }
    zip_error_fini(&sourceError);
    error = ZIP_ER_OK;
    return ZipHandle(archive);
}

namespace {

// A read-only libzip source over a descriptor, read with pread at a position kept here.
struct DescriptorSource
{
    int fd = -1;
    zip_uint64_t size = 0;
    // Each read and seek moves this position; pread never touches the descriptor's own file
    // offset.
    zip_uint64_t position = 0;
    time_t mtime = 0;
    zip_error_t error;

    // The libzip source callback: it answers each command libzip sends and, on ZIP_SOURCE_FREE,
    // releases the descriptor and this object.
    static zip_int64_t callback(void *self, void *data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        auto *source = static_cast<DescriptorSource *>(self);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            source->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Reads are clipped to the size taken at open time, so a read at or past the end
            // returns 0.
            const zip_uint64_t left =
                source->position < source->size ? source->size - source->position : 0;
            const size_t wanted = size_t(std::min(length, left));
            ssize_t got;
            // A read interrupted by a signal is retried rather than reported as a failure.
            do
                got = ::pread(source->fd, data, wanted, off_t(source->position));
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                zip_error_set(&source->error, ZIP_ER_READ, errno);
                return -1;
            }
            source->position += zip_uint64_t(got);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = source->size;
            st->mtime = source->mtime;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_FREE:
            ::close(source->fd);
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to = zip_source_seek_compute_offset(source->position, source->size,
                                                                  data, length, &source->error);
            if (to < 0)
                return -1;
            source->position = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(source->position);
        case ZIP_SOURCE_SUPPORTS:
            // Announcing SEEK and TELL makes the source seekable, which libzip needs to read the
            // central directory.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

} // namespace

// Opens the archive once by descriptor and reads it through DescriptorSource, so what is read
// stays the file that was opened even if the path is replaced later. A missing or non-regular
// file, or any libzip failure, goes to openZip, which handles stubs and sets error.
ZipHandle openZipForReading(const QString &path, int &error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return openZip(path, ZIP_RDONLY, error);
    }
    auto *state = new DescriptorSource;
    state->fd = fd;
    state->size = zip_uint64_t(st.st_size);
    state->mtime = st.st_mtime;
    zip_error_init(&state->error);
    zip_error_t sourceError;
    zip_error_init(&sourceError);
    zip_source_t *source =
        zip_source_function_create(&DescriptorSource::callback, state, &sourceError);
    // The source was not created, so state is still ours; the FREE command closes fd and deletes
    // it.
    if (!source) {
        DescriptorSource::callback(state, nullptr, 0, ZIP_SOURCE_FREE);
        zip_error_fini(&sourceError);
        return openZip(path, ZIP_RDONLY, error);
    }
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &sourceError);
    zip_error_fini(&sourceError);
    if (!archive) {
        // An archive behind a stub, or none: openZip knows what to do and what to say.
        zip_source_free(source);
        return openZip(path, ZIP_RDONLY, error);
    }
    error = ZIP_ER_OK;
    return ZipHandle(archive);
}

// On success zip_close has written and freed the archive, so the handle gives it up; on failure
// the archive stays open in the handle and error gets libzip's text.
bool commit(ZipHandle &archive, QString &error)
{
    if (zip_close(archive.get()) == 0) {
        archive.release();
        return true;
    }
    error = QString::fromUtf8(zip_strerror(archive.get()));
    return false;
}

// Whether a stored name is selected by a spec: "*" and "*.*" take every name, names without a dot
// included; masks match case-insensitively; a spec ending in "/" takes that folder and all below
// it; anything else must equal the name, case included.
bool matchesSpec(const QString &name, const QString &spec)
{
    if (spec == QLatin1String("*.*") || spec == QLatin1String("*"))
        return true;
    if (spec.contains(QLatin1Char('*')) || spec.contains(QLatin1Char('?'))) {
        // "*" also crosses folders, as masks over full stored names always have.
        QString pattern;
        for (QChar c : spec) {
            if (c == QLatin1Char('*'))
                pattern += QStringLiteral(".*");
            else if (c == QLatin1Char('?'))
                pattern += QLatin1Char('.');
            else
                pattern += QRegularExpression::escape(QString(c));
        }
        const QRegularExpression mask(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
        return mask.match(name).hasMatch();
    }
    if (spec.endsWith(QLatin1Char('/')))
        return name.startsWith(spec);
    return name == spec;
}

// The message libzip gives for a bare error code, as when an open fails before any archive exists
// to ask.
QString libzipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace ZipModules
