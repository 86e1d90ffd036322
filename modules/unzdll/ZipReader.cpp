#include "modules/unzdll/ZipReader.h"

#include "modules/common/ZipArchiveFile.h"
#include "modules/common/ZipCentralDirectory.h"
#include "modules/unzdll/ArchiveFallback.h"
#include "modules/unzdll/EntryData.h"
#include "modules/unzdll/EntryWorkers.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ZipModules {

using namespace ZipEngine;

namespace {

constexpr qint64 BlockSize = 1 << 18;
constexpr int MaxPasswordTries = 3;

// Converts to MS-DOS local date and time words. localtime_r reads the zone file again on every
// call here, so the offset is looked up once per hour of time (zones change on whole hours).
class DosTimeConverter
{
public:
    void convert(time_t when, quint16 &dosDate, quint16 &dosTime)
    {
        const time_t hour = when / 3600;
        if (hour != m_hour) {
            tm local{};
            if (!localtime_r(&when, &local)) {
                dosDate = dosTime = 0;
                return;
            }
            m_hour = hour;
            m_offset = local.tm_gmtoff;
        }
        const time_t shifted = when + m_offset;
        tm t{};
        if (!gmtime_r(&shifted, &t) || t.tm_year < 80 || t.tm_year > 207) {
            dosDate = dosTime = 0;
            return;
        }
        dosDate = quint16(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
        dosTime = quint16((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    }

    // Stored MS-DOS fields as libzip gives them back through its time_t: a valid local date and
    // time unchanged, anything else (month 13, 30 February) through the C library's
    // normalisation, as libzip does it.
    void normalize(quint16 storedDate, quint16 storedTime, quint16 &dosDate, quint16 &dosTime)
    {
        const int year = 1980 + (storedDate >> 9), month = (storedDate >> 5) & 15,
                  day = storedDate & 31;
        const int hour = storedTime >> 11, minute = (storedTime >> 5) & 63,
                  second = (storedTime & 31) * 2;
        static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        if (month >= 1 && month <= 12 && day >= 1 &&
            day <= monthDays[month - 1] + (month == 2 && leap ? 1 : 0) && hour < 24 &&
            minute < 60 && second < 60) {
            dosDate = storedDate;
            dosTime = storedTime;
            return;
        }
        tm t{};
        t.tm_isdst = -1;
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        const time_t when = mktime(&t);
        if (when != 0)
            convert(when, dosDate, dosTime);
        else
            dosDate = dosTime = 0;
    }

private:
    time_t m_hour = -1;
    long m_offset = 0;
};

// AES entries of vendor version 2 (AE-2) store no CRC (the field is 0); libzip 1.7 checks it
// anyway and fails them. libzip keeps the AES extra field to itself, so the stored CRC tells.
bool isAe2(zip_t *archive, zip_uint64_t index)
{
    zip_stat_t st;
    if (zip_stat_index(archive, index, 0, &st) != 0)
        return false;
    const bool aes =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192 ||
         st.encryption_method == ZIP_EM_AES_256);
    return aes && (st.valid & ZIP_STAT_CRC) && st.crc == 0 && st.size > 0;
}

bool isTraditionallyEncrypted(zip_t *archive, zip_uint64_t index)
{
    zip_stat_t st;
    return zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
           st.encryption_method == ZIP_EM_TRAD_PKWARE;
}

// Forgets what a failed attempt wrote, so that a retry starts on an empty output.
bool rewind(QIODevice *out)
{
    if (auto *file = qobject_cast<QFileDevice *>(out))
        return file->seek(0) && file->resize(0);
    if (auto *buffer = qobject_cast<QBuffer *>(out)) {
        buffer->buffer().clear();
        return buffer->seek(0);
    }
    return out->seek(0);
}

bool isSymlink(zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool insideFolder(const QString &path, const QString &folder)
{
    const QString base = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(path);
    return clean == base || clean.startsWith(base + QLatin1Char('/'));
}

// An entry is written under its name with this added, and renamed when it is complete.
const QString PartialSuffix = QStringLiteral(".kestra-part");

// The text of the link at path as stored (not resolved).
QString linkText(const QString &path)
{
    char buffer[4096];
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// Where a link at linkPath holding destination leads, following the links already on disk one
// step at a time (so "s -> ." then "s/s/t -> ../../x" is seen for what it is); empty when it
// cannot be told: a loop, or ".." after a name that does not exist yet, whose meaning a later
// entry could change.
QString linkLeadsTo(const QString &linkPath, const QString &destination, int depth = 0)
{
    if (depth > 40 || destination.isEmpty())
        return {};
    QString current = destination.startsWith(QLatin1Char('/'))
                          ? QStringLiteral("/")
                          : QFileInfo(QFileInfo(linkPath).absolutePath()).canonicalFilePath();
    if (current.isEmpty())
        return {};
    bool missing = false;
    for (const QString &part : destination.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (missing)
                return {};
            current = QFileInfo(current).path();
            continue;
        }
        const QString next =
            (current == QLatin1String("/") ? QString() : current) + QLatin1Char('/') + part;
        const QFileInfo step(next);
        if (!missing && step.isSymLink()) {
            current = linkLeadsTo(next, linkText(next), depth + 1);
            if (current.isEmpty())
                return {};
            missing = !QFileInfo::exists(current);
        } else {
            current = next;
            missing = missing || !step.exists();
        }
    }
    return QDir::cleanPath(current);
}

class Extraction
{
public:
    Extraction(zip_t *archive, ExtractRequest &request, Events &events)
        : m_archive(archive), m_request(request), m_events(events)
    {
    }

    // Reads entry index into out (null when testing); false after a message when it failed.
    // Without a libzip handle (an archive only libarchive reads) the entry is found by name.
    bool readEntry(zip_uint64_t index, const QString &name, bool encrypted, QIODevice *out)
    {
        QSet<QString> tried;
        QString password = m_request.password;
        for (;;) {
            QString error;
            // Without a password there is nothing to try (libzip refuses an empty one).
            const Outcome outcome =
                encrypted && password.isEmpty() ? Outcome::WrongPassword
                : !m_archive || (encrypted && isAe2(m_archive, index))
                    ? readThroughLibarchive(name, password, out, error)
                    : readThroughLibzip(index, name, encrypted, password, out, error);
            if (outcome == Outcome::Ok) {
                if (encrypted)
                    m_request.password = password;
                return true;
            }
            if (outcome == Outcome::Cancelled)
                return false; // the caller reports the stop once for the whole operation
            if (outcome == Outcome::WriteFailed) {
                // The entry is sound; the file it goes to could not be written (a full disk).
                m_events.message(CodeWriteFailed, error);
                return false;
            }
            if (outcome == Outcome::Failed) {
                m_events.message(CodeNotExtracted, name + QStringLiteral(": ") + error);
                return false;
            }
            // The password did not fit: ask for another, but never the same one twice and
            // never without end.
            tried.insert(password);
            QString next;
            int repeat = 0;
            m_events.passwordError(name, next, repeat);
            if (next.isEmpty() || tried.contains(next) || tried.size() >= MaxPasswordTries) {
                m_events.message(CodeWrongPassword, name);
                return false;
            }
            password = next;
            if (out && !rewind(out)) {
                m_events.message(CodeWriteFailed, out->errorString());
                return false;
            }
        }
    }

private:
    Outcome readThroughLibzip(zip_uint64_t index, const QString &name, bool encrypted,
                              const QString &password, QIODevice *out, QString &error)
    {
        if (!encrypted) {
            const Outcome outcome = readPlainEntry(
                m_archive, index, m_buffer,
                [&](const char *block, qint64 length) {
                    return deliver(block, length, name, out, error);
                },
                error);
            // Shrink, reduce and implode (the methods of the first ZIP programs) are read by 7zz.
            if (outcome == Outcome::Unsupported)
                return QStandardPaths::findExecutable("7zz").isEmpty()
                           ? Outcome::Failed
                           : readThrough7zz(name, password, out, error);
            return outcome;
        }

        const QByteArray secret = password.toUtf8();
        ZipFileHandle file(zip_fopen_index_encrypted(m_archive, index, 0, secret.constData()));
        if (!file) {
            const int code = zip_error_code_zip(zip_get_error(m_archive));
            zip_error_clear(m_archive);
            if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
                return Outcome::WrongPassword;
            if (code == ZIP_ER_COMPNOTSUPP && !QStandardPaths::findExecutable("7zz").isEmpty())
                return readThrough7zz(name, password, out, error);
            error = libzipErrorText(code);
            return Outcome::Failed;
        }
        m_buffer.resize(BlockSize);
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), m_buffer.data(), m_buffer.size());
            if (got == 0)
                return Outcome::Ok;
            if (got < 0) {
                const int code = zip_error_code_zip(zip_file_get_error(file.get()));
                error = libzipErrorText(code);
                // Traditional encryption checks one byte of the key before the data, so one
                // wrong password in 256 gets this far and fails here as damaged data would. It
                // is taken for a wrong password: another is asked for, and "Wrong password"
                // reported when none fits. AES checks two bytes and the data's own code.
                const bool dataError =
                    code == ZIP_ER_CRC || code == ZIP_ER_COMPRESSED_DATA || code == ZIP_ER_ZLIB;
                if (dataError && isTraditionallyEncrypted(m_archive, index))
                    return Outcome::WrongPassword;
                if (code == ZIP_ER_CRC)
                    error += QStringLiteral(" (damaged data or wrong password)");
                return Outcome::Failed;
            }
            if (const auto stop = deliver(m_buffer.data(), got, name, out, error))
                return *stop;
        }
    }

