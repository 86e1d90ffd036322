#include "adapters/zip_rar/InProcessTar.h"

#include "modules/abi/ModuleSupport.h"
#include "modules/common/ZipArchiveFile.h"
#include "platform/files/SafeReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace InProcess {

namespace {

struct ReadFree
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteFree
{
    void operator()(archive *a) const { archive_write_free(a); }
};
struct EntryFree
{
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};
using ReadArchive = std::unique_ptr<archive, ReadFree>;
using WriteArchive = std::unique_ptr<archive, WriteFree>;

constexpr size_t BlockSize = 1 << 16;
// An item is written under its name with this added, and renamed when it is complete.
const QString PartialSuffix = QStringLiteral(".kestra-part");

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString errorOf(archive *a, const char *fallback)
{
    const char *text = archive_error_string(a);
    return QString::fromUtf8(text ? text : fallback);
}

ReadArchive openReader(const QString &path, QString &error)
{
    ReadArchive reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_format_cpio(reader.get()); // the payload of an RPM
    archive_read_support_format_raw(reader.get());  // a lone compressed file (.gz, .Z)
    if (archive_read_open_filename(reader.get(), encoded(path).constData(), 1 << 16) !=
        ARCHIVE_OK) {
        error = errorOf(reader.get(), "cannot be opened");
        return {};
    }
    return reader;
}

// The archive opened for reading; null after reporting why not.
ReadArchive openOrReport(const QString &path, ProcessType type, Events &events)
{
    QString error;
    ReadArchive reader = openReader(path, error);
    if (!reader)
        events.itemFailed(path, type, FailReadError, error);
    return reader;
}

QString fileNameOf(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                 : folder + QLatin1Char('/');
}

// The caller's path check, as an optional (nothing when the name would land outside).
std::optional<QString> safeTarget(Events &events, const QString &base, const QString &name)
{
    const QString target = events.safeTarget(base, name);
    return target.isEmpty() ? std::nullopt : std::optional<QString>(target);
}

bool isRaw(archive *a)
{
    return archive_format(a) == ARCHIVE_FORMAT_RAW;
}

// The name an item is listed and chosen by: as stored, without a leading "./", folders ending
// in "/"; a lone compressed file is named after the archive without its extension.
QString itemName(archive *a, archive_entry *entry, const QString &archivePath)
{
    if (isRaw(a))
        return QFileInfo(archivePath).completeBaseName();
    const char *utf8 = archive_entry_pathname_utf8(entry);
    QString name = utf8 ? QString::fromUtf8(utf8)
                        : QFile::decodeName(QByteArray(archive_entry_pathname(entry)));
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    if (archive_entry_filetype(entry) == AE_IFDIR && !name.isEmpty() &&
        !name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    return name;
}

bool matchesAny(const QString &name, const QStringList &specs)
{
    for (const QString &spec : specs) {
        if (ZipModules::matchesSpec(name, spec))
            return true;
    }
    return false;
}

enum class Blocks { All, Damaged, Stopped };

// Hands each data block of the current item to take(data, size, offset), which answers false to
// stop there.
template <class Take> Blocks eachBlock(archive *a, Take take)
{
    const void *block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return Blocks::All;
        if (r < ARCHIVE_WARN)
            return Blocks::Damaged;
        if (!take(static_cast<const char *>(block), size, offset))
            return Blocks::Stopped;
    }
}

// Reads the next header; 1 an item, 0 the end, -1 a damaged archive (reported). Plain bytes
// that no filter unpacks are no archive at all.
int nextItem(archive *a, archive_entry *&entry, const QString &archivePath, ProcessType type,
             Events &events)
{
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF)
        return 0;
    if (r < ARCHIVE_WARN) {
        events.itemFailed(archivePath, type, FailDamaged,
                          QStringLiteral("the archive is damaged: ") +
                              errorOf(a, "unreadable header"));
        return -1;
    }
    if (isRaw(a) && archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE) {
        events.itemFailed(archivePath, type, FailReadError, QStringLiteral("not an archive"));
        return -1;
    }
    return 1;
}

// The text of the link at path as stored (not resolved).
QByteArray linkText(const QByteArray &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray() : QByteArray(buffer, length);
}

mode_t currentUmask()
{
    return mode_t(SafeReplace::currentUmask());
}

