/*
 * Shared helpers for the rest of the program: path text and wildcard masks, checked targets for
 * extracted entries, private temporary folders, file listing and joining, conversion between
 * day-count date values, Qt times and DOS stamps, size texts, running or opening files, merging
 * registry text files into RegistryStore, and sending mail through the desktop. Most functions
 * stand alone. The shared state is StopWaiting and TerminateWaiting: RunFileAndWait clears them,
 * then pumps events so the interface can set them, and reads them to end its wait. Failures to
 * create or write files throw EInOutError; the other helpers report through return values.
 */
#include "engine/Utilities.h"

#include "engine/KestraError.h"
#include "platform/DesktopShell.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Prompts.h"
#include "platform/RegistryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStringConverter>
#include <QThread>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Set by the interface during RunFileAndWait to stop waiting and leave the program running;
// cleared at the start of each wait.
bool StopWaiting = false;
// Like StopWaiting, but the waited-for program is also killed.
bool TerminateWaiting = false;

namespace {
// Milliseconds since the system started, like the tick counter the folder names come from.
qint64 uptimeMs()
{
    struct timespec now;
    // The monotonic clock does not jump when the wall clock is changed.
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example 5 s and 250 000 000 ns give 5250.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const QChar Slash = QLatin1Char('/');
// Day 0 of TDateTime values; the day after it is 1.
const QDate DateBase(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;
} // namespace

// --- Path text -------------------------------------------------------------------------------

QString AppendSlash(const QString &path)
{
    // An empty path stays empty, so a relative name is never turned into the root "/".
    if (path.isEmpty() || path.endsWith(Slash))
        return path;
    return path + Slash;
}

QString RemoveTrailingSlash(const QString &path)
{
    // Only one slash goes: "a//" becomes "a/".
    return path.endsWith(Slash) ? path.left(path.size() - 1) : path;
}

QString RemoveLeadingSlash(const QString &path)
{
    return path.startsWith(Slash) ? path.mid(1) : path;
}

QString RemoveDrive(const QString &path)
{
    // Paths here have no drive letter; the leading slash stands in its place, and only one is
    // removed.
    return RemoveLeadingSlash(path);
}

QString RemoveExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder part does not count: "dir.v/name" stays whole, while "a/b.txt" becomes
    // "a/b".
    if (dot < 0 || dot < name.lastIndexOf(Slash))
        return name;
    return name.left(dot);
}

QString SlashToBackslash(const QString &path)
{
    // Despite the name, every backslash becomes a forward slash, so names written with either
    // separator split on '/' alike.
    return ReplaceChar(path, QLatin1Char('\\'), Slash);
}

QString ReplaceChar(const QString &text, QChar from, QChar to)
{
    // Works on a copy; the caller's text is not changed.
    QString out = text;
    out.replace(from, to);
    return out;
}

QString TopFolder(const QString &path)
{
    const QString relative = RemoveDrive(path);
    // After one leading slash is stripped, a path that still starts with a slash ("//x") has no
    // top folder.
    if (relative.startsWith(Slash))
        return {};
    const int slash = relative.indexOf(Slash);
    // "a/b/c" gives "a"; a bare "name" is its own top folder.
    return slash < 0 ? relative : relative.left(slash);
}

QString ExtractFileName(const QString &path)
{
    // With no slash lastIndexOf is -1, so the whole path is the name; "a/b.txt" gives "b.txt".
    return path.mid(path.lastIndexOf(Slash) + 1);
}

QString ExtractFilePath(const QString &path)
{
    // Keeps the trailing slash: "a/b.txt" gives "a/"; no slash gives an empty text.
    return path.left(path.lastIndexOf(Slash) + 1);
}

QString ExtractFileExt(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(Slash);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // "x.tar.gz" gives ".gz"; "a.b/c" gives nothing, as its dot is in a folder part.
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot);
}