    // One entry through "7zz e -so", its name taken literally; a password goes on standard
    // input, never on the command line.
    Outcome readThrough7zz(const QString &name, const QString &password, QIODevice *out,
                           QString &error)
    {
        QProcess process;
        QStringList arguments = {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-spd"),
                                 QStringLiteral("-sccUTF-8")};
        if (password.isEmpty())
            arguments.append(QStringLiteral("-p"));
        arguments += {QStringLiteral("--"), m_request.archive, name};
        process.start(QStandardPaths::findExecutable("7zz"), arguments);
        if (!process.waitForStarted(10000)) {
            error = QStringLiteral("7zz could not be started");
            return Outcome::Failed;
        }
        if (!password.isEmpty())
            process.write(password.toUtf8() + '\n');
        process.closeWriteChannel();
        while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
            if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning &&
                process.bytesAvailable() == 0)
                break;
            const QByteArray block = process.readAllStandardOutput();
            if (const auto stop = deliver(block.constData(), block.size(), name, out, error)) {
                process.kill();
                process.waitForFinished();
                return *stop;
            }
        }
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            const QByteArray messages = process.readAllStandardError();
            error = messages.contains("Wrong password") ? QStringLiteral("Wrong password")
                                                        : QStringLiteral("7zz could not read it");
            return Outcome::Failed;
        }
        return Outcome::Ok;
    }

    // Writes one block of an entry and reports it; an outcome when the entry must end here.
    std::optional<Outcome> deliver(const char *block, qint64 length, const QString &name,
                                   QIODevice *out, QString &error)
    {
        errno = 0;
        if (out && out->write(block, length) != length) {
            // A short write (a full disk) leaves Qt's error unset; the system's says why.
            const int reason = errno;
            const auto *file = qobject_cast<QFileDevice *>(out);
            QString written = file ? file->fileName() : name;
            if (written.endsWith(PartialSuffix))
                written.chop(PartialSuffix.size()); // the file it becomes
            error = written + QStringLiteral(": ") +
                    (out->errorString() != QLatin1String("Unknown error") || reason == 0
                         ? out->errorString()
                         : QString::fromLocal8Bit(std::strerror(reason)));
            return Outcome::WriteFailed;
        }
        m_events.progress(ProgressBlock, name, length);
        if (m_events.cancelled())
            return Outcome::Cancelled;
        return std::nullopt;
    }

    Outcome readThroughLibarchive(const QString &name, const QString &password, QIODevice *out,
                                  QString &error)
    {
        const FallbackResult result = readEntryWithLibarchive(
            m_request.archive, name, password, out,
            [&](qint64 size) {
                m_events.progress(ProgressBlock, name, size);
                return !m_events.cancelled();
            },
            error);
        if (result == FallbackResult::Ok)
            return Outcome::Ok;
        if (m_events.cancelled())
            return Outcome::Cancelled;
        return result == FallbackResult::WrongPassword ? Outcome::WrongPassword : Outcome::Failed;
    }

    zip_t *m_archive;
    std::vector<char> m_buffer;
    ExtractRequest &m_request;
    Events &m_events;
};

} // namespace

