/*
 * Drives listing, testing and extraction of one RAR archive by following the file records gathered
 * by RarHeaderReader. readHeader steps m_current, and processFile hands that record to one of two
 * decoders. One is libarchive, read through static callbacks over the volume files in order and
 * moved by advanceDataTo to the same file index. The other is an unar stream set in place by
 * positionUnar. Both hand each block to the optional OutputFile and to the caller's data
 * callbacks; a refusal sets m_stopped, which turns a later libarchive error into ERAR_UNKNOWN.
 * When the user supplies a missing volume, both decoders are dropped so they start again over the
 * longer volume list.
 */
#include "modules/unrar/RarArchive.h"

#include "modules/unrar/LibArchive.h"
#include "modules/unrar/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace UnRarModule {

namespace {

// Size of each read from a volume and of the zero block used to fill gaps.
constexpr size_t BlockSize = 256 * 1024;
constexpr qsizetype MaxUnarIndexes = 50000;

// A stored name that stays below the folder it is extracted to: relative, no "..", no empty
// component in the middle.
bool isSafeRelativeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    // Examples: "a/b/" passes, because only the last part may be empty; "a//b", "/x" and "a/../b"
    // fail.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String(".."))
            return false;
        if (parts[i].isEmpty() && i != parts.size() - 1)
            return false;
    }
    return true;
}

// libarchive's functions once a reader exists: openData made the reader only after they loaded.
const LibArchive &lib()
{
    return *LibArchive::get();
}

void copyName(char *out, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // Truncated to RarNameSize - 1 bytes and always zero-terminated.
    const size_t length = qMin<size_t>(size_t(utf8.size()), RarNameSize - 1);
    std::memcpy(out, utf8.constData(), length);
    out[length] = '\0';
}

} // namespace

// One volume as libarchive sees it, passed as the callbacks' client data; owner lets the static
// callbacks reach this archive.
struct RarArchive::Volume
{
    RarArchive *owner = nullptr;
    QByteArray path;
    int fd = -1;
    // Left uninitialised: only the pages a read fills are touched (a small volume fills few).
    std::unique_ptr<char[]> buffer;
};

void RarArchive::ReaderFree::operator()(archive *reader) const
{
    lib().readFree(reader);
}

RarArchive::RarArchive() = default;

RarArchive::~RarArchive()
{
    m_reader.reset(); // closes the volumes through closeVolume
    // Descriptors that libarchive's close did not reach are closed here.
    for (auto &volume : m_dataVolumes)
        if (volume->fd >= 0)
            ::close(volume->fd);
}

unsigned RarArchive::archiveFlags() const
{
    unsigned flags = m_headers.archiveFlags();
    // The comment and encrypted-header bits are added from the parsed headers to the stored
    // archive flags.
    if (!m_headers.comment().isEmpty())
        flags |= ROADF_COMMENT;
    if (m_headers.encryptedHeaders())
        flags |= ROADF_ENCHEADERS;
    return flags;
}

int RarArchive::open(const QString &path, unsigned openMode)
{
    m_openMode = openMode;
    if (!QFileInfo(path).isFile())
        return ERAR_EOPEN;
    if (!m_headers.open(path))
        return ERAR_BAD_ARCHIVE;
    // Encrypted headers hide the file records; libarchive cannot decrypt them either.
    if (m_headers.encryptedHeaders())
        return ERAR_UNKNOWN_FORMAT;
    // Following volumes are read while a file with the expected name exists. A missing one ends
    // the loop without error and is asked for later, by readHeader or processFile.
    while (m_headers.wantsNextVolume()) {
        const QString next = m_headers.nextVolumeName();
        if (!QFileInfo(next).isFile() || !m_headers.appendVolume(next))
            break;
    }
    return ERAR_SUCCESS;
}

int RarArchive::readHeader(RARHeaderDataEx &header)
{
    std::memset(&header, 0, sizeof header);
    // When no record is left and the set goes on, the missing volume is asked for and the call
    // repeats. Otherwise the end is ERAR_BAD_DATA if the header reading found damage.
    if (m_current + 1 >= m_headers.files().size()) {
        if (m_headers.wantsNextVolume()) {
            // The set goes on in a volume that is missing.
            if (askForMissingVolume() != ERAR_SUCCESS)
                return ERAR_EOPEN;
            // Repeats with the volumes just appended. If they added no record and the set still
            // goes on, the next volume is asked for in turn.
            return readHeader(header);
        }
        if (m_current + 1 >= m_headers.files().size())
            return m_headers.damaged() ? ERAR_BAD_DATA : ERAR_END_ARCHIVE;
    }
    ++m_current;
    // A new header lets processFile handle this file once.
    m_processed = false;
    const RarFileRecord &record = m_headers.files()[m_current];
    // ArcName is the volume the file starts in.
    copyName(header.ArcName, m_headers.volumes().value(record.volume));
    copyName(header.FileName, record.FileName);
    encodeUnRarNumbers(record, header);
    return ERAR_SUCCESS;
}