namespace {

// Matches one "[...]" set at mask[pos] against c; pos ends after the "]". A set without its
// closing bracket is taken as a literal "[".
std::optional<bool> matchSet(const QString &mask, int &pos, QChar c)
{
    int i = pos + 1;
    bool negate = false;
    // A leading '!' or '^' negates the set: "[!0-9]" matches 'x'.
    if (i < mask.size() && (mask[i] == QLatin1Char('!') || mask[i] == QLatin1Char('^'))) {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    for (; i < mask.size(); ++i) {
        // A ']' right after the opening (or after the negation) is a member, not the end: "[]a]"
        // matches ']' or 'a'.
        if (mask[i] == QLatin1Char(']') && !first)
            break;
        first = false;
        QChar low = mask[i].toLower();
        QChar high = low;
        // "a-z" is a range; a '-' right before ']' is a literal member.
        if (i + 2 < mask.size() && mask[i + 1] == QLatin1Char('-') &&
            mask[i + 2] != QLatin1Char(']')) {
            high = mask[i + 2].toLower();
            i += 2;
        }
        // Both ends are lowered and the caller passes c lowered, so sets ignore case.
        if (c >= low && c <= high)
            found = true;
    }
    if (i >= mask.size())
        return std::nullopt;
    pos = i + 1;
    return found != negate;
}

// Matches name from n against mask from m, ignoring case, backtracking at each '*'.
bool matchFrom(const QString &name, int n, const QString &mask, int m)
{
    while (m < mask.size()) {
        const QChar p = mask[m];
        if (p == QLatin1Char('*')) {
            // A run of stars acts as one star.
            while (m < mask.size() && mask[m] == QLatin1Char('*'))
                ++m;
            // A trailing star takes the rest of the name, empty included.
            if (m == mask.size())
                return true;
            // Tries every split, the empty one first and the one taking the whole rest last.
            for (int k = n; k <= name.size(); ++k)
                if (matchFrom(name, k, mask, m))
                    return true;
            return false;
        }
        if (n >= name.size())
            return false;
        const QChar c = name[n].toLower();
        if (p == QLatin1Char('?')) {
            ++m;
        } else if (p == QLatin1Char('[')) {
            int next = m;
            const auto inSet = matchSet(mask, next, c);
            if (inSet) {
                if (!*inSet)
                    return false;
                m = next;
            } else {
                if (c != p)
                    return false;
                ++m;
            }
        } else {
            if (c != p.toLower())
                return false;
            ++m;
        }
        ++n;
    }
    // The mask is used up; the match holds only when the name is too.
    return n == name.size();
}

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    // "*.*" is the everything mask, also for names without a dot.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    // For example "a.TXT" matches "*.txt" and "file1" matches "file[0-9]".
    return matchFrom(name, 0, mask, 0);
}

namespace {
bool insideFolder(const QString &path, const QString &folder)
{
    // The added slash keeps "/tmp/outside" from counting as inside "/tmp/out".
    return path == folder || path.startsWith(AppendSlash(folder));
}

// Where a link leads, as an absolute clean path (also for a link whose target is missing).
QString linkDestination(const QFileInfo &link)
{
    // The canonical path follows the whole chain of links, but it is empty when the target is
    // missing.
    const QString canonical = link.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString target = link.symLinkTarget();
    // A relative target is taken from the link's own folder, as the system resolves it.
    return QDir::cleanPath(QDir::isAbsolutePath(target) ? target
                                                        : link.absolutePath() + Slash + target);
}
} // namespace

// Returns the path an entry may be written to, or nothing when the name is empty or absolute, has
// a ".." part, has only "." parts, or passes through an existing link leading outside the target
// folder. "a/./b" gives base + "a/b"; "a/../b" is refused.
std::optional<QString> SafeTargetPath(const QString &targetFolder, const QString &relativeName)
{
    // Backslashes count as separators, so "..\x" is caught as well.
    const QString name = SlashToBackslash(relativeName);
    if (name.isEmpty() || name.startsWith(Slash))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : name.split(Slash, Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;

    // An empty target folder means the current folder.
    const QString base = AppendSlash(targetFolder.isEmpty() ? QStringLiteral("./") : targetFolder);
    // Resolving links in the target folder itself lets link destinations be compared against it; a
    // folder that does not exist yet falls back to its clean absolute path.
    QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonicalBase.isEmpty())
        canonicalBase = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    // Existing links on the way (the file itself included) must stay inside the target folder;
    // writing through one that leads out would land anywhere.
    QString walked = base;
    for (const QString &part : parts) {
        walked += part;
        const QFileInfo step(walked);
        // Parts that do not exist yet are no links and pass.
        if (step.isSymLink() && !insideFolder(linkDestination(step), canonicalBase))
            return std::nullopt;
        walked += Slash;
    }
    // The result is built from the target folder as given, not from its resolved form.
    return base + parts.join(Slash);
}

// --- Folders and files -------------------------------------------------------------------------

QString ProgramFolder()
{
    return Folders::programFolder();
}

// Tries the shared folder name first and then one named by the effective user id; throws
// EInOutError when neither can be made private. Runs again on every call of NewTempFolder.
QString TempRoot()
{
    // Entries extracted for viewing, dragging or mailing land here, so the folder must be ours
    // alone. When another user (or a link) already holds the shared name, a per-user name is used.
    const QString shared = Folders::systemTempFolder() + QStringLiteral("KESTRA3TEMP/");
    if (Folders::makePrivateFolder(shared))
        return shared;
    const QString own =
        Folders::systemTempFolder() + QStringLiteral("KESTRA3TEMP-%1/").arg(quint64(geteuid()));
    if (Folders::makePrivateFolder(own))
        return own;
    throw EInOutError(QStringLiteral("Unable to create a private temporary folder %1").arg(own));
}

QString NewTempFolder()
{
    const QString root = TempRoot();
    // The tick count since boot, as a 32-bit millisecond counter.
    quint32 n = quint32(uptimeMs());
    while (QFileInfo::exists(root + QString::number(n)))
        ++n;
    const QString folder = root + QString::number(n) + Slash;
    // Throws EInOutError when the folder cannot be made.
    ForceFolder(folder);
    return folder;
}

void ForceFolder(const QString &path)
{
    // An empty path is a no-op rather than an error.
    if (path.isEmpty())
        return;
    if (QFileInfo(path).isDir())
        return;
    // mkpath makes any missing parents too.
    if (!QDir().mkpath(path))
        throw EInOutError(QStringLiteral("Unable to create folder %1").arg(path));
}

qint64 FileSizeOf(const QString &file)
{
    const QFileInfo info(file);
    // A folder or a missing file gives 0, just as an empty file does.
    return info.isFile() ? info.size() : 0;
}

QString ShortNameOf(const QString &file)
{
    const QFileInfo info(file);
    // Only the name part, or empty when the file is missing.
    return info.exists() ? info.fileName() : QString();
}

// Lists the files under the folder part of spec whose names match its mask, sorted by name
// ignoring case; with recurse and a '*' in spec, those of each subfolder follow, matched against
// the same mask. With no folder part the current folder is searched and the names stay relative.
QStringList ExpandFileList(const QString &spec, bool recurse)
{
    QStringList files;
    const QString base = ExtractFilePath(spec);
    const QString mask = ExtractFileName(spec);
    const QDir dir(base.isEmpty() ? QStringLiteral(".") : base);

    // Regular files and links to them, hidden (dot) files included; never folders or devices.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!MatchesMask(name, mask))
            continue;
        const QFileInfo full(base + name);
        // isFile follows links, so a link counts only when it leads to a regular file.
        if (full.isFile() && (full.isSymLink() || full.exists()))
            files << base + name;
    }