namespace {

// One entry as the extraction loop sees it, from libzip or from libarchive.
struct Item
{
    zip_uint64_t index = 0;
    QString name;
    qint64 size = 0;
    bool hasTime = false;
    qint64 mtime = 0;
    int unixMode = -1; // permission bits a Unix zip stored, -1 when none
    bool encrypted = false;
    bool plain = false; // unencrypted, in a method libzip reads: a worker thread can take it
    bool isLink = false;
    bool linkKnown = false; // libarchive gives the link's target with the entry
    QString linkTarget;
};

std::vector<Item> itemsOf(zip_t *za)
{
    std::vector<Item> items;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    items.reserve(size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
            continue;
        Item item;
        item.index = zip_uint64_t(i);
        item.name = QString::fromUtf8(st.name);
        item.size = qint64(st.size);
        item.hasTime = st.valid & ZIP_STAT_MTIME;
        item.mtime = qint64(st.mtime);
        // The extended-timestamp field (0x5455) holds the time in UTC, to the second; the
        // MS-DOS time beside it is local and two-second grained.
        zip_uint16_t length = 0;
        const zip_uint8_t *field = zip_file_extra_field_get_by_id(
            za, zip_uint64_t(i), 0x5455, 0, &length, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
        if (field && length >= 5 && (field[0] & 1)) {
            item.mtime = qint64(quint32(field[1]) | quint32(field[2]) << 8 |
                                quint32(field[3]) << 16 | quint32(field[4]) << 24);
            item.hasTime = true;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
            item.unixMode = int((attributes >> 16) & 0777);
        item.encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        item.plain =
            !item.encrypted && (!(st.valid & ZIP_STAT_COMP_METHOD) ||
                                zip_compression_method_supported(zip_int32_t(st.comp_method), 0));
        item.isLink = isSymlink(za, zip_uint64_t(i));
        items.push_back(item);
    }
    return items;
}

std::vector<Item> itemsOf(const QList<FallbackEntry> &entries)
{
    std::vector<Item> items;
    for (const FallbackEntry &e : entries) {
        Item item;
        item.name = e.name;
        item.size = e.size;
        item.hasTime = true;
        item.mtime = e.mtime;
        item.encrypted = e.encrypted;
        item.isLink = e.isLink;
        item.linkKnown = true;
        item.linkTarget = e.linkTarget;
        items.push_back(item);
    }
    return items;
}

} // namespace

bool ZipReader::list(const QString &archivePath, EntrySink &entries, QString &comment,
                     Events &events)
{
    comment.clear();
    if (!QFileInfo::exists(archivePath)) {
        events.message(CodeArchiveNotFound, archivePath);
        return false;
    }
    DosTimeConverter dosTime;
    // The plain case: the central directory read record by record. A first walk checks it all,
    // so that the second hands over every entry or the archive goes to libzip untouched.
    CentralDirectory directory;
    if (directory.open(archivePath) && directory.walk(nullptr)) {
        comment = QString::fromUtf8(directory.comment());
        EntryRecord record;
        const bool whole = directory.walk([&](const CentralRecord &central) {
            record.name = QString::fromUtf8(central.name, central.nameLength);
            record.size = qint64(central.size);
            record.packedSize = qint64(central.packedSize);
            record.crc = central.crc;
            record.encrypted = central.flags & 1;
            if (central.hasUnixTime)
                dosTime.convert(time_t(central.unixTime), record.dosDate, record.dosTime);
            else
                dosTime.normalize(central.dosDate, central.dosTime, record.dosDate, record.dosTime);
            entries.entry(record);
        });
        if (!whole) // changed since the first walk
            events.message(CodeCantList,
                           archivePath + QStringLiteral(": ") + libzipErrorText(ZIP_ER_INCONS));
        return whole;
    }

    int error = 0;
    ZipHandle archive = openZip(archivePath, ZIP_RDONLY, error);
    if (!archive) {
        // libarchive reads some archives libzip refuses; it gives no CRC or packed size.
        QList<FallbackEntry> fallback;
        QString fallbackError;
        if (!listWithLibarchive(archivePath, fallback, fallbackError)) {
            events.message(CodeCantList,
                           archivePath + QStringLiteral(": ") + libzipErrorText(error));
            return false;
        }
        for (const FallbackEntry &e : fallback) {
            EntryRecord record;
            record.name = e.name;
            record.size = e.size;
            record.packedSize = e.size;
            record.encrypted = e.encrypted;
            dosTime.convert(time_t(e.mtime), record.dosDate, record.dosTime);
            entries.entry(record);
        }
        return true;
    }
    int commentLength = 0;
    if (const char *text = zip_get_archive_comment(archive.get(), &commentLength, ZIP_FL_ENC_GUESS))
        comment = QString::fromUtf8(text, commentLength);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0)
            continue;
        EntryRecord record;
        record.name = QString::fromUtf8(st.name);
        record.size = qint64(st.size);
        record.packedSize = qint64(st.comp_size);
        record.crc = st.crc;
        record.encrypted =
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        time_t modified = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        // The extended-timestamp field, when there is one, holds the exact time (UTC).
        zip_uint16_t length = 0;
        const zip_uint8_t *field = zip_file_extra_field_get_by_id(
            archive.get(), zip_uint64_t(i), 0x5455, 0, &length, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
        if (field && length >= 5 && (field[0] & 1))
            modified = time_t(quint32(field[1]) | quint32(field[2]) << 8 | quint32(field[3]) << 16 |
                              quint32(field[4]) << 24);
        if (modified != 0)
            dosTime.convert(modified, record.dosDate, record.dosTime);
        entries.entry(record);
    }
    return true;
}

namespace {

// Which entries worker threads read: those of at least minimum bytes (none when negative).
// Smaller entries are read on the calling thread: for a few kilobytes the hand-over costs more
// CPU time than the inflating (measured: a tree of 2,800 headers took 25% more CPU time on the
// workers). KESTRA_ZIP_PARALLEL sets it: a number of bytes (0: every entry), which also gives
// two workers on a single core, or "off".
struct ParallelSetting
{
    qint64 minimum = 64 * 1024;
    bool forced = false;
};

ParallelSetting parallelSetting()
{
    const QByteArray setting = qgetenv("KESTRA_ZIP_PARALLEL");
    if (setting == "off")
        return {-1, false};
    bool ok = false;
    const qint64 value = setting.toLongLong(&ok);
    if (ok && value >= 0)
        return {value, true};
    return {};
}

// A stored name as the path it makes below the target: a backslash taken as "/" (as the
// safe-path check takes it), empty parts and "." dropped.
QString normalName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(QLatin1Char('/'));
}

// Whether the entries can be written in any order with the same result: no links (a link
// changes where later names lead), and no two entries writing the same file or a file where
// another needs a folder.
bool orderIsFree(const std::vector<Item> &picked, bool dirNames)
{
    QSet<QString> files;
    QSet<QString> folders;
    for (const Item &item : picked) {
        if (item.isLink)
            return false;
        const bool isFolder = item.name.endsWith(QLatin1Char('/'));
        if (isFolder && !dirNames)
            continue;
        const QString path = normalName(dirNames ? item.name : QFileInfo(item.name).fileName());
        if (isFolder) {
            if (files.contains(path))
                return false;
            folders.insert(path);
            continue;
        }
        if (files.contains(path) || folders.contains(path))
            return false;
        files.insert(path);
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString folder = path.left(slash);
            if (files.contains(folder))
                return false;
            if (folders.contains(folder))
                break; // its parents are in already
            folders.insert(folder);
        }
    }
    return true;
}

