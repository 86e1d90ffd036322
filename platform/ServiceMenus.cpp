/*
 * Writes and removes the context-menu entries of four file managers from one list of actions.
 * writeMenus first calls removeMenus. It then writes two KDE service menus (archive actions and
 * all others), one Nemo action file and one Nautilus script per action, and rebuilds our elements
 * in Thunar's uca.xml. Each kind of file carries its own mark: a "kestra-" file name, the script
 * marker line or a "kestra-" unique id. menuFiles finds files by that mark, and removeMenus relies
 * on it. Commands use Exec-line quoting, except the scripts, which use POSIX shell quoting.
 */
#include "platform/ServiceMenus.h"

#include "platform/DesktopAssociations.h"
#include "platform/DesktopShell.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString kArchivesMenu = QStringLiteral("kestra-archives.desktop");
const QString kFilesMenu = QStringLiteral("kestra-files.desktop");
// The second line of every Nautilus script we write.
const QString kScriptMarker = QStringLiteral("# kestra context-menu entry");

bool writeText(const QString &path, const QString &text, bool executable)
{
    // Creates the parent folders first; QSaveFile writes to a temporary file and replaces path
    // only at commit, so a failed write leaves the old file as it was.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // A non-executable file is done once committed; an executable one also gets the owner's
    // execute bit and fails when that cannot be set.
    return !executable ||
           QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                           QFileDevice::ExeUser);
}

// The program and its fixed arguments, quoted for an Exec line, then the selection's field code.
QString execLine(const ServiceMenus::Action &action)
{
    // Each piece is quoted by execArgument; for example, a multi-file action with one argument
    // gives "<program> <argument> %F" before entryString is applied.
    QString line = DesktopShell::execArgument(action.program);
    for (const QString &argument : action.arguments)
        line += QLatin1Char(' ') + DesktopShell::execArgument(argument);
    line += action.singleFile ? QStringLiteral(" %f") : QStringLiteral(" %F");
    return DesktopShell::entryString(line);
}

QStringList archiveMimeTypes(const QStringList &extensions)
{
    // Extensions without a known MIME type are skipped, and two extensions mapping to the same
    // type add it only once.
    QStringList types;
    for (const QString &ext : extensions) {
        const QString type = DesktopAssociations::mimeTypeForExtension(ext);
        if (!type.isEmpty() && !types.contains(type))
            types << type;
    }
    return types;
}