    if (recurse && spec.contains(QLatin1Char('*'))) {
        // Linked folders are not followed: a link back up would never end.
        const QFileInfoList folders =
            dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                              QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &folder : folders) {
            // Each subfolder is listed by a call of its own with the same mask, so its files come
            // after all of this folder's.
            if (QFileInfo(base + folder.fileName()).isDir())
                files << ExpandFileList(base + folder.fileName() + Slash + mask, recurse);
        }
    }
    return files;
}

// Writes first, second and third, in that order, into target, skipping empty names; target is
// truncated first. Any failure throws EInOutError and leaves the part written so far.
void ConcatFiles(const QString &first, const QString &second, const QString &third,
                 const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create %1: %2").arg(target, out.errorString()));
    for (const QString &name : {first, second, third}) {
        if (name.isEmpty())
            continue;
        QFile in(name);
        if (!in.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(name, in.errorString()));
        // Large blocks: the result is the same whatever the block size.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        char *block = buffer.data();
        for (;;) {
            // read gives -1 on error and 0 at the end.
            const qint64 got = in.read(block, buffer.size());
            if (got < 0)
                throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(name, in.errorString()));
            if (got == 0)
                break;
            if (out.write(block, got) != got)
                throw EInOutError(
                    QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
        }
    }
    // Flushing here lets buffered write errors throw instead of being lost when the file closes.
    if (!out.flush())
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
}