// One extraction or test: the steps every entry goes through, on the calling thread, and the
// order-free variant that hands the data of entries to worker threads.
class ExtractionRun
{
public:
    ExtractionRun(zip_t *archive, ExtractRequest &request, Events &events,
                  const std::vector<Item> &picked)
        : m_request(request), m_events(events), m_picked(picked),
          m_extraction(archive, request, events)
    {
        for (const Item &item : picked)
            m_foldersStay = m_foldersStay && !item.isLink;
        const QString canonical = QFileInfo(request.baseDir).canonicalFilePath();
        m_canonicalBase = canonical.isEmpty() ? QDir::cleanPath(request.baseDir) : canonical;
        m_umask = ::umask(022);
        ::umask(m_umask);
    }

    // Every entry in order, each read, written and finished before the next.
    void runInOrder()
    {
        for (const Item &item : m_picked) {
            if (m_events.cancelled())
                break;
            const bool isFolder = item.name.endsWith(QLatin1Char('/'));
            m_events.progress(ProgressItem, item.name, item.size);
            if (m_request.test) {
                if (!isFolder && !item.isLink) {
                    if (!m_extraction.readEntry(item.index, item.name, item.encrypted, nullptr))
                        ++m_damaged;
                }
                continue;
            }
            if (isFolder) {
                makeFolder(item);
                continue;
            }
            QString target;
            if (!prepareTarget(item, target))
                continue;
            if (item.isLink)
                writeLink(item, target);
            else
                writeFile(item, target);
        }
    }

