/*
 * Expands pack specs into plain file names. Each spec is split into a folder and a mask. The
 * folder's files are matched by mask and modification time, and subfolders are searched when the
 * recursion options allow it. Results go into a case-insensitive map, which both sorts them and
 * removes duplicates. The Jx specs run first into their own map, whose names the main search then
 * skips.
 */
#include "adapters/common_archiver/Filters.h"

#include "engine/Utilities.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <map>

namespace {

// Because of this ordering, "A.txt" and "a.txt" are one key; the spelling found first is kept.
struct CaseInsensitiveLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};
using NameSet = std::map<QString, QString, CaseInsensitiveLess>;

// Settings shared by every run. abort points at the caller's flag, so a stop from one progress
// report ends all remaining runs and specs.
struct Search
{
    QDateTime from;
    QDateTime to;
    bool includeHidden = false;
    bool recurse = false;
    bool recurseWithoutWildcards = false;
    const NameSet *excluded = nullptr;
    const FilterProgress *progress = nullptr;
    bool *abort = nullptr;

    // An invalid bound is no limit, and both bounds are inclusive.
    bool inDateLimits(const QDateTime &modified) const
    {
        if (from.isValid() && modified < from)
            return false;
        if (to.isValid() && modified > to)
            return false;
        return true;
    }

    void run(const QString &folder, const QString &mask, NameSet &result) const
    {
        if (*abort)
            return;
        // An empty folder means the current folder (baseFolder), and the names found then stay
        // bare.
        QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::System;
        if (includeHidden)
            filters |= QDir::Hidden;
        const QFileInfoList entries = dir.entryInfoList(filters, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (*abort)
                return;
            if (!MatchesMask(entry.fileName(), mask) || !inDateLimits(entry.lastModified()))
                continue;
            const QString name =
                folder.isEmpty() ? entry.fileName() : AppendSlash(folder) + entry.fileName();
            // A name that was already found or is excluded is skipped before reporting, so
            // progress sees each name once.
            if (result.count(name) || (excluded && excluded->count(name)))
                continue;
            result.emplace(name, name);
            if (progress && *progress) {
                ExtractingInfoEx info{};
                // The info is zero-filled and at most ArchiverNameSize - 1 bytes are copied, so
                // FileName always stays terminated.
                const QByteArray bytes = name.toUtf8().left(ArchiverNameSize - 1);
                std::memcpy(info.FileName, bytes.constData(), size_t(bytes.size()));
                bool stop = false;
                (*progress)(FilterFoundState, &info, stop);
                if (stop)
                    *abort = true;
            }
        }
        // With P <= 0 every spec recurses; otherwise only specs containing "*" or "?" do, so
        // "dir/a.txt" stays one file.
        const bool wildcards = mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
        if (recurse && (recurseWithoutWildcards || wildcards)) {
            const QFileInfoList subfolders = dir.entryInfoList(
                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            for (const QFileInfo &sub : subfolders) {
                if (sub.isSymLink())
                    continue; // a link to a parent would recurse forever
                run(folder.isEmpty() ? sub.fileName() : AppendSlash(folder) + sub.fileName(), mask,
                    result);
            }
        }
    }

    void runSpec(const QString &spec, bool folderSpecs, NameSet &result) const
    {
        if (folderSpecs && QFileInfo(spec).isDir()) {
            run(spec, QStringLiteral("*.*"), result);
            return;
        }
        const int slash = spec.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : spec.left(slash + 1);
        run(folder, spec.mid(slash + 1), result);
    }
};

// Restores the previous current folder on every exit from FilterFiles, including by exception.
class CurrentFolderGuard
{
public:
    CurrentFolderGuard() : m_previous(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

QDateTime ParseFilterDate(const QString &text, const QString &defaultTime, int currentYear)
{
    QString date = text;
    if (date.startsWith(QLatin1Char('l')))
        date.remove(0, 1);
    QString year, rest;
    // The length picks the form: 6 and 8 characters carry only a date and get defaultTime
    // appended; 12 and 14 characters carry the time too.
    switch (date.size()) {
    case 6:
        year = date.left(2);
        rest = date.mid(2) + defaultTime;
        break;
    case 12:
        year = date.left(2);
        rest = date.mid(2);
        break;
    case 8:
        year = date.left(4);
        rest = date.mid(4) + defaultTime;
        break;
    case 14:
        year = date.left(4);
        rest = date.mid(4);
        break;
    default:
        return {};
    }
    bool ok = true;
    int y = year.toInt(&ok);
    if (!ok)
        return {};
    // Example with currentYear 2024: start is 1974, so y becomes 1900 + y; "99" gives 1999, and
    // "05" gives 1905, which is below 1974 and becomes 2005.
    if (year.size() == 2) {
        const int start = currentYear - 50;
        y = start - start % 100 + y;
        if (y < start)
            y += 100;
    }
    // A non-numeric month or day reads as 0, so the date fails isValid and the whole limit is
    // dropped.
    const QDate day(y, rest.mid(0, 2).toInt(), rest.mid(2, 2).toInt());
    const QTime time(rest.mid(4, 2).toInt(), rest.mid(6, 2).toInt(), rest.mid(8, 2).toInt());
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time);
}

QStringList FilterFiles(TArchiverOptions &options, const QString &baseFolder,
                        const QStringList &specs, bool &abort, const FilterProgress &progress,
                        int currentYear)
{
    if (currentYear == 0)
        currentYear = QDate::currentDate().year();
    CurrentFolderGuard guard;
    if (!baseFolder.isEmpty())
        QDir::setCurrent(baseFolder);

    Search search;
    // The defaults of start of day and end of day make a date-only limit cover whole days.
    search.from = ParseFilterDate(options.Jo, QStringLiteral("000000"), currentYear);
    search.to = ParseFilterDate(options.Job, QStringLiteral("235959"), currentYear);
    search.includeHidden = options.A > 0;
    search.recurse = options.R > 0;
    search.recurseWithoutWildcards = options.P <= 0;
    search.abort = &abort;
    const bool folderSpecs = options.R > 1;

    NameSet excluded;
    // Exclusions run before excluded and progress are set, so they are neither filtered nor
    // reported.
    for (const QString &spec : options.Jx)
        search.runSpec(spec, folderSpecs, excluded);

    NameSet result;
    search.excluded = &excluded;
    search.progress = &progress;
    for (const QString &spec : specs) {
        if (abort)
            break;
        search.runSpec(spec, folderSpecs, result);
    }

    // Cleared so the module does not apply recursion or date filtering a second time to names that
    // are already resolved.
    options.R = -1;
    options.Jo.clear();
    options.Job.clear();
    options.P = 1;

    QStringList names;
    names.reserve(qsizetype(result.size()));
    // Map order yields the case-insensitive sorted list.
    for (const auto &entry : result)
        names.append(entry.second);
    return names;
}