bool RarArchive::volumeCallback(QByteArray &name, int mode)
{
    // The name is copied into a RarNameSize buffer, which the callbacks may overwrite with another
    // path.
    char buffer[RarNameSize];
    const size_t length = qMin<size_t>(size_t(name.size()), RarNameSize - 1);
    std::memcpy(buffer, name.constData(), length);
    buffer[length] = '\0';
    // The newer callback stops the operation with a negative answer.
    if (callback && callback(UCM_CHANGEVOLUME, userData, intptr_t(buffer), mode) < 0)
        return false;
    // The older procedure answers 0 to stop.
    if (changeVolProc && changeVolProc(buffer, mode) == 0)
        return false;
    // Terminated again in case a callback filled the buffer to its end.
    buffer[RarNameSize - 1] = '\0';
    name = QByteArray(buffer);
    return true;
}

bool RarArchive::dataCallback(const void *block, size_t size)
{
    // Both callbacks see the same block; either one can stop the operation.
    if (callback && callback(UCM_PROCESSDATA, userData, intptr_t(block), intptr_t(size)) < 0)
        return false;
    if (processDataProc &&
        processDataProc(static_cast<unsigned char *>(const_cast<void *>(block)), int(size)) == 0)
        return false;
    return true;
}

int RarArchive::askForMissingVolume()
{
    const QString wanted = m_headers.nextVolumeName();
    QByteArray name = QFile::encodeName(wanted);
    // Asked once: an unchanged, empty or missing answer ends the operation.
    if (!volumeCallback(name, RAR_VOL_ASK))
        return ERAR_EOPEN;
    const QString given = QFile::decodeName(name);
    if (given.isEmpty() || given == wanted || !QFileInfo(given).isFile() ||
        !m_headers.appendVolume(given))
        return ERAR_EOPEN;
    // The volumes after it are looked for beside the one given, then under the names the set
    // had before (a single volume copied under another name).
    const bool newNumbering = m_headers.isRar5() || (m_headers.archiveFlags() & ROADF_NEWNUMBERING);
    // expected follows the numbering of the name that was asked for. For example, asked
    // "a.part2.rar" and given "b.rar", the next volume is tried as "b.r00" and then as
    // "a.part3.rar".
    QString expected = wanted;
    while (m_headers.wantsNextVolume()) {
        expected = nextVolumeName(expected, newNumbering);
        QString next = m_headers.nextVolumeName();
        if (!QFileInfo(next).isFile())
            next = expected;
        if (!QFileInfo(next).isFile() || !m_headers.appendVolume(next))
            break;
    }
    // libarchive and unar are fed the longer list from the start.
    m_unar.stop();
    m_reader.reset();
    m_dataVolumes.clear();
    m_dataIndex = -1;
    return ERAR_SUCCESS;
}