    // Targets, questions and folders first, in entry order; then the data of entries of at
    // least minimum bytes is read by threads workers while this thread reads the others in
    // their turn and reports and finishes every entry in order.
    void runWithWorkers(qint64 minimum, int threads)
    {
        std::vector<Step> steps;
        steps.reserve(m_picked.size());
        std::deque<EntryWorkers::Job> jobs;
        for (const Item &item : m_picked) {
            if (m_events.cancelled())
                break;
            const bool isFolder = item.name.endsWith(QLatin1Char('/'));
            Step step{&item, {}, nullptr};
            if (!m_request.test) {
                if (isFolder) {
                    makeFolder(item);
                    continue;
                }
                if (!prepareTarget(item, step.target))
                    continue;
            } else if (isFolder) {
                continue;
            }
            if (item.plain && item.size >= minimum) {
                EntryWorkers::Job &job = jobs.emplace_back();
                job.index = item.index;
                if (!m_request.test) {
                    job.target = step.target;
                    job.partial = QFile::encodeName(step.target + PartialSuffix);
                    job.mtime = item.hasTime ? item.mtime : -1;
                    job.mode = item.unixMode >= 0 ? int(mode_t(item.unixMode) & ~m_umask) : -1;
                }
                step.job = &job;
            }
            steps.push_back(std::move(step));
        }

        size_t finished = 0; // jobs whose file is in place or gone
        {
            EntryWorkers workers(m_request.archive, jobs, m_events.cancelled() ? 0 : threads);
            for (const Step &step : steps) {
                if (m_events.cancelled())
                    break;
                const Item &item = *step.item;
                m_events.progress(ProgressItem, item.name, item.size);
                if (!step.job) {
                    if (m_request.test) {
                        if (!m_extraction.readEntry(item.index, item.name, item.encrypted, nullptr))
                            ++m_damaged;
                    } else {
                        writeFile(item, step.target);
                    }
                    continue;
                }
                if (!follow(workers, *step.job, item))
                    break; // stopped
                ++finished;
                finishJob(*step.job, step, item);
            }
            workers.cancel();
        }
        // Files the workers completed after a stop were never reported: they go.
        for (size_t i = finished; i < jobs.size(); ++i) {
            if (!jobs[i].partial.isEmpty())
                ::unlink(jobs[i].partial.constData());
        }
    }