void setTime(const QString &path, time_t when, bool link)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, encoded(path).constData(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

// libarchive's gzip reader does not check a member's CRC-32 and length: damage in stored
// (uncompressed) blocks would pass. A test inflates the file once more with zlib, which checks
// them. Empty when the stream is sound, else why not.
QString gzipDamage(const QString &path, Events &events)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return QStringLiteral("cannot be inflated");
    const std::unique_ptr<z_stream, int (*)(z_stream *)> end(&stream, inflateEnd);
    std::vector<unsigned char> input(BlockSize);
    std::vector<unsigned char> output(4 * BlockSize);
    int result = Z_OK;
    bool member = true; // inside a member; false after its end
    for (;;) {
        if (stream.avail_in == 0) {
            const qint64 got = file.read(reinterpret_cast<char *>(input.data()), BlockSize);
            if (got < 0)
                return file.errorString();
            if (got == 0)
                break;
            stream.next_in = input.data();
            stream.avail_in = uInt(got);
        }
        if (!member) {
            // Another member may follow; anything else after the last one is ignored.
            if (stream.next_in[0] != 0x1f)
                break;
            inflateReset(&stream);
            member = true;
        }
        stream.next_out = output.data();
        stream.avail_out = uInt(output.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            member = false;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            return QString::fromLatin1(stream.msg ? stream.msg : "damaged compressed data");
        if (events.aborted())
            return {};
    }
    return member ? QStringLiteral("unexpected end of the compressed data") : QString();
}

// Writes the data of the current item into path (through a partial file renamed at the end).
// Empty when it worked, else why not; damaged is set when the archive's data was at fault.
QString writeItem(archive *a, archive_entry *entry, const QString &name, const QString &path,
                  Events &events, bool &damaged, bool &stopped)
{
    const QString partial = path + PartialSuffix;
    QFile::remove(partial);
    const int fd = ::open(encoded(partial).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create ") + path + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(errno));
    QString problem;
    // Holes of a sparse item come as offsets.
    const Blocks read = eachBlock(a, [&](const char *bytes, size_t size, la_int64_t offset) {
        const qint64 blockSize = qint64(size);
        while (size > 0) {
            const ssize_t put = ::pwrite(fd, bytes, size, offset);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                problem = QString::fromStdString(
                    SafeReplace::errorText(put < 0 ? errno : ENOSPC, encoded(path).toStdString()));
                return false;
            }
            bytes += put;
            size -= size_t(put);
            offset += put;
        }
        stopped = events.itemProgress(name, blockSize);
        return !stopped;
    });
    if (read == Blocks::Damaged) {
        damaged = true;
        problem = errorOf(a, "read error");
    }
    // A sparse item may end in a hole.
    const la_int64_t wanted = archive_entry_size(entry);
    if (problem.isEmpty() && !stopped && ::lseek(fd, 0, SEEK_END) < wanted &&
        ::ftruncate(fd, off_t(wanted)) != 0)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    // No set-uid, set-gid or sticky bit comes out of an archive; the umask applies.
    ::fchmod(fd, archive_entry_perm(entry) & 0777 & ~currentUmask());
    if (::close(fd) != 0 && problem.isEmpty())
        problem = QString::fromLocal8Bit(std::strerror(errno));
    if (problem.isEmpty() && !stopped) {
        QFile::remove(path);
        if (::rename(encoded(partial).constData(), encoded(path).constData()) != 0)
            problem = QStringLiteral("cannot create ") + path;
    }
    if (!problem.isEmpty() || stopped)
        QFile::remove(partial);
    return problem;
}

// A new archive written beside the old one: the old one's items are copied (but those the
// caller leaves out), new ones are added, and the result is renamed over the old archive. Until
// then the old archive is untouched, and a failure removes what was written.
class Rewrite
{
public:
    Rewrite(const QString &archive, ProcessType type, Events &events)
        : m_archive(archive), m_type(type), m_events(events)
    {
    }

    ~Rewrite()
    {
        m_out.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temporary.empty())
            ::unlink(m_temporary.c_str());
    }

    // Opens the old archive (when there is one) and the new file, gzip at level (-1: the
    // library's default); false after a report.
    bool open(int level)
    {
        QString error;
        const bool exists = QFileInfo::exists(m_archive);
        if (exists) {
            m_in = openReader(m_archive, error);
            if (!m_in) {
                fail(FailReadError, error);
                return false;
            }
            // The first header tells the format and the compression to write again.
            const int r = nextItem(m_in.get(), m_pending, m_archive, m_type, m_events);
            if (r < 0)
                return false;
            if (r > 0 && isRaw(m_in.get())) {
                fail(FailGeneral, QStringLiteral("a lone compressed file cannot hold items"));
                return false;
            }
            m_hasPending = r > 0;
        }
        m_out.reset(archive_write_new());
        archive *out = m_out.get();
        int filter = ARCHIVE_FILTER_NONE;
        if (exists && m_hasPending) {
            if (archive_write_set_format(out, archive_format(m_in.get())) != ARCHIVE_OK)
                archive_write_set_format_pax_restricted(out);
            filter = archive_filter_code(m_in.get(), 0);
        } else {
            archive_write_set_format_pax_restricted(out);
            const QString extension = QFileInfo(m_archive).suffix().toUpper();
            if (extension == QLatin1String("RPM")) {
                fail(FailGeneral, QStringLiteral("an RPM package cannot be written"));
                return false;
            }
            if (extension == QLatin1String("TGZ") || extension == QLatin1String("GZ"))
                filter = ARCHIVE_FILTER_GZIP;
            else if (extension == QLatin1String("Z") || extension == QLatin1String("TAZ"))
                filter = ARCHIVE_FILTER_COMPRESS;
        }
        if (filter != ARCHIVE_FILTER_NONE && archive_write_add_filter(out, filter) != ARCHIVE_OK) {
            fail(FailCannotCreate, QStringLiteral("this compression cannot be written"));
            return false;
        }
        if (filter == ARCHIVE_FILTER_GZIP && level >= 0)
            archive_write_set_filter_option(out, "gzip", "compression-level",
                                            QByteArray::number(qBound(0, level, 9)).constData());
        m_real = SafeReplace::realTarget(encoded(m_archive).toStdString());
        m_fd = SafeReplace::createTemporary(m_real, m_temporary);
        if (m_fd < 0) {
            m_temporary.clear();
            fail(FailCannotCreate, QString::fromStdString(SafeReplace::errorText(errno, m_real)));
            return false;
        }
        if (archive_write_open_fd(out, m_fd) != ARCHIVE_OK) {
            fail(FailCannotCreate, errorOf(out, "cannot be written"));
            return false;
        }
        return true;
    }

    // Copies the old archive's items but those for which leaveOut answers true; false after a
    // report (or a stop).
    template <class LeaveOut> bool copyExisting(LeaveOut leaveOut)
    {
        if (!m_in)
            return true;
        archive *in = m_in.get();
        int r = m_hasPending ? 1 : 0;
        while (r > 0) {
            if (m_events.aborted())
                return false;
            if (!leaveOut(itemName(in, m_pending, m_archive)) && !copyItem(in, m_pending))
                return false;
            r = nextItem(in, m_pending, m_archive, m_type, m_events);
        }
        return r == 0;
    }

    // Adds one file from disk under stored; false after a report (or a stop).
    bool addFile(const AddItem &item)
    {
        const QByteArray source = encoded(item.source);
        struct stat st;
        if (::lstat(source.constData(), &st) != 0) {
            m_events.itemFailed(item.source, m_type, FailReadError, QStringLiteral("not found"));
            return true; // nothing written for it; the others go on
        }
        if (m_events.itemProgress(item.stored, 0))
            return false;
        std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_copy_stat(entry.get(), &st);
        archive_entry_set_pathname_utf8(entry.get(), item.stored.toUtf8().constData());
        archive_entry_set_uname(entry.get(), "");
        archive_entry_set_gname(entry.get(), "");
        int fd = -1;
        if (S_ISREG(st.st_mode)) {
            fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                m_events.itemFailed(item.source, m_type, FailReadError,
                                    QString::fromLocal8Bit(std::strerror(errno)));
                return true;
            }
        } else if (S_ISLNK(st.st_mode)) {
            archive_entry_set_symlink(entry.get(), linkText(source).constData());
        } else if (!S_ISDIR(st.st_mode)) {
            m_events.itemFailed(item.source, m_type, FailReadError,
                                QStringLiteral("devices, pipes and sockets are not added"));
            return true;
        }
        struct Close
        {
            int fd;
            ~Close()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } closer{fd};
        if (archive_write_header(m_out.get(), entry.get()) < ARCHIVE_WARN) {
            fail(FailCannotCreate, errorOf(m_out.get(), "cannot be written"));
            return false;
        }
        if (fd < 0)
            return true;
        std::vector<char> buffer(BlockSize);
        qint64 left = qint64(st.st_size);
        while (left > 0) {
            const ssize_t got = ::read(fd, buffer.data(), size_t(qMin<qint64>(left, BlockSize)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // The header promised st_size bytes: a short file cannot be written whole.
                m_events.itemFailed(item.source, m_type, FailReadError,
                                    got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                                            : QStringLiteral("it shrank while it was read"));
                return false;
            }
            if (archive_write_data(m_out.get(), buffer.data(), size_t(got)) < 0) {
                fail(FailCannotCreate, errorOf(m_out.get(), "cannot be written"));
                return false;
            }
            left -= got;
            if (m_events.itemProgress(item.stored, got))
                return false;
        }
        m_added.append(item.stored);
        return true;
    }

    // Closes the new archive and renames it over the old one; false after a report.
    bool commit()
    {
        if (archive_write_close(m_out.get()) != ARCHIVE_OK) {
            const int error = archive_errno(m_out.get());
            fail(FailCannotCreate,
                 error == ENOSPC ? QString::fromStdString(SafeReplace::errorText(ENOSPC, m_real))
                                 : errorOf(m_out.get(), "cannot be written"));
            return false;
        }
        m_out.reset();
        ::close(m_fd); // commit syncs through its own descriptor
        m_fd = -1;
        if (!SafeReplace::commit(m_temporary, m_real)) {
            m_temporary.clear(); // commit removed it
            fail(FailCannotCreate, QString::fromStdString(SafeReplace::errorText(errno, m_real)));
            return false;
        }
        m_temporary.clear();
        return true;
    }

    const QStringList &added() const { return m_added; }

private:
    bool copyItem(archive *in, archive_entry *entry)
    {
        archive *out = m_out.get();
        if (archive_write_header(out, entry) < ARCHIVE_WARN) {
            fail(FailCannotCreate, errorOf(out, "cannot be written"));
            return false;
        }
        // Holes of a sparse item are written out as zeros: the copy holds the same bytes.
        static const std::vector<char> zeros(BlockSize, 0);
        la_int64_t written = 0;
        const Blocks read = eachBlock(in, [&](const char *block, size_t size, la_int64_t offset) {
            while (written < offset) {
                const size_t gap = size_t(qMin<la_int64_t>(offset - written, BlockSize));
                if (archive_write_data(out, zeros.data(), gap) < 0)
                    return false;
                written += la_int64_t(gap);
            }
            written += la_int64_t(size);
            return size == 0 || archive_write_data(out, block, size) >= 0;
        });
        if (read == Blocks::Damaged)
            fail(FailDamaged,
                 QStringLiteral("the archive is damaged: ") + errorOf(in, "read error"));
        else if (read == Blocks::Stopped)
            fail(FailCannotCreate, errorOf(out, "cannot be written"));
        return read == Blocks::All;
    }

    void fail(FailureCode code, const QString &why)
    {
        m_events.itemFailed(m_archive, m_type, code, why);
    }

    QString m_archive;
    ProcessType m_type;
    Events &m_events;
    ReadArchive m_in;
    WriteArchive m_out;
    archive_entry *m_pending = nullptr; // the header read and not yet copied
    bool m_hasPending = false;
    std::string m_real;
    std::string m_temporary;
    int m_fd = -1;
    QStringList m_added;
};

} // namespace

