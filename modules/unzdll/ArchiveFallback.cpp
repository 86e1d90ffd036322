/*
 * Reads ZIP archives with libarchive when libzip will not. openReader makes a reader for the
 * seekable ZIP format with an optional passphrase. listWithLibarchive walks every header into
 * FallbackEntry records, and readEntryWithLibarchive walks headers until a path matches, then
 * streams that entry's data in 64 KB blocks to an optional device and a progress callback. Each
 * call opens the archive afresh, so reading entries one by one costs a header walk each. Errors
 * come back as libarchive's own text, and the reader is freed by its unique_ptr on every return
 * path.
 */
#include "modules/unzdll/ArchiveFallback.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <memory>

namespace ZipModules {

namespace {

struct ArchiveFree
{
    // Lets unique_ptr free the reader on every return, including the one after a failed open.
    void operator()(archive *reader) const { archive_read_free(reader); }
};

QString errorOf(archive *reader)
{
    const char *text = archive_error_string(reader);
    // archive_error_string can answer null when no text was set; the fixed text keeps the caller's
    // message from being empty.
    return text ? QString::fromUtf8(text) : QStringLiteral("read error");
}

bool isPasswordError(const QString &text)
{
    // Only libarchive's wording tells a wrong password apart: any error text mentioning a
    // passphrase or password, in either case, counts as one.
    return text.contains(QLatin1String("passphrase"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

} // namespace

namespace {

std::unique_ptr<archive, ArchiveFree> openReader(const QString &archivePath,
                                                 const QString &password, QString &error)
{
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    // Only the seekable ZIP reader is enabled, which works from the central directory; any other
    // format fails at open.
    archive_read_support_format_zip_seekable(reader.get());
    // An empty password adds no passphrase, so an encrypted entry then fails when its data is
    // read.
    if (!password.isEmpty())
        archive_read_add_passphrase(reader.get(), password.toUtf8().constData());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                   1 << 16) != ARCHIVE_OK) {
        error = errorOf(reader.get());
        return {};
    }
    return reader;
}

QString pathOf(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
}

} // namespace

bool listWithLibarchive(const QString &archivePath, QList<FallbackEntry> &entries, QString &error)
{
    entries.clear();
    auto reader = openReader(archivePath, QString(), error);
    if (!reader)
        return false;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return true;
        // OK, WARN and RETRY go on; FAILED and FATAL end the walk. A failure after some entries
        // still answers true with those entries, leaving the text in error.
        if (status < ARCHIVE_WARN) {
            error = errorOf(reader.get());
            return !entries.isEmpty();
        }
        FallbackEntry record;
        record.name = pathOf(entry);
        // Folders get a trailing slash so callers can tell them by name alone, as with libzip's
        // names.
        if (archive_entry_filetype(entry) == AE_IFDIR && !record.name.endsWith(QLatin1Char('/')))
            record.name += QLatin1Char('/');
        record.size = archive_entry_size(entry);
        record.mtime = archive_entry_mtime(entry);
        record.encrypted = archive_entry_is_encrypted(entry);
        record.isLink = archive_entry_filetype(entry) == AE_IFLNK;
        if (record.isLink) {
            const char *target = archive_entry_symlink_utf8(entry);
            record.linkTarget = target ? QString::fromUtf8(target) : QString();
        }
        entries.push_back(record);
    }
}

FallbackResult readEntryWithLibarchive(const QString &archivePath, const QString &name,
                                       const QString &password, QIODevice *out,
                                       const std::function<bool(qint64)> &onBlock, QString &error)
{
    auto reader = openReader(archivePath, password, error);
    if (!reader)
        return FallbackResult::Failed;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            error = QStringLiteral("entry not found");
            return FallbackResult::Failed;
        }
        if (status < ARCHIVE_WARN) {
            error = errorOf(reader.get());
            return FallbackResult::Failed;
        }
        // Names are compared exactly as stored; the first entry with that path is read, and any
        // later duplicate never is.
        if (pathOf(entry) == name)
            break;
    }
    char buffer[1 << 16];
    for (;;) {
        const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
        if (got == 0)
            return FallbackResult::Ok;
        if (got < 0) {
            error = errorOf(reader.get());
            return isPasswordError(error) ? FallbackResult::WrongPassword : FallbackResult::Failed;
        }
        // With out null the data is only decoded, which still surfaces damage or a wrong password.
        if (out && out->write(buffer, got) != got) {
            error = out->errorString();
            return FallbackResult::Failed;
        }
        // A false from onBlock ends the entry as Failed with "cancelled"; the caller tells it
        // apart by its own cancel state.
        if (onBlock && !onBlock(got)) {
            error = QStringLiteral("cancelled");
            return FallbackResult::Failed;
        }
    }
}

} // namespace ZipModules