int RarArchive::processFile(int operation, const QString &destPath, const QString &destName)
{
    // Only the file from the last readHeader is handled, and only once.
    if (m_current < 0 || m_current >= m_headers.files().size() || m_processed)
        return ERAR_UNKNOWN;
    m_processed = true;
    // Skipping, and any call on an archive opened for listing, succeed without touching the data.
    if (operation == RAR_SKIP || m_openMode == RAR_OM_LIST)
        return ERAR_SUCCESS;
    if (operation != RAR_TEST && operation != RAR_EXTRACT)
        return ERAR_UNKNOWN;

    // A file that goes on into an unread volume needs that volume now. addRecord clears the split
    // flag once the last part is read, so a flag still set after asking means a volume is still
    // missing.
    if (m_headers.files()[m_current].Flags & RHDF_SPLITAFTER) {
        if (askForMissingVolume() != ERAR_SUCCESS)
            return ERAR_EOPEN;
        if (m_headers.files()[m_current].Flags & RHDF_SPLITAFTER)
            return ERAR_EOPEN;
    }
    const RarFileRecord record = m_headers.files()[m_current];
    // libarchive has no RAR decryption: encrypted files cannot be tested or extracted.
    if (record.encrypted)
        return ERAR_UNKNOWN_FORMAT;

    QString target;
    if (operation == RAR_EXTRACT) {
        // destName names the output itself and is used as given. Otherwise the stored name must
        // pass isSafeRelativeName and is put under destPath ("." when empty); e.g. "/out" and
        // "d/f.txt" give "/out/d/f.txt".
        if (!destName.isEmpty()) {
            target = destName;
        } else {
            if (!isSafeRelativeName(record.FileName))
                return ERAR_ECREATE;
            target = (destPath.isEmpty() ? QStringLiteral(".") : destPath) + QLatin1Char('/') +
                     record.FileName;
        }
        // A trailing slash is dropped, so a directory entry's name works as a plain path for
        // mkpath and QFileInfo.
        if (target.endsWith(QLatin1Char('/')))
            target.chop(1);
    }
    // Directories have no data: they are created when extracting and otherwise just succeed.
    if (record.directory) {
        if (operation == RAR_EXTRACT && !QDir().mkpath(target))
            return ERAR_ECREATE;
        return ERAR_SUCCESS;
    }
    // An empty target, as when testing, makes either decoder decode without writing.
    return usesUnar() ? decodeWithUnar(record, target) : writeEntry(record, target);
}

int RarArchive::openData()
{
    // libarchive could not be loaded: the data cannot be decoded here.
    if (!LibArchive::get())
        return ERAR_UNKNOWN_FORMAT;
    // A new reader over every known volume, each with its own Volume as callback data; open1 opens
    // the first volume through openVolume.
    m_reader.reset(lib().readNew());
    if (!m_reader)
        return ERAR_NO_MEMORY;
    archive *reader = m_reader.get();
    lib().supportFormatRar(reader);
    lib().supportFormatRar5(reader);
    lib().setOpenCallback(reader, &RarArchive::openVolume);
    lib().setReadCallback(reader, &RarArchive::readVolume);
    lib().setSkipCallback(reader, &RarArchive::skipVolume);
    lib().setCloseCallback(reader, &RarArchive::closeVolume);
    lib().setSwitchCallback(reader, &RarArchive::switchVolume);
    m_dataVolumes.clear();
    for (const QString &path : m_headers.volumes()) {
        auto volume = std::make_unique<Volume>();
        volume->owner = this;
        volume->path = QFile::encodeName(path);
        lib().appendCallbackData(reader, volume.get());
        m_dataVolumes.push_back(std::move(volume));
    }
    m_dataIndex = -1;
    if (lib().open1(reader) != ARCHIVE_OK) {
        const int result = resultOfError();
        m_reader.reset();
        // Failing at the start is reported as a bad archive rather than bad data.
        return result == ERAR_BAD_DATA ? ERAR_BAD_ARCHIVE : result;
    }
    return ERAR_SUCCESS;
}

int RarArchive::advanceDataTo(int index)
{
    // libarchive reads only forward, so a reader that is missing or already past the wanted index
    // is rebuilt from the start.
    if (!m_reader || m_dataIndex > index) {
        if (const int result = openData(); result != ERAR_SUCCESS)
            return result;
    }
    while (m_dataIndex < index) {
        const int status = lib().nextHeader(m_reader.get(), &m_entry);
        // The headers listed more files than libarchive found.
        if (status == ARCHIVE_EOF)
            return ERAR_BAD_ARCHIVE;
        // Warnings still count as a header read.
        if (status < ARCHIVE_WARN) {
            const int result = resultOfError();
            m_reader.reset(); // libarchive cannot go on after a fatal error
            m_dataIndex = -1;
            return result;
        }
        ++m_dataIndex;
    }
    return ERAR_SUCCESS;
}