bool TarEngineFile::list(QList<Item> &items, QString &comment, Events &events)
{
    items.clear();
    comment.clear();
    const ReadArchive reader = openOrReport(m_archive, ProcessType::Test, events);
    if (!reader)
        return false;
    ::archive *a = reader.get();
    archive_entry *entry = nullptr;
    int r;
    while ((r = nextItem(a, entry, m_archive, ProcessType::Test, events)) > 0) {
        Item item;
        item.name = itemName(a, entry, m_archive);
        if (item.name.isEmpty())
            continue; // "./": the archive's own top
        if (isRaw(a)) {
            // A lone compressed file tells its size only when it has been read.
            eachBlock(a, [&](const char *, size_t size, la_int64_t offset) {
                item.size = qint64(offset) + qint64(size);
                return true;
            });
        } else {
            item.size = qint64(archive_entry_size(entry));
        }
        item.packedSize = item.size;
        if (archive_entry_mtime_is_set(entry))
            ModuleSupport::toDosTime(archive_entry_mtime(entry), item.dosDate, item.dosTime);
        items.append(item);
    }
    return r == 0;
}

bool TarEngineFile::extract(const QStringList &names, const ExtractSettings &settings,
                            Events &events)
{
    if (names.isEmpty())
        return true;
    const ReadArchive reader = openOrReport(m_archive, ProcessType::Extract, events);
    if (!reader)
        return false;
    ::archive *a = reader.get();
    const QString base = withSlash(settings.baseDirectory);
    QDir().mkpath(base);
    // Folder times are set last: writing into a folder changes its time.
    std::vector<std::pair<QString, time_t>> folderTimes;
    const auto failed = [&](const QString &name, FailureCode code, const QString &why) {
        events.itemFailed(name, ProcessType::Extract, code, why);
    };
    archive_entry *entry = nullptr;
    int r = 0;
    bool stopped = false;
    while (!stopped && (r = nextItem(a, entry, m_archive, ProcessType::Extract, events)) > 0) {
        const QString name = itemName(a, entry, m_archive);
        if (name.isEmpty() || !matchesAny(name, names))
            continue;
        const mode_t type = isRaw(a) ? AE_IFREG : archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            if (!settings.restorePath)
                continue;
            const auto folder = safeTarget(events, base, name);
            if (!folder) {
                failed(name, FailGeneral, QStringLiteral("unsafe name, not extracted"));
                continue;
            }
            if (!QDir().mkpath(*folder)) {
                failed(name, FailCannotCreate, QStringLiteral("cannot create ") + *folder);
                continue;
            }
            folderTimes.emplace_back(*folder, archive_entry_mtime(entry));
            events.itemProcessed(name, ProcessType::Extract);
            continue;
        }
        if (events.itemProgress(name, 0)) {
            stopped = true;
            break;
        }
        const QString relative = settings.restorePath ? name : fileNameOf(name);
        const auto target = safeTarget(events, base, relative);
        if (!target) {
            failed(name, FailGeneral, QStringLiteral("unsafe name, not extracted"));
            continue;
        }
        const QFileInfo existing(*target);
        if ((existing.exists() || existing.isSymLink()) && !events.confirmOverwrite(*target))
            continue; // kept at the user's word
        QDir().mkpath(QFileInfo(*target).path());

        if (type == AE_IFLNK) {
            const char *link = archive_entry_symlink(entry);
            if (!link || !*link ||
                !ModuleSupport::safeLinkTarget(relative.toStdString(), std::string(link))) {
                failed(name, FailGeneral,
                       QStringLiteral("link pointing out of the folder, not extracted"));
                continue;
            }
            QFile::remove(*target);
            if (::symlink(link, encoded(*target).constData()) != 0) {
                failed(name, FailCannotCreate, QStringLiteral("cannot create the link"));
                continue;
            }
            setTime(*target, archive_entry_mtime(entry), true);
            events.itemProcessed(name, ProcessType::Extract);
            continue;
        }
        if (const char *hard = archive_entry_hardlink(entry);
            hard && archive_entry_size(entry) == 0) {
            // A second name of a file extracted before: a copy of it.
            QString first = QString::fromUtf8(hard);
            while (first.startsWith(QLatin1String("./")))
                first.remove(0, 2);
            const auto source =
                safeTarget(events, base, settings.restorePath ? first : fileNameOf(first));
            QFile::remove(*target);
            if (!source || !QFileInfo(*source).isFile() || QFileInfo(*source).isSymLink() ||
                !QFile::copy(*source, *target)) {
                failed(name, FailCannotCreate,
                       QStringLiteral("the file it links to (%1) was not extracted").arg(first));
                continue;
            }
            events.itemProcessed(name, ProcessType::Extract);
            continue;
        }
        if (type != AE_IFREG) {
            failed(name, FailGeneral, QStringLiteral("devices, pipes and sockets are not made"));
            continue;
        }
        bool damaged = false;
        const QString problem = writeItem(a, entry, name, *target, events, damaged, stopped);
        if (stopped)
            break;
        if (!problem.isEmpty()) {
            failed(name, damaged ? FailDamaged : FailCannotCreate, problem);
            if (damaged)
                break; // a stream cannot be read past damaged data
            continue;
        }
        if (archive_entry_mtime_is_set(entry))
            setTime(*target, archive_entry_mtime(entry), false);
        events.itemProcessed(name, ProcessType::Extract);
    }
    for (auto it = folderTimes.rbegin(); it != folderTimes.rend(); ++it)
        setTime(it->first, it->second, false);
    return !stopped && r >= 0;
}