// One KDE service menu holding actions; "all/all" covers files and folders.
QString kdeMenu(const std::vector<const ServiceMenus::Action *> &actions,
                const QStringList &mimeTypes)
{
    QStringList ids;
    bool allSingle = true;
    for (const ServiceMenus::Action *action : actions) {
        ids << action->id;
        // The menu is limited to one URL only when every action in it is single-file; a mix leaves
        // the limit off.
        allSingle = allSingle && action->singleFile;
    }
    QString text = QStringLiteral("[Desktop Entry]\nType=Service\n"
                                  "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                  "X-KDE-Submenu=Kestra\n");
    text += QStringLiteral("MimeType=") + mimeTypes.join(QLatin1Char(';')) + QStringLiteral(";\n");
    if (allSingle)
        text += QStringLiteral("X-KDE-MaxNumberOfUrls=1\n");
    // Each id listed here needs a matching [Desktop Action id] group, which the loop below writes
    // in the same order.
    text += QStringLiteral("Actions=") + ids.join(QLatin1Char(';')) + QStringLiteral(";\n");
    for (const ServiceMenus::Action *action : actions) {
        text += QStringLiteral("\n[Desktop Action ") + action->id + QStringLiteral("]\n");
        text += QStringLiteral("Name=") + DesktopShell::entryString(action->caption) +
                QLatin1Char('\n');
        text += QStringLiteral("Exec=") + execLine(*action) + QLatin1Char('\n');
    }
    return text;
}

QString nemoAction(const ServiceMenus::Action &action, const QStringList &extensions)
{
    QString text = QStringLiteral("[Nemo Action]\nActive=true\n");
    text += QStringLiteral("Name=") + DesktopShell::entryString(action.caption) + QLatin1Char('\n');
    text += QStringLiteral("Comment=Kestra\n");
    text += QStringLiteral("Exec=") + execLine(action) + QLatin1Char('\n');
    // "s" means exactly one item, and "notnone" means any selection that is not empty.
    text +=
        action.singleFile ? QStringLiteral("Selection=s\n") : QStringLiteral("Selection=notnone\n");
    // Archive actions list the lowercased extensions, for example "zip;7z;"; other actions accept
    // any file.
    text += QStringLiteral("Extensions=") +
            (action.archivesOnly ? extensions.join(QLatin1Char(';')) : QStringLiteral("any")) +
            QStringLiteral(";\n");
    // Paths go in double quotes, so names with blanks stay one argument.
    text += QStringLiteral("Quote=double\n");
    return text;
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// One Thunar custom action. Its command goes through the same quoting as an Exec line (Thunar
// splits it by shell rules, without a shell).
QString thunarAction(const ServiceMenus::Action &action, const QStringList &extensions)
{
    QString command = DesktopShell::execArgument(action.program);
    for (const QString &argument : action.arguments)
        command += QLatin1Char(' ') + DesktopShell::execArgument(argument);
    // Every "%%" in the quoted program and arguments becomes "%"; this happens before %f or %F is
    // appended, so the field code itself is never changed.
    command.replace(QLatin1String("%%"), QLatin1String("%"));
    command += action.singleFile ? QStringLiteral(" %f") : QStringLiteral(" %F");
    QStringList patterns;
    for (const QString &ext : extensions)
        patterns << QStringLiteral("*.") + ext;
    QString text = QStringLiteral("<action>\n");
    text += QStringLiteral("\t<icon>package-x-generic</icon>\n");
    text += QStringLiteral("\t<name>") + xmlEscaped(action.caption) + QStringLiteral("</name>\n");
    text += QStringLiteral("\t<submenu>Kestra</submenu>\n");
    text += QStringLiteral("\t<unique-id>kestra-") + action.id + QStringLiteral("</unique-id>\n");
    // Caption and command are XML-escaped, so "&" or "<" in them cannot break the structure of
    // uca.xml.
    text += QStringLiteral("\t<command>") + xmlEscaped(command) + QStringLiteral("</command>\n");
    text += QStringLiteral("\t<description>Kestra</description>\n");
    text += QStringLiteral("\t<range>") +
            (action.singleFile ? QStringLiteral("1") : QStringLiteral("*")) +
            QStringLiteral("</range>\n");
    // Archive actions match name patterns such as "*.zip" among other files only; the rest match
    // every kind of file and directories too.
    if (action.archivesOnly) {
        text += QStringLiteral("\t<patterns>") + xmlEscaped(patterns.join(QLatin1Char(';'))) +
                QStringLiteral("</patterns>\n\t<other-files/>\n");
    } else {
        text += QStringLiteral("\t<patterns>*</patterns>\n\t<directories/>\n\t<audio-files/>\n"
                               "\t<image-files/>\n\t<other-files/>\n\t<text-files/>\n"
                               "\t<video-files/>\n");
    }
    text += QStringLiteral("</action>\n");
    return text;
}

// text quoted for a POSIX shell: the script passes the program and its switches as fixed words and
// the file manager's selection as "$@", so nothing selected is ever read as shell syntax.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // For example, it's becomes 'it'\''s': the quote is closed, an escaped quote follows and the
    // quote is reopened.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString nautilusScript(const ServiceMenus::Action &action)
{
    // The marker follows the shebang on the second line, which is where ourNautilusScripts looks
    // for it.
    QString text = QStringLiteral("#!/bin/sh\n") + kScriptMarker + QStringLiteral(": ") +
                   action.id + QLatin1Char('\n');
    // exec replaces the shell with the program, which receives the selected paths as the arguments
    // the file manager passed to the script.
    text += QStringLiteral("exec ") + shellQuoted(action.program);
    for (const QString &argument : action.arguments)
        text += QLatin1Char(' ') + shellQuoted(argument);
    // A single-file entry takes the first selected item only.
    text += action.singleFile ? QStringLiteral(" \"$1\"\n") : QStringLiteral(" \"$@\"\n");
    return text;
}

// The script's file name: its caption, without the characters a file name cannot hold.
QString nautilusScriptName(const ServiceMenus::Action &action)
{
    QString name = action.caption;
    // A "/" would make a sub-folder; a name left empty or starting with "." falls back to "Kestra
    // " plus the id.
    name.remove(QLatin1Char('/'));
    name = name.trimmed();
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name = QStringLiteral("Kestra ") + action.id;
    return name;
}

QStringList ourNautilusScripts()
{
    QStringList files;
    const QDir folder(ServiceMenus::nautilusScriptFolder());
    // Hidden files are read too. For each file, the first line is skipped and the second is
    // checked for the marker.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        if (QString::fromUtf8(file.readLine()).startsWith(kScriptMarker))
            files << folder.filePath(name);
    }
    return files;
}

const QRegularExpression &ourThunarAction()
{
    // Matches one whole <action> element holding a kestra- unique id, together with its
    // indentation and trailing newline so that no blank line is left. The (?!</action>) guard
    // keeps a match from starting in an earlier element, and DotMatchesEverything lets it span
    // lines.
    static const QRegularExpression pattern(
        QStringLiteral(
            "[ \\t]*<action>(?:(?!</action>).)*<unique-id>kestra-[A-Za-z0-9]+</unique-id>"
            "(?:(?!</action>).)*</action>[ \\t]*\\n?"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Takes our actions out of uca.xml and puts actions in (none: only taken out). A missing file is
// created; one without an <actions> element is left as it is (false).
bool rewriteThunarActions(const std::vector<const ServiceMenus::Action *> &actions,
                          const QStringList &extensions)
{
    const QString path = ServiceMenus::thunarActionsFile();
    const bool exists = QFileInfo::exists(path);
    // With nothing to add and no file, no file is created.
    if (!exists && actions.empty())
        return true;
    QString text = exists ? readAll(path)
                          : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<actions>\n</actions>\n");
    const int close = text.lastIndexOf(QLatin1String("</actions>"));
    // close serves only as this check; the position is looked up again after removal, because
    // removing elements shifts it.
    if (close < 0 || !text.contains(QLatin1String("<actions>")))
        return false;
    QString cleaned = text;
    cleaned.remove(ourThunarAction());
    QString added;
    for (const ServiceMenus::Action *action : actions)
        added += thunarAction(*action, extensions);
    // New elements go just before the last </actions>.
    cleaned.insert(cleaned.lastIndexOf(QLatin1String("</actions>")), added);
    // Writing is skipped when nothing changed, for example when removing from a file that holds
    // none of our actions.
    if (cleaned == text)
        return true;
    return writeText(path, cleaned, false);
}

QString nemoFile(const QString &id)
{
    // For example, id "extract" gives nemoActionFolder() + "kestra-extract.nemo_action".
    return ServiceMenus::nemoActionFolder() + QStringLiteral("kestra-") + id +
           QStringLiteral(".nemo_action");
}

} // namespace

namespace ServiceMenus {

QString kdeServiceMenuFolder()
{
    return DesktopAssociations::dataHome() + QStringLiteral("kio/servicemenus/");
}

QString nemoActionFolder()
{
    return DesktopAssociations::dataHome() + QStringLiteral("nemo/actions/");
}

QString thunarActionsFile()
{
    return Folders::configHome() + QStringLiteral("Thunar/uca.xml");
}

QString nautilusScriptFolder()
{
    return DesktopAssociations::dataHome() + QStringLiteral("nautilus/scripts/Kestra/");
}

bool writeMenus(const std::vector<Action> &actions, const QStringList &extensions)
{
    // Removing first drops the files of actions no longer in the list, including Nautilus scripts
    // whose caption changed.
    removeMenus();
    std::vector<const Action *> forArchives, forFiles;
    for (const Action &action : actions)
        (action.archivesOnly ? forArchives : forFiles).push_back(&action);

    QStringList lowerExtensions;
    for (const QString &ext : extensions)
        lowerExtensions << ext.toLower();
    bool ok = true;
    if (!forArchives.empty())
        ok = writeText(kdeServiceMenuFolder() + kArchivesMenu,
                       kdeMenu(forArchives, archiveMimeTypes(lowerExtensions)), true) &&
             ok;
    if (!forFiles.empty())
        ok = writeText(kdeServiceMenuFolder() + kFilesMenu,
                       kdeMenu(forFiles, {QStringLiteral("all/all")}), true) &&
             ok;
    std::vector<const Action *> all;
    for (const Action &action : actions) {
        // Nemo and Nautilus get one file per action, archive action or not; Nemo filters by its
        // Extensions line, while the scripts carry no filter.
        ok = writeText(nemoFile(action.id), nemoAction(action, lowerExtensions), false) && ok;
        ok = writeText(nautilusScriptFolder() + nautilusScriptName(action), nautilusScript(action),
                       true) &&
             ok;
        all.push_back(&action);
    }
    // Thunar gets all actions in a single rewrite of uca.xml.
    return rewriteThunarActions(all, lowerExtensions) && ok;
}

void removeMenus()
{
    for (const QString &file : menuFiles())
        if (file != thunarActionsFile())
            QFile::remove(file);
    QDir().rmdir(nautilusScriptFolder()); // only when nothing else is left in it
    rewriteThunarActions({}, {});
}

QStringList menuFiles()
{
    QStringList files;
    for (const QString &name : {kArchivesMenu, kFilesMenu})
        if (QFileInfo::exists(kdeServiceMenuFolder() + name))
            files << kdeServiceMenuFolder() + name;
    const QDir nemo(nemoActionFolder());
    for (const QString &name :
         nemo.entryList({QStringLiteral("kestra-*.nemo_action")}, QDir::Files, QDir::Name))
        files << nemo.filePath(name);
    files << ourNautilusScripts();
    // uca.xml is listed only while it still holds one of our elements.
    if (readAll(thunarActionsFile()).contains(ourThunarAction()))
        files << thunarActionsFile();
    return files;
}

} // namespace ServiceMenus
