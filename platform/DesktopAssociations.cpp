/*
 * Keeps a program's file associations on an XDG desktop in three kinds of file: a desktop entry in
 * the applications folder listing the MIME types it opens, the [Default Applications] section of
 * mimeapps.list, and, for extensions the MIME database does not know, a small shared-mime-info
 * package of our own. addAssociation resolves the extension's type with mimeTypeForExtension,
 * writes the package if needed, rewrites the entry with the merged type list and moves the entry
 * to the front of the type's default list; removeAssociation undoes each of these steps. Every
 * file is read as lines by readLines, parsed with lineKey and lineValue, and written whole by
 * writeText. Neither call refreshes the desktop's caches; notifyChanged runs the update tools
 * separately.
 */
#include "platform/DesktopAssociations.h"

#include "platform/DesktopShell.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <functional>

namespace {

const QString kDefaultSection = QStringLiteral("[Default Applications]");
// A type starting with this prefix is one of ours, described by a package file.
const QString kOwnTypePrefix = QStringLiteral("application/x-kestra-");

bool writeText(const QString &path, const QString &text)
{
    // The parent folder is made first; QSaveFile writes a temporary file and replaces path only on
    // commit, so a failed write leaves the old file as it was.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final "\n" splits into a last empty item, dropped so that join plus "\n" writes the same
    // lines back; a missing file yields no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList splitList(const QString &value)
{
    return value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString joinList(const QStringList &items)
{
    // Desktop lists end in ";": {"a.desktop", "b.desktop"} gives "a.desktop;b.desktop;", an empty
    // list "".
    return items.isEmpty() ? QString() : items.join(QLatin1Char(';')) + QLatin1Char(';');
}

// "key=value" -> key (trimmed); empty for comments, groups and other lines.
QString lineKey(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
        trimmed.startsWith(QLatin1Char('[')))
        return {};
    const int equals = trimmed.indexOf(QLatin1Char('='));
    // equals <= 0 turns away lines without "=" and lines starting with it.
    return equals <= 0 ? QString() : trimmed.left(equals).trimmed();
}

QString lineValue(const QString &line)
{
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QString entryFile(const QString &desktopId)
{
    return DesktopAssociations::applicationsFolder() + desktopId;
}

// "foo" gives dataHome() + "mime/packages/kestra-foo.xml"; this file's existence marks an
// extension as having a type of ours.
QString ownTypePackage(const QString &ext)
{
    return DesktopAssociations::dataHome() + QStringLiteral("mime/packages/kestra-") + ext +
           QStringLiteral(".xml");
}

bool writeOwnTypePackage(const QString &ext, const QString &mimeType)
{
    // %1 is the type and %2 the extension: "foo" yields the glob "*.foo" and the comment "foo
    // file".
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"%1\">\n"
            "    <comment>%2 file</comment>\n"
            "    <glob pattern=\"*.%2\"/>\n"
            "    <generic-icon name=\"package-x-generic\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n")
            .arg(mimeType, ext);
    return writeText(ownTypePackage(ext), text);
}

// Rewrites the default list of mimeType with change; the line goes when the list empties, and
// the section is added when missing. Every other line is written back unchanged.
bool editDefaults(const QString &mimeType, const std::function<void(QStringList &)> &change)
{
    const QString path = DesktopAssociations::mimeAppsListFile();
    QStringList lines = readLines(path);
    // sectionEnd starts at the end of the file for a section running to the last line; only the
    // first [Default Applications] section and the first line of mimeType in it are used.
    int sectionStart = -1, sectionEnd = int(lines.size()), keyLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (trimmed == kDefaultSection)
                sectionStart = i;
        } else if (sectionStart >= 0 && keyLine < 0 && lineKey(lines[i]) == mimeType) {
            keyLine = i;
        }
    }
    QStringList list = keyLine >= 0 ? splitList(lineValue(lines[keyLine])) : QStringList();
    const QStringList before = list;
    change(list);
    // When change leaves the list as it was, nothing is written and the call succeeds, as when
    // removing an id never listed.
    if (list == before)
        return true;
    const QString newLine = mimeType + QLatin1Char('=') + joinList(list);
    // An emptied list deletes its line, an existing line is replaced, a new line joins the
    // section, and without the section both are appended.
    if (keyLine >= 0 && list.isEmpty()) {
        lines.removeAt(keyLine);
    } else if (keyLine >= 0) {
        lines[keyLine] = newLine;
    } else if (sectionStart >= 0) {
        // After the section's last non-blank line, so a blank separator line stays last.
        int at = sectionEnd;
        while (at > sectionStart + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, newLine);
    } else {
        // A blank line separates the new section from a non-blank last line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << kDefaultSection << newLine;
    }
    return writeText(path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString desktopEntryText(const DesktopAssociations::Application &application,
                         const QStringList &mimeTypes)
{
    using DesktopShell::entryString;
    using DesktopShell::execArgument;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + entryString(application.name) + QLatin1Char('\n');
    // One file per start: kestra joins its arguments into one path and hands it to the running
    // instance, so several files would not survive being passed together.
    text += QStringLiteral("Exec=") + entryString(execArgument(application.program)) +
            QStringLiteral(" %f\n");
    if (!application.icon.isEmpty())
        text += QStringLiteral("Icon=") + entryString(application.icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\nCategories=Utility;Archiving;Compression;\n");
    if (application.hidden)
        text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("MimeType=") + joinList(mimeTypes) + QLatin1Char('\n');
    return text;
}

// The entry's [Desktop Entry] lines as they are, to keep its program, name and icon when only
// its type list changes.
QString entryField(const QString &desktopId, const QString &key)
{
    // Only the [Desktop Entry] group counts and its first match wins; a missing file gives "".
    bool inMain = false;
    for (const QString &line : readLines(entryFile(desktopId))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')))
            inMain = trimmed == QLatin1String("[Desktop Entry]");
        else if (inMain && lineKey(line) == key)
            return lineValue(line);
    }
    return {};
}

void runIfInstalled(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return;
    QProcess process;
    // The tool's standard error goes to ours; its standard output is captured and left unread.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // After 30 s the tool is killed, so a hung tool cannot block the caller.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

namespace DesktopAssociations {

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored; the result always ends in "/".
    if (!data.isEmpty() && QDir::isAbsolutePath(data))
        return data.endsWith(QLatin1Char('/')) ? data : data + QLatin1Char('/');
    return QDir::homePath() + QStringLiteral("/.local/share/");
}

QString applicationsFolder()
{
    return dataHome() + QStringLiteral("applications/");
}

QString mimeAppsListFile()
{
    return Folders::configHome() + QStringLiteral("mimeapps.list");
}

QString desktopIdForProgram(const QString &programFile)
{
    // completeBaseName drops only the last suffix and the name is lowercased: "/usr/bin/Kestra"
    // gives "kestra.desktop", "/opt/k/Unpack.bin" gives "kestra-unpack.desktop".
    const QString base = QFileInfo(programFile).completeBaseName().toLower();
    if (base == QLatin1String("kestra"))
        return QStringLiteral("kestra.desktop");
    return QStringLiteral("kestra-") + base + QStringLiteral(".desktop");
}

QString mimeTypeForExtension(const QString &ext)
{
    // The check runs before ext is used in a file name or XML, so "a/b" or "x.y" get no type.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+-]+$"));
    if (!plain.match(ext).hasMatch())
        return {};
    const QString lower = ext.toLower();
    // An existing package of ours comes first, so an extension keeps its own type even once the
    // database knows it from that package.
    if (QFileInfo::exists(ownTypePackage(lower)))
        return kOwnTypePrefix + lower;
    // MatchExtension looks only at the name; the default type, application/octet-stream, means the
    // extension is unknown.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + lower,
                                                           QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return kOwnTypePrefix + lower;
    return type.name();
}

bool addAssociation(const Application &application, const QString &ext)
{
    const QString mimeType = mimeTypeForExtension(ext);
    if (mimeType.isEmpty())
        return false;
    const QString lower = ext.toLower();
    // The package is written before the entry, so a failed write returns before any entry names a
    // type no package describes.
    if (mimeType.startsWith(kOwnTypePrefix) && !QFileInfo::exists(ownTypePackage(lower)) &&
        !writeOwnTypePackage(lower, mimeType))
        return false;
    const QString desktopId = desktopIdForProgram(application.program);
    // The entry is rebuilt from application each time, keeping only the types it already lists.
    QStringList types = entryMimeTypes(desktopId);
    if (!types.contains(mimeType))
        types << mimeType;
    if (!writeText(entryFile(desktopId), desktopEntryText(application, types)))
        return false;
    // Any earlier place of the id is dropped before it goes first, so adding twice leaves one
    // copy; other ids keep their order behind it.
    return editDefaults(mimeType, [&](QStringList &list) {
        list.removeAll(desktopId);
        list.prepend(desktopId);
    });
}

bool removeAssociation(const QString &desktopId, const QString &ext)
{
    const QString mimeType = mimeTypeForExtension(ext);
    if (mimeType.isEmpty())
        return false;
    // Every step runs even after a failure; ok records whether all of them succeeded.
    bool ok = editDefaults(mimeType, [&](QStringList &list) { list.removeAll(desktopId); });
    QStringList types = entryMimeTypes(desktopId);
    if (types.removeAll(mimeType) > 0) {
        if (types.isEmpty()) {
            ok = QFile::remove(entryFile(desktopId)) && ok;
        } else {
            // Only the type list changes; every other line of the entry is kept.
            QStringList lines = readLines(entryFile(desktopId));
            for (QString &line : lines)
                if (lineKey(line) == QLatin1String("MimeType"))
                    line = QStringLiteral("MimeType=") + joinList(types);
            ok = writeText(entryFile(desktopId),
                           lines.join(QLatin1Char('\n')) + QLatin1Char('\n')) &&
                 ok;
        }
    }
    // Lowercased as in addAssociation, which named the package.
    const QString package = ownTypePackage(ext.toLower());
    if (mimeType.startsWith(kOwnTypePrefix) && QFileInfo::exists(package))
        ok = QFile::remove(package) && ok;
    return ok;
}

QStringList entryMimeTypes(const QString &desktopId)
{
    return splitList(entryField(desktopId, QStringLiteral("MimeType")));
}

QStringList defaultApplications(const QString &mimeType)
{
    bool inSection = false;
    // Unlike editDefaults, every section named [Default Applications] is searched; the first
    // matching line wins.
    for (const QString &line : readLines(mimeAppsListFile())) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')))
            inSection = trimmed == kDefaultSection;
        else if (inSection && lineKey(line) == mimeType)
            return splitList(lineValue(line));
    }
    return {};
}

QString defaultProgramForType(const QString &mimeType)
{
    QStringList ids = defaultApplications(mimeType);
    // xdg-mime is asked only when mimeapps.list names no default; a failed or timed-out query
    // leaves ids empty.
    if (ids.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()) {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), mimeType});
        if (query.waitForFinished(10000) && query.exitCode() == 0)
            ids = splitList(QString::fromUtf8(query.readAllStandardOutput()).trimmed());
    }
    // Each id is looked up in the user's applications folder first, then in each XDG_DATA_DIRS
    // folder, by default /usr/local/share and /usr/share.
    QStringList folders{applicationsFolder()};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/applications/");
    for (const QString &id : std::as_const(ids)) {
        for (const QString &folder : std::as_const(folders)) {
            bool inMain = false;
            QString exec;
            // The last Exec line of the [Desktop Entry] group is kept; a missing file gives no
            // lines and is skipped.
            for (const QString &line : readLines(folder + id)) {
                const QString trimmed = line.trimmed();
                if (trimmed.startsWith(QLatin1Char('[')))
                    inMain = trimmed == QLatin1String("[Desktop Entry]");
                else if (inMain && lineKey(line) == QLatin1String("Exec"))
                    exec = lineValue(line).trimmed();
            }
            if (exec.isEmpty())
                continue;
            // The program is the first word of the Exec line, quoted or not.
            QString program;
            if (exec.startsWith(QLatin1Char('"')))
                program = exec.mid(1, exec.indexOf(QLatin1Char('"'), 1) - 1);
            else
                program = exec.section(QLatin1Char(' '), 0, 0);
            // A bare name is searched on PATH; the first entry whose program is an executable file
            // wins.
            if (!QDir::isAbsolutePath(program))
                program = QStandardPaths::findExecutable(program);
            if (!program.isEmpty() && QFileInfo(program).isExecutable())
                return program;
        }
    }
    return {};
}

void notifyChanged()
{
    // Each tool runs only when the folder it updates exists.
    if (QFileInfo(applicationsFolder()).isDir())
        runIfInstalled(QStringLiteral("update-desktop-database"), {applicationsFolder()});
    if (QFileInfo(dataHome() + QStringLiteral("mime/packages")).isDir())
        runIfInstalled(QStringLiteral("update-mime-database"),
                       {dataHome() + QStringLiteral("mime")});
}

} // namespace DesktopAssociations