bool TarEngineFile::test(const QStringList &masks, const QString &, Events &events)
{
    const ReadArchive reader = openOrReport(m_archive, ProcessType::Test, events);
    if (!reader)
        return false;
    ::archive *a = reader.get();
    // A damaged stream fails the whole archive: none of its items is called sound.
    if (archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP) {
        if (const QString damage = gzipDamage(m_archive, events); !damage.isEmpty()) {
            events.itemFailed(m_archive, ProcessType::Test, FailDamaged, damage);
            return false;
        }
    }
    archive_entry *entry = nullptr;
    int r;
    while ((r = nextItem(a, entry, m_archive, ProcessType::Test, events)) > 0) {
        const QString name = itemName(a, entry, m_archive);
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || !matchesAny(name, masks))
            continue;
        if (events.itemProgress(name, 0))
            return false;
        const Blocks read = eachBlock(a, [&](const char *, size_t size, la_int64_t) {
            return !events.itemProgress(name, qint64(size));
        });
        if (read == Blocks::Stopped)
            return false;
        if (read == Blocks::Damaged) {
            events.itemFailed(name, ProcessType::Test, FailDamaged, errorOf(a, "read error"));
            return false; // a stream cannot be read past damaged data
        }
        events.itemProcessed(name, ProcessType::Test);
    }
    return r == 0;
}