    // What is left once every entry had its turn: links checked again, folder times, the
    // summary and the end of the progress.
    void conclude()
    {
        for (const auto &[path, name] : m_links) {
            if (!QFileInfo(path).isSymLink())
                continue;
            const QString resolved = linkLeadsTo(path, linkText(path));
            if (resolved.isEmpty() || !insideFolder(resolved, m_canonicalBase)) {
                QFile::remove(path);
                m_events.message(CodeNotExtracted, name + QStringLiteral(": link pointing out of "
                                                                         "the folder, removed"));
                ++m_notExtracted;
            }
        }
        for (auto it = m_folderTimes.rbegin(); it != m_folderTimes.rend(); ++it) {
            const struct timespec times[2] = {{time_t(it->second), 0}, {time_t(it->second), 0}};
            ::utimensat(AT_FDCWD, QFile::encodeName(it->first).constData(), times, 0);
        }
        if (m_events.cancelled())
            m_events.message(CodeCancelled, m_request.test
                                                ? QStringLiteral("Test stopped by the user")
                                                : QStringLiteral("Extraction stopped by the user"));
        else if (m_request.test)
            m_events.message(CodeInfo, QStringLiteral("%1 entries tested, %2 damaged")
                                           .arg(m_picked.size())
                                           .arg(m_damaged));
        else if (m_notExtracted > 0)
            m_events.message(CodeNotExtracted, QStringLiteral("%1 of %2 entries were not extracted")
                                                   .arg(m_notExtracted)
                                                   .arg(m_picked.size()));
        m_events.progress(ProgressEnd, m_request.archive, 0);
    }

private:
    // One entry of an order-free run.
    struct Step
    {
        const Item *item;
        QString target;                   // empty when testing
        EntryWorkers::Job *job = nullptr; // null: read on this thread
    };

    void refuse(const Item &item, const QString &why)
    {
        m_events.message(CodeNotExtracted, item.name + QStringLiteral(": ") + why);
        ++m_notExtracted;
    }

    void makeFolder(const Item &item)
    {
        if (!m_request.dirNames)
            return;
        const QString folder = m_events.safeTarget(m_request.baseDir, item.name);
        if (folder.isEmpty()) {
            refuse(item, QStringLiteral("unsafe name, not extracted"));
            return;
        }
        makePath(folder);
        if (item.hasTime)
            m_folderTimes.emplace_back(folder, item.mtime);
    }

    void makePath(const QString &folder)
    {
        // Entries of one folder usually follow each other.
        if (folder == m_lastFolder)
            return;
        QDir().mkpath(folder);
        m_lastFolder = folder;
    }