int RarArchive::resultOfError() const
{
    // A stop asked for by a callback is reported as ERAR_UNKNOWN, whatever libarchive's message
    // says.
    if (m_stopped)
        return ERAR_UNKNOWN;
    const char *raw = m_reader ? lib().errorString(m_reader.get()) : nullptr;
    const QString text = raw ? QString::fromUtf8(raw) : QString();
    // libarchive gives only text, so the result depends on words in its message. Encryption and
    // unsupported features become ERAR_UNKNOWN_FORMAT. Data that ends early is a missing volume
    // while the set goes on, and a bad archive otherwise. Anything else is bad data.
    for (const char *word : {"encrypt", "passphrase", "password", "unavailable", "not supported",
                             "unsupported", "Unsupported"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return ERAR_UNKNOWN_FORMAT;
    }
    if (text.contains(QLatin1String("truncated"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("premature"), Qt::CaseInsensitive))
        return m_headers.wantsNextVolume() ? ERAR_EOPEN : ERAR_BAD_ARCHIVE;
    return ERAR_BAD_DATA;
}

int RarArchive::writeEntry(const RarFileRecord &record, const QString &target)
{
    if (const int result = advanceDataTo(m_current); result != ERAR_SUCCESS)
        return result;
    // advanceDataTo leaves libarchive on this file's header.
    archive *reader = m_reader.get();
    // The size check applies only to regular entries whose size libarchive knows.
    if (lib().entrySizeIsSet(m_entry) && lib().entrySize(m_entry) != record.UnpSize &&
        lib().entryFiletype(m_entry) == AE_IFREG)
        return ERAR_BAD_ARCHIVE; // the headers and libarchive are out of step
    if (lib().entryFiletype(m_entry) == AE_IFLNK) {
        const char *raw = lib().entrySymlinkUtf8(m_entry);
        // Testing a link writes nothing and succeeds.
        return target.isEmpty() ? ERAR_SUCCESS
                                : writeLink(target, raw ? QString::fromUtf8(raw) : QString());
    }

    std::unique_ptr<OutputFile> output;
    if (!target.isEmpty()) {
        output = std::make_unique<OutputFile>(target);
        if (const int result = output->open(); result != ERAR_SUCCESS)
            return result;
    }
    // The blocks are taken where libarchive holds them (stored data straight from the volume's
    // read buffer) rather than copied into a buffer of our own first.
    int result = ERAR_SUCCESS;
    // written is the output offset reached so far, checked against each block's offset.
    la_int64_t written = 0;
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = lib().dataBlock(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        // A block that starts before what was already written cannot be put in order, so it is
        // treated like a decode error. The reader is dropped, and the next file reopens it.
        if (status < ARCHIVE_OK || offset < written) {
            result = resultOfError();
            // libarchive decodes RAR 2.9 and later compression only.
            if (result == ERAR_BAD_DATA && record.UnpVer < 29 && record.Method != 0x30)
                result = ERAR_UNKNOWN_FORMAT;
            m_reader.reset();
            m_dataIndex = -1;
            break;
        }
        // A gap between blocks is a run of zero bytes.
        result = writeZeros(output.get(), offset - written);
        if (result == ERAR_SUCCESS)
            result = writeBlock(output.get(), static_cast<const char *>(block), size);
        if (result != ERAR_SUCCESS)
            break;
        written = offset + la_int64_t(size);
    }
    // Cleared here so that a stop in this file does not affect how errors in the next one are
    // read.
    m_stopped = false;
    if (result == ERAR_SUCCESS && output)
        result = output->commit(record.FileTime, record.HostOS, record.FileAttr);
    return result;
}

int RarArchive::writeBlock(OutputFile *output, const char *data, size_t size)
{
    if (size == 0)
        return ERAR_SUCCESS;
    if (output && !output->write(data, size))
        return ERAR_EWRITE;
    // The callbacks see the data also when testing without an output.
    if (!dataCallback(data, size)) {
        m_stopped = true;
        return ERAR_UNKNOWN;
    }
    return ERAR_SUCCESS;
}

int RarArchive::writeZeros(OutputFile *output, la_int64_t count)
{
    if (count <= 0)
        return ERAR_SUCCESS; // the usual case: blocks follow each other without a gap
    // One shared block of BlockSize zeros; a longer gap is written in pieces, e.g. 600 KiB as 256
    // + 256 + 88 KiB.
    static const std::vector<char> zeros(BlockSize, '\0');
    while (count > 0) {
        const size_t size = size_t(qMin<la_int64_t>(count, la_int64_t(zeros.size())));
        if (const int result = writeBlock(output, zeros.data(), size); result != ERAR_SUCCESS)
            return result;
        count -= la_int64_t(size);
    }
    return ERAR_SUCCESS;
}

int RarArchive::writeLink(const QString &target, const QString &link)
{
    // Only links that stay beside the entries they point at are made; others are left out.
    if (!isSafeRelativeName(link))
        return ERAR_SUCCESS;
    QDir().mkpath(QFileInfo(target).path());
    const QByteArray path = QFile::encodeName(target);
    struct stat st;
    // Whatever stands at the target is unlinked first, since symlink does not replace an existing
    // name.
    if (::lstat(path.constData(), &st) == 0)
        ::unlink(path.constData());
    return ::symlink(QFile::encodeName(link).constData(), path.constData()) == 0 ? ERAR_SUCCESS
                                                                                 : ERAR_ECREATE;
}

bool RarArchive::usesUnar()
{
    if (m_decoder != Decoder::Undecided)
        return m_decoder == Decoder::Unar;
    // Settled on the first call and kept; libarchive is the default.
    m_decoder = Decoder::Libarchive;
    // KESTRA_RAR_DECODER=unar or =libarchive chooses one decoder for every RAR 4 archive; it lets
    // the tests run each decoder over the same archives.
    const QByteArray chosen = qgetenv("KESTRA_RAR_DECODER");
    // RAR 5, a forced libarchive choice, or no unar program all keep libarchive.
    if (m_headers.isRar5() || chosen == "libarchive" || UnarStream::programPath().isEmpty())
        return false;
    // A forced unar choice, or any record with data libarchive cannot decode, sends the whole
    // archive to unar.
    bool needed = chosen == "unar";
    for (const RarFileRecord &record : m_headers.files()) {
        if (record.directory || record.encrypted)
            continue;
        // libarchive 3.6 decodes neither a solid file after the first nor compression before 2.9.
        needed |= (record.Flags & RHDF_SOLID) || (record.UnpVer < 29 && record.Method != 0x30);
    }
    if (needed)
        m_decoder = Decoder::Unar;
    return needed;
}

bool RarArchive::notifyVolumesUpTo(int volume)
{
    // Announces each volume after the last one announced, up to volume, once each. Volume 0 is
    // never announced here, since m_notifiedVolume starts at 0.
    while (m_notifiedVolume < volume && m_notifiedVolume + 1 < m_headers.volumes().size()) {
        ++m_notifiedVolume;
        QByteArray name = QFile::encodeName(m_headers.volumes()[m_notifiedVolume]);
        if (!volumeCallback(name, RAR_VOL_NOTIFY))
            return false;
    }
    return true;
}

int RarArchive::positionUnar()
{
    const QList<RarFileRecord> &files = m_headers.files();
    // Files skipped since the last one read are read past (a solid stream is decoded anyway);
    // one that fails its check ends the stream, and unar starts again at the current file.
    while (m_unar.nextIndex() >= 0 && m_unar.nextIndex() < m_current) {
        const RarFileRecord &skipped = files[m_unar.nextIndex()];
        quint32 crc = 0;
        const auto outcome =
            m_unar.readFile(skipped.UnpSize, crc, [](const char *, size_t) { return true; });
        if (outcome != UnarStream::Outcome::Complete || crc != skipped.FileCRC)
            m_unar.stop();
    }
    if (m_unar.nextIndex() == m_current)
        return ERAR_SUCCESS;
    // At most MaxUnarIndexes files per start keeps unar's command line within the system's
    // limit; the stream starts again after them.
    QList<int> indexes;
    // Only files with data are listed; directories and encrypted files are left out.
    for (int i = m_current; i < files.size() && indexes.size() < MaxUnarIndexes; ++i)
        if (!files[i].directory && !files[i].encrypted)
            indexes << i;
    // Only the stored flag is used here; usesUnar already keeps RAR 5 archives off this path.
    const bool newNumbering = m_headers.archiveFlags() & ROADF_NEWNUMBERING;
    return m_unar.start(m_headers.volumes(), newNumbering, indexes) ? ERAR_SUCCESS
                                                                    : ERAR_UNKNOWN_FORMAT;
}

int RarArchive::decodeWithUnar(const RarFileRecord &record, const QString &target)
{
    if (!notifyVolumesUpTo(record.volume))
        return ERAR_UNKNOWN;
    if (const int result = positionUnar(); result != ERAR_SUCCESS)
        return result;
    // A Unix link's data is the path it points at.
    const bool link = record.HostOS == RarHostUnix && (record.FileAttr & 0170000) == 0120000;
    std::unique_ptr<OutputFile> output;
    if (!target.isEmpty() && !link) {
        output = std::make_unique<OutputFile>(target);
        if (const int result = output->open(); result != ERAR_SUCCESS)
            return result;
    }
    QByteArray linkText;
    bool writeFailed = false;
    // The sink collects a link's text, writes the output and passes the data on to the callbacks;
    // returning false ends unar's read.
    const auto sink = [&](const char *data, size_t size) {
        if (link)
            linkText.append(data, qsizetype(size));
        if (output && !output->write(data, size)) {
            writeFailed = true;
            return false;
        }
        return dataCallback(data, size);
    };
    quint32 crc = 0;
    const auto outcome = m_unar.readFile(record.UnpSize, crc, sink);
    // A write failure takes precedence over the outcome it brought about.
    if (writeFailed)
        return ERAR_EWRITE;
    if (outcome == UnarStream::Outcome::Stopped)
        return ERAR_UNKNOWN;
    // A failed decode or a CRC mismatch ends the stream, so the next file starts unar again.
    if (outcome == UnarStream::Outcome::Failed || crc != record.FileCRC) {
        m_unar.stop();
        return ERAR_BAD_DATA;
    }
    // The volumes a split file spans are announced once its data is read.
    if (!notifyVolumesUpTo(record.lastVolume))
        return ERAR_UNKNOWN;
    if (link)
        return target.isEmpty() ? ERAR_SUCCESS : writeLink(target, QString::fromUtf8(linkText));
    return output ? output->commit(record.FileTime, record.HostOS, record.FileAttr) : ERAR_SUCCESS;
}

// Reads up to BlockSize bytes into the volume's buffer, which is made on first use. A return of 0
// at the end of the volume, or -1 on error, is passed to libarchive as it is.
la_ssize_t RarArchive::readVolume(archive *, void *clientData, const void **buffer)
{
    auto *volume = static_cast<Volume *>(clientData);
    if (volume->fd < 0)
        return -1;
    if (!volume->buffer)
        volume->buffer.reset(new char[BlockSize]);
    const ssize_t got = ::read(volume->fd, volume->buffer.get(), BlockSize);
    *buffer = volume->buffer.get();
    return got;
}

la_int64_t RarArchive::skipVolume(archive *, void *clientData, la_int64_t request)
{
    auto *volume = static_cast<Volume *>(clientData);
    // Finding the end moves the file offset, so the final seek sets it to the target.
    const off_t here = ::lseek(volume->fd, 0, SEEK_CUR);
    const off_t end = ::lseek(volume->fd, 0, SEEK_END);
    if (here < 0 || end < 0)
        return 0;
    // The skip stops at the end of the file, and the bytes actually skipped are returned; 0 when
    // the offset cannot be found.
    const off_t to = qMin<off_t>(end, here + off_t(request));
    ::lseek(volume->fd, to, SEEK_SET);
    return la_int64_t(to - here);
}

int RarArchive::openVolume(archive *reader, void *clientData)
{
    auto *volume = static_cast<Volume *>(clientData);
    // A volume that is already open is used as it is.
    if (volume->fd >= 0)
        return ARCHIVE_OK;
    volume->fd = ::open(volume->path.constData(), O_RDONLY | O_CLOEXEC);
    if (volume->fd < 0) {
        lib().setError(reader, errno, "Cannot open %s", volume->path.constData());
        return ARCHIVE_FATAL;
    }
    return ARCHIVE_OK;
}

int RarArchive::closeVolume(archive *, void *clientData)
{
    auto *volume = static_cast<Volume *>(clientData);
    if (volume && volume->fd >= 0) {
        ::close(volume->fd);
        volume->fd = -1;
    }
    return ARCHIVE_OK;
}

int RarArchive::switchVolume(archive *reader, void *from, void *to)
{
    // The volume being left is closed before the next one is announced and opened; a null target
    // ends the sequence.
    closeVolume(reader, from);
    auto *next = static_cast<Volume *>(to);
    if (!next)
        return ARCHIVE_OK;
    QByteArray name = next->path;
    // A refusal sets m_stopped, so resultOfError reports ERAR_UNKNOWN.
    if (!next->owner->volumeCallback(name, RAR_VOL_NOTIFY)) {
        next->owner->m_stopped = true;
        lib().setError(reader, ECANCELED, "Stopped at a volume change");
        return ARCHIVE_FATAL;
    }
    return openVolume(reader, to);
}

} // namespace UnRarModule