bool TarEngineFile::add(const QList<AddItem> &items, const AddSettings &settings, Events &events)
{
    if (!settings.password.isEmpty()) {
        // Plain data is never written when encryption was asked for.
        events.itemFailed(m_archive, ProcessType::Add, FailGeneral,
                          QStringLiteral("a TAR archive cannot be encrypted; nothing was added"));
        return false;
    }
    // One item per stored name: the last file given for a name is the one kept.
    QList<AddItem> wanted;
    QSet<QString> names;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!names.contains(it->stored)) {
            names.insert(it->stored);
            wanted.prepend(*it);
        }
    }
    if (wanted.isEmpty())
        return true;
    Rewrite rewrite(m_archive, ProcessType::Add, events);
    if (!rewrite.open(settings.level) ||
        !rewrite.copyExisting([&](const QString &name) { return names.contains(name); }))
        return false;
    for (const AddItem &item : std::as_const(wanted)) {
        if (!rewrite.addFile(item))
            return false;
    }
    if (rewrite.added().isEmpty())
        return false; // nothing could be read: the archive stays as it was
    if (!rewrite.commit())
        return false;
    for (const QString &name : rewrite.added())
        events.itemProcessed(name, ProcessType::Add);
    return true;
}

bool TarEngineFile::remove(const QStringList &names, Events &events)
{
    if (names.isEmpty())
        return true;
    if (!QFileInfo::exists(m_archive)) {
        events.itemFailed(m_archive, ProcessType::Delete, FailReadError,
                          QStringLiteral("the archive does not exist"));
        return false;
    }
    QStringList removed;
    Rewrite rewrite(m_archive, ProcessType::Delete, events);
    if (!rewrite.open(-1) || !rewrite.copyExisting([&](const QString &name) {
            if (!matchesAny(name, names))
                return false;
            removed.append(name);
            return true;
        }))
        return false;
    if (removed.isEmpty())
        return true; // nothing named is there: the archive stays as it was
    if (!rewrite.commit())
        return false;
    for (const QString &name : std::as_const(removed))
        events.itemProcessed(name, ProcessType::Delete);
    return true;
}

bool TarEngineFile::setComment(const QString &, Events &events)
{
    events.itemFailed(m_archive, ProcessType::Add, FailGeneral,
                      QStringLiteral("a TAR archive has no comment"));
    return false;
}

} // namespace InProcess