    // The file item goes to, checked, asked about when it exists, and its folder made; false
    // (after a message) when the entry is not to be written.
    bool prepareTarget(const Item &item, QString &target)
    {
        const QString relative = m_request.dirNames ? item.name : QFileInfo(item.name).fileName();
        target = safeFileTarget(relative);
        if (target.isEmpty()) {
            refuse(item, QStringLiteral("unsafe name, not extracted"));
            return false;
        }
        struct stat st;
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0) {
            // A link in the way is judged by the full check (it may lead out).
            if (S_ISLNK(st.st_mode) && m_foldersStay) {
                target = m_events.safeTarget(m_request.baseDir, relative);
                if (target.isEmpty()) {
                    refuse(item, QStringLiteral("unsafe name, not extracted"));
                    return false;
                }
            }
            const bool isOlder = item.hasTime && qint64(st.st_mtime) < item.mtime;
            if (!m_request.overwrite &&
                !m_events.extractOverwrite(target, isOlder, int(item.index))) {
                m_events.message(CodeUserSkip, item.name);
                return false;
            }
        }
        makePath(QFileInfo(target).path());
        return true;
    }

    static QString folderOf(const QString &relative)
    {
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        return slash < 0 ? QString() : relative.left(slash);
    }

    // The file relative (a stored name) is written to, empty when it is refused. The full check
    // (events.safeTarget: no "..", no absolute name, no link on the way leading out) walks
    // every folder of the name on disk; without links among the entries the folders cannot
    // change meaning while the run makes them, so each folder is walked once and later names in
    // it only need their last part checked. With links, every name gets the full check.
    QString safeFileTarget(const QString &relative)
    {
        if (!m_foldersStay)
            return m_events.safeTarget(m_request.baseDir, relative);
        const QString folder = folderOf(relative);
        const QString name = relative.mid(folder.isEmpty() ? 0 : folder.size() + 1);
        const auto known = m_checkedFolders.constFind(folder);
        // A name with a backslash (a folder separator to the full check) or a dot name goes
        // through the full check.
        if (known != m_checkedFolders.cend() && !name.isEmpty() && name != QLatin1String(".") &&
            name != QLatin1String("..") && !name.contains(QLatin1Char('\\')))
            return *known + name;
        const QString target = m_events.safeTarget(m_request.baseDir, relative);
        if (!target.isEmpty() && !name.isEmpty() && !folder.contains(QLatin1Char('\\')) &&
            target.endsWith(QLatin1Char('/') + name))
            m_checkedFolders.insert(folder, target.left(target.size() - name.size()));
        return target;
    }

    void writeLink(const Item &item, const QString &target)
    {
        // A link is written only when what it points at stays inside the target folder.
        QString destination = item.linkTarget;
        if (!item.linkKnown) {
            QBuffer text;
            text.open(QIODevice::ReadWrite);
            if (!m_extraction.readEntry(item.index, item.name, item.encrypted, &text)) {
                ++m_notExtracted;
                return;
            }
            destination = QString::fromUtf8(text.data());
        }
        const QString resolved = linkLeadsTo(target, destination);
        if (destination.isEmpty() || destination.startsWith(QLatin1Char('/')) ||
            resolved.isEmpty() || !insideFolder(resolved, m_canonicalBase)) {
            refuse(item, QStringLiteral("link pointing out of the folder, not extracted"));
            return;
        }
        QFile::remove(target);
        if (!QFile::link(destination, target))
            refuse(item, QStringLiteral("cannot create the link"));
        else
            m_links.append({target, item.name});
    }

    // Reads item on this thread into its partial file and puts that in place.
    void writeFile(const Item &item, const QString &target)
    {
        // Written beside the target and renamed over it, so a failure leaves no half file.
        const QString partial = target + PartialSuffix;
        QFile out(partial);
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            refuse(item, QStringLiteral("cannot create ") + target);
            return;
        }
        if (!m_extraction.readEntry(item.index, item.name, item.encrypted, &out) || !out.flush()) {
            out.close();
            QFile::remove(partial);
            ++m_notExtracted;
            return;
        }
        if (item.hasTime) {
            const struct timespec times[2] = {{time_t(item.mtime), 0}, {time_t(item.mtime), 0}};
            ::futimens(out.handle(), times);
        }
        // A Unix zip's permission bits are kept (an executable stays executable, a private
        // file private), without set-uid, set-gid or sticky bits and within the umask.
        if (item.unixMode >= 0)
            ::fchmod(out.handle(), mode_t(item.unixMode) & ~m_umask);
        out.close();
        putInPlace(item, QFile::encodeName(partial), target);
    }

    void putInPlace(const Item &item, const QByteArray &partial, const QString &target)
    {
        const QByteArray name = QFile::encodeName(target);
        // A folder in the way is not replaced (rename refuses it); a file or link is.
        if (::rename(partial.constData(), name.constData()) != 0) {
            ::unlink(partial.constData());
            refuse(item, QStringLiteral("cannot create ") + target);
        }
    }

    // Relays the progress of job until it is finished; false when the user stopped.
    bool follow(EntryWorkers &workers, EntryWorkers::Job &job, const Item &item)
    {
        // A wait between progress reports short enough for a live progress bar and a prompt
        // stop.
        constexpr std::chrono::milliseconds Wait(40);
        qint64 reported = 0;
        for (;;) {
            const bool done = workers.waitFor(job, Wait);
            const qint64 now = job.done.load(std::memory_order_relaxed);
            if (now > reported) {
                m_events.progress(ProgressBlock, item.name, now - reported);
                reported = now;
            }
            if (m_events.cancelled()) {
                workers.cancel();
                return false;
            }
            if (done)
                return true;
        }
    }

    void finishJob(EntryWorkers::Job &job, const Step &step, const Item &item)
    {
        switch (job.outcome) {
        case Outcome::Ok:
            if (!m_request.test)
                putInPlace(item, job.partial, step.target);
            return;
        case Outcome::WriteFailed:
            m_events.message(CodeWriteFailed, job.error);
            ++m_notExtracted;
            return;
        case Outcome::Unsupported:
            // Not a method libzip reads after all: this thread tries its other ways.
            if (m_request.test) {
                if (!m_extraction.readEntry(item.index, item.name, item.encrypted, nullptr))
                    ++m_damaged;
            } else {
                writeFile(item, step.target);
            }
            return;
        default:
            m_events.message(CodeNotExtracted, item.name + QStringLiteral(": ") + job.error);
            if (m_request.test)
                ++m_damaged;
            else
                ++m_notExtracted;
            return;
        }
    }

    ExtractRequest &m_request;
    Events &m_events;
    const std::vector<Item> &m_picked;
    Extraction m_extraction;
    QString m_canonicalBase;
    mode_t m_umask = 022;
    QString m_lastFolder;
    // No link among the entries: a folder checked once stays what it was (safeFileTarget).
    bool m_foldersStay = true;
    QHash<QString, QString> m_checkedFolders; // folder of stored names -> its path, ending in "/"
    int m_damaged = 0;
    // Entries that were wanted and not written: each is reported, then their count.
    int m_notExtracted = 0;
    // Folder times are set last: writing into a folder changes its time.
    std::vector<std::pair<QString, qint64>> m_folderTimes;
    // Links are checked against what is on disk, followed step by step, and once more when
    // everything is written: a later entry may have changed where an earlier link leads.
    QList<QPair<QString, QString>> m_links; // written link, entry name
};

} // namespace