bool CreateShortcut(const QString &linkFile, const QString &target)
{
    return DesktopShell::writeLauncher(linkFile, target);
}

// --- Dates --------------------------------------------------------------------------------------

// Date-time values count days since 30 December 1899; before that day the whole part is
// negative and the fraction still counts forward from midnight.
TDateTime DateTimeFromQt(const QDateTime &when)
{
    // An invalid time gives 0, which is DateBase itself at midnight.
    if (!when.isValid())
        return 0;
    // Stored values are local times.
    const QDateTime local = when.toLocalTime();
    const double days = double(DateBase.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / MsPerDay;
    // The day before DateBase at 06:00 gives -1.25; the day after it at 18:00 gives 1.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DateTimeToQt(TDateTime when)
{
    // The inverse of DateTimeFromQt: -1.25 gives whole -1 and fraction 0.25, that is 06:00 on the
    // day before DateBase.
    double whole = std::trunc(when);
    double fraction = std::fabs(when - whole);
    qint64 ms = qint64(std::llround(fraction * MsPerDay));
    // Rounding can reach a full day (0.9999999999 gives 86 400 000 ms); it is carried into the day
    // part, away from zero.
    if (ms >= qint64(MsPerDay)) {
        ms -= qint64(MsPerDay);
        whole += when < 0 ? -1 : 1;
    }
    return QDateTime(DateBase.addDays(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime Now()
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}

TDateTime FileTimeOf(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return 0;
    return DateTimeFromQt(info.lastModified());
}

bool SetFileTime(const QString &file, TDateTime when)
{
    const QDateTime stamp = DateTimeToQt(when);
    if (!stamp.isValid())
        return false;
    // Milliseconds since the epoch, taken from the local date and time.
    const qint64 ms = stamp.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // only the modification time changes
    // Floor division keeps the nanoseconds non-negative: -1500 ms gives -2 s and 500 000 000 ns.
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    // Flags 0 follows links, so a link's target gets the time.
    return utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

// DOS dates hold the year since 1980 in bits 15-9, the month in 8-5 and the day in 4-0; times hold
// the hour in 15-11, the minute in 10-5 and seconds / 2 in 4-0. A time of 0x6000 is 12:00:00, a
// fraction of 0.5.
TDateTime DosDateToDateTime(quint16 dosDate, quint16 dosTime)
{
    // All zeros means no stamp at all.
    if (dosDate == 0 && dosTime == 0)
        return 0;
    const QDate date(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F);
    const int hour = dosTime >> 11, minute = (dosTime >> 5) & 0x3F, second = (dosTime & 0x1F) * 2;
    // Fields out of range, such as month 0, give 0 as well.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return 0;
    return double(DateBase.daysTo(date)) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

bool DateTimeToDosDate(TDateTime when, quint16 &dosDate, quint16 &dosTime)
{
    const QDateTime stamp = DateTimeToQt(when);
    // The 7-bit year field holds 1980 to 2107 only.
    if (!stamp.isValid() || stamp.date().year() < 1980 || stamp.date().year() > 2107)
        return false;
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    dosDate = quint16(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    // Seconds are halved, so an odd second is stored one lower.
    dosTime = quint16((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    return true;
}

// --- Sizes
// ----------------------------------------------------------------------------------------

QString FormatSizeKb(qint64 size)
{
    if (size == 0)
        return QStringLiteral("0 kb");
    const double kb = double(size) / 1000.0; // kilo is 1000 here
    const QLocale locale;
    // 999 990 bytes give "999.99 kb"; 999 995 bytes round on to "1,000 kb" in an English locale,
    // with no decimals.
    if (kb <= 999.99)
        return locale.toString(kb, 'f', 2) + QStringLiteral(" kb");
    return locale.toString(qint64(std::llround(kb))) + QStringLiteral(" kb");
}

// --- Running and opening files ------------------------------------------------------------------

namespace {
bool hasExtension(const QString &file, const char *ext)
{
    // Only the name part is checked, ignoring case.
    return ExtractFileName(file).endsWith(QLatin1String(ext), Qt::CaseInsensitive);
}
} // namespace

bool RunFile(const QString &file, const QString &parameters)
{
    // Setup and registry files get their own handling; anything else opens detached with its
    // parameters split like a command line.
    if (hasExtension(file, ".inf"))
        return InstallInf(file);
    if (hasExtension(file, ".reg"))
        return MergeRegFile(file);
    return DesktopShell::openDetached(file, QProcess::splitCommand(parameters));
}

// Resets both wait flags, then runs or opens file and waits until it ends or the interface sets a
// flag. Returns false only when nothing could be started; a stopped or killed wait still gives
// true.
bool RunFileAndWait(const QString &file, const QString &parameters)
{
    StopWaiting = false;
    TerminateWaiting = false;
    if (hasExtension(file, ".reg"))
        return MergeRegFile(file); // merged in-process: done when it returns

    std::unique_ptr<QProcess> process =
        DesktopShell::startDefaultApplication(file, QProcess::splitCommand(parameters));
    if (!process) {
        Prompts::current().messageBox(Prompts::mainCaption(),
                                      QStringLiteral("Unable to run or open this file"),
                                      Prompts::Icon::Error, {Prompts::Button::Ok});
        return false;
    }
    // Waits up to a second; a failed start shows up as NotRunning below.
    process->waitForStarted(1000);
    for (;;) {
        // One round takes about half a second: a 10 ms wait, then ten 50 ms sleeps with events
        // pumped between them.
        if (process->state() == QProcess::NotRunning || process->waitForFinished(10))
            break;
        if (StopWaiting || TerminateWaiting)
            break;
        EventPump::pump();
        // 500 ms, in steps short enough for the pumped interface to stop the wait promptly.
        for (int step = 0; step < 10 && !StopWaiting && !TerminateWaiting; ++step) {
            QThread::msleep(50);
            EventPump::pump();
        }
    }
    if (process->state() != QProcess::NotRunning) {
        if (TerminateWaiting) {
            // Given up to two seconds to end after the kill.
            process->kill();
            process->waitForFinished(2000);
        } else {
            // Stopped waiting: the program keeps running on its own.
            QProcess *running = process.release();
            // The process object now frees itself when the program ends, instead of when this
            // function returns.
            QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        }
    }
    return true;
}

bool InstallInf(const QString &file)
{
    // Opened like any other file, with no parameters and no wait.
    return DesktopShell::openDetached(file, {});
}

namespace {

// Turns a root name (long or short, any case) into a store root. HKLM is accepted only for keys
// below SOFTWARE\Classes, which are rewritten in place: "SOFTWARE\Classes\.zip" becomes ".zip"
// under ClassesRoot. Other roots give nothing.
std::optional<RegistryRoot> regRoot(const QString &rootName, QString &key)
{
    const QString upper = rootName.toUpper();
    if (upper == QLatin1String("HKEY_CLASSES_ROOT") || upper == QLatin1String("HKCR"))
        return RegistryRoot::ClassesRoot;
    if (upper == QLatin1String("HKEY_CURRENT_USER") || upper == QLatin1String("HKCU"))
        return RegistryRoot::CurrentUser;
    // The machine-wide classes are what HKEY_CLASSES_ROOT shows.
    if (upper == QLatin1String("HKEY_LOCAL_MACHINE") || upper == QLatin1String("HKLM")) {
        const QString prefix = QStringLiteral("SOFTWARE\\Classes");
        if (key.compare(prefix, Qt::CaseInsensitive) == 0 ||
            key.startsWith(prefix + QLatin1Char('\\'), Qt::CaseInsensitive)) {
            // The bare "SOFTWARE\Classes" becomes an empty key, the classes root itself.
            key = key.mid(prefix.size() + 1);
            return RegistryRoot::ClassesRoot;
        }
    }
    return std::nullopt;
}

// hex(1) and hex(2) data: UTF-16LE bytes of a text, ending in a null character.
std::optional<QString> regHexText(const QString &data)
{
    QByteArray bytes;
    for (const QString &part : data.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // A part that is not hex or is above 255 rejects the whole value.
        const uint byte = part.trimmed().toUInt(&ok, 16);
        if (!ok || byte > 255)
            return std::nullopt;
        bytes.append(char(byte));
    }
    QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

} // namespace

// Decodes file and applies each key and value line to RegistryStore through readRegistryText.
// Returns false when the file cannot be opened, otherwise what readRegistryText returns.
bool MergeRegFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // Version 5 files are UTF-16 with a byte-order mark; REGEDIT4 files are 8-bit.
    QString text;
    // The encoding is found from a byte-order mark; without one the text is read as UTF-8.
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    // Drops a byte-order mark the decoder may have kept, so the first line is read as it stands.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    RegistryStore &store = RegistryStore::instance();
    // The key the following value lines go to.
    RegistryRoot root = RegistryRoot::ClassesRoot;
    QString key;
    RegistryTextHandler handler;
    // Returning true lets the following values apply to this key; false skips them.
    handler.key = [&](const QString &rootText, const QString &keyText, bool remove) {
        key = keyText;
        const auto found = regRoot(rootText, key);
        if (!found)
            return false; // an unknown root: its values are skipped
        root = *found;
        if (remove) {
            // An empty key (a whole root) is never deleted.
            if (!key.isEmpty())
                DeleteRegKeyTree(root, key);
            return false;
        }
        store.createKey(root, key);
        return true;
    };
    handler.value = [&](const QString &name, const QString &data) {
        // A "-" deletes the value.
        if (data == QLatin1String("-")) {
            store.deleteValue(root, key, name);
        } else if (data.startsWith(QLatin1Char('"'))) {
            int at = 0;
            // A quoted string that cannot be read is skipped.
            if (const auto value = readRegistryQuoted(data, at, RegistryDialect::RegEdit))
                store.setValue(root, key, name, *value);
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            // Stored as decimal text: "dword:0000001f" gives "31".
            const uint number = data.mid(6).trimmed().toUInt(&ok, 16);
            if (ok)
                store.setValue(root, key, name, QString::number(number));
        } else if (data.startsWith(QLatin1String("hex(2):"), Qt::CaseInsensitive) ||
                   data.startsWith(QLatin1String("hex(1):"), Qt::CaseInsensitive)) {
            if (const auto value = regHexText(data.mid(7)))
                store.setValue(root, key, name, *value);
        }
        // Binary and other typed data have no place in a store of texts; they are skipped.
    };
    return readRegistryText(text, RegistryDialect::RegEdit, handler);
}

// --- Registry helpers ---------------------------------------------------------------------------
// Every key is opened with creation of a missing key, as the helpers always have.

QString ReadRegString(RegistryRoot root, const QString &key, const QString &name)
{
    RegistryStore &store = RegistryStore::instance();
    store.createKey(root, key);
    // A missing value gives an empty text.
    return store.value(root, key, name).value_or(QString());
}

void WriteRegString(RegistryRoot root, const QString &key, const QString &name,
                    const QString &value)
{
    RegistryStore::instance().setValue(root, key, name, value);
}

void DeleteRegValue(RegistryRoot root, const QString &key, const QString &name)
{
    RegistryStore &store = RegistryStore::instance();
    store.createKey(root, key);
    store.deleteValue(root, key, name);
}

QStringList RegSubKeyNames(RegistryRoot root, const QString &key)
{
    RegistryStore &store = RegistryStore::instance();
    // An empty key opens the root itself.
    const QString opened = key.isEmpty() ? QStringLiteral("\\") : key;
    store.createKey(root, opened);
    return store.subKeyNames(root, opened);
}

QStringList RegValueNames(RegistryRoot root, const QString &key)
{
    RegistryStore &store = RegistryStore::instance();
    const QString opened = key.isEmpty() ? QStringLiteral("\\") : key;
    store.createKey(root, opened);
    return store.valueNames(root, opened);
}

// Deletes the subkeys first, depth first, then the values, then the key. An empty or missing key
// is a no-op.
void DeleteRegKeyTree(RegistryRoot root, const QString &key)
{
    if (key.isEmpty())
        return;
    RegistryStore &store = RegistryStore::instance();
    if (!store.keyExists(root, key))
        return;
    for (const QString &sub : store.subKeyNames(root, key))
        DeleteRegKeyTree(root, key + QLatin1Char('\\') + sub);
    for (const QString &name : store.valueNames(root, key))
        store.deleteValue(root, key, name);
    store.deleteKey(root, key);
}

// Links a file extension to programFile: the dot key's default value names the class key, whose
// description, icon (index 0) and open command (the file passed quoted as %1) follow. Nothing is
// written when programFile does not exist.
void RegisterExtension(const QString &ext, const QString &programFile, const QString &iconFile)
{
    if (!QFileInfo::exists(programFile))
        return;
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    const QString lower = ext.toLower();
    const QString upperKey = QStringLiteral("KESTRA3.") + ext.toUpper();
    WriteRegString(root, QLatin1Char('.') + lower, QString(), QStringLiteral("KESTRA3.") + lower);
    WriteRegString(root, QStringLiteral("KESTRA3.") + ext, QString(),
                   lower + QStringLiteral(" Archive"));
    WriteRegString(root, upperKey + QStringLiteral("\\DefaultIcon"), QString(),
                   iconFile + QStringLiteral(",0"));
    WriteRegString(root, upperKey + QStringLiteral("\\shell\\open\\command"), QString(),
                   programFile + QStringLiteral(" \"%1\""));
}

void UnregisterExtension(const QString &ext)
{
    const RegistryRoot root = RegistryRoot::ClassesRoot;
    const QString lower = ext.toLower();
    const QString dotKey = QLatin1Char('.') + lower;
    const QString programKey = QStringLiteral("KESTRA3.") + lower;
    RegistryStore &store = RegistryStore::instance();

    // The dot key's default value is removed only while it still names this program's class,
    // compared ignoring case.
    if (ReadRegString(root, dotKey, QString()).toUpper() == programKey.toUpper())
        DeleteRegValue(root, dotKey, QString());
    // Another program may keep values or sub-keys below the dot key: then it stays.
    if (store.valueNames(root, dotKey).isEmpty() && store.subKeyNames(root, dotKey).isEmpty())
        store.deleteKey(root, dotKey);
    // The subkeys go before the class key, though DeleteRegKeyTree would reach them from the class
    // key alone.
    DeleteRegKeyTree(root, programKey + QStringLiteral("\\DefaultIcon"));
    DeleteRegKeyTree(root, programKey + QStringLiteral("\\shell\\open\\command"));
    DeleteRegKeyTree(root, programKey);
}

// --- Mail
// ------------------------------------------------------------------------------------------

QString MailResultText(int result)
{
    // Code 0 and unlisted codes give an empty text, which SendMail takes as nothing to show.
    switch (result) {
    case 1:
        return QStringLiteral("User Abort!");
    case 2:
        return QStringLiteral("Unknown error.");
    case 3:
        return QStringLiteral("Unable to login.");
    case 5:
        return QStringLiteral("Not enough memory.");
    case 9:
        return QStringLiteral("Too many files.");
    case 10:
        return QStringLiteral("Too many recipients.");
    case 11:
        return QStringLiteral("Cannot find the attachment");
    case 12:
        return QStringLiteral("Cant open the attachment.");
    case 14:
        return QStringLiteral("Unknown receipients");
    case 15:
        return QStringLiteral("BAD MAPI_TO, MAPI_CC or MAPI_BCC.");
    case 18:
        return QStringLiteral("Text too large");
    default:
        return {};
    }
}

namespace {
// xdg-email's exit statuses: 0 done, 1 bad arguments, 2 a file is missing, 3 a needed tool is
// missing, 4 the action failed, 5 no permission to read a file.
int mailResultOf(int status)
{
    // Maps to the codes of MailResultText: a missing tool or a failed start gives 1, a missing
    // file 11, an unreadable file 12, any other failure 2.
    switch (status) {
    case 0:
        return 0;
    case -1: // could not be started
    case 3:
        return 1;
    case 2:
        return 11;
    case 5:
        return 12;
    default:
        return 2;
    }
}
} // namespace

// Checks that the attachment is a file and can be opened, then hands subject, body, recipient
// address and attachment to the desktop's mail program. A non-zero result shows its text in a
// message box and is returned.
int SendMail(const QString &subject, const QString &body, const QString &senderName,
             const QString &senderAddress, const QString &recipientName,
             const QString &recipientAddress, const QString &attachmentPath,
             const QString &attachmentName, bool showDialog)
{
    // The desktop's mail program always shows its compose window and knows its own sender.
    int result = 0;
    if (!attachmentPath.isEmpty() && !QFileInfo(attachmentPath).isFile()) {
        result = 11;
    } else if (!attachmentPath.isEmpty() && !QFile(attachmentPath).open(QIODevice::ReadOnly)) {
        result = 12;
    } else {
        result = mailResultOf(
            DesktopShell::composeMail(subject, body, recipientAddress, attachmentPath));
    }
    const QString text = MailResultText(result);
    if (!text.isEmpty())
        Prompts::current().messageBox(Prompts::mainCaption(), text, Prompts::Icon::Error,
                                      {Prompts::Button::Ok});
    return result;
}