bool ZipReader::extract(ExtractRequest &request, Events &events)
{
    if (!QFileInfo::exists(request.archive)) {
        events.message(CodeArchiveNotFound, request.archive);
        return false;
    }
    int error = 0;
    ZipHandle archive = openZipForReading(request.archive, error);
    std::vector<Item> all;
    if (archive) {
        all = itemsOf(archive.get());
    } else {
        QList<FallbackEntry> fallback;
        QString fallbackError;
        if (!listWithLibarchive(request.archive, fallback, fallbackError)) {
            events.message(CodeCantList,
                           request.archive + QStringLiteral(": ") + libzipErrorText(error));
            return false;
        }
        all = itemsOf(fallback);
    }

    std::vector<Item> picked;
    qint64 total = 0;
    for (const Item &item : all) {
        for (const QString &spec : request.specs) {
            if (matchesSpec(item.name, spec)) {
                picked.push_back(item);
                total += item.size;
                break;
            }
        }
    }

    ExtractionRun run(archive.get(), request, events, picked);
    events.progress(ProgressStart, request.archive, total);
    // Worker threads read entries only from an archive libzip opened, and only when the order
    // of writing cannot change the result.
    const ParallelSetting parallel = parallelSetting();
    size_t candidates = 0;
    if (archive && parallel.minimum >= 0) {
        for (const Item &item : picked)
            candidates += item.plain && item.size >= parallel.minimum && !item.name.endsWith('/');
    }
    const int threads = workerThreadsFor(candidates, parallel.forced);
    if (threads > 0 && (request.test || orderIsFree(picked, request.dirNames)))
        run.runWithWorkers(parallel.minimum, threads);
    else
        run.runInOrder();
    run.conclude();
    return true;
}

} // namespace ZipModules
