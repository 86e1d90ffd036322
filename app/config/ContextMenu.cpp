/*
 * Builds the file managers' context-menu entries from the shell settings, registers and removes
 * them through ServiceMenus, and turns the selection that a file manager passes to the dummy
 * program into that program's single argument. kEntries drives both Actions and, through Register,
 * the written menus. DummyArgument is the inverse side: the switches it accepts are exactly the
 * non-empty shellSwitch values of kEntries, and for the add switches it builds the "?"-separated
 * list with addList and proposedName.
 */
#include "app/config/ContextMenu.h"

#include "app/config/FileAssociations.h"
#include "app/settings/LanguageFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One context-menu entry: the ShellSettings flag that switches it on, its action id, the
// language-text number of its caption, and the switch that dummy receives, which does not follow
// the id numbering.
struct MenuEntry
{
    bool ShellSettings::*setting;
    const char *id;
    int caption;
    const char *shellSwitch; // empty: opens the archive in kestra
    // Also copied into singleFile by Actions, so the extract entries are offered for one archive
    // at a time.
    bool archivesOnly;
};

// Order here is the order of the menu entries Actions returns.
const MenuEntry kEntries[] = {
    {&ShellSettings::Ext1, "ext1", 6046, "", true},
    {&ShellSettings::Ext2, "ext2", 6047, "/ext2", true},
    {&ShellSettings::Ext3, "ext3", 6048, "/ext1", true},
    {&ShellSettings::Add1, "add1", 6105, "/add2", false},
    {&ShellSettings::Add2, "add2", 6049, "/add3", false},
    {&ShellSettings::Add3, "add3", 6050, "/add4", false},
    {&ShellSettings::Add4, "add4", 6051, "/add1", false},
};

QStringList menuExtensions()
{
    // The archive extensions of FileAssociations plus "7Z"; these are the types the archive-only
    // entries are written for.
    return FileAssociations::archiveExtensions() << QStringLiteral("7Z");
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The proposed archive name: one item gives its own name (a file's without its extension), more
// give their folder's name.
QString proposedName(const QStringList &paths, const QString &folder)
{
    // Example: "/home/u/report.txt" alone gives "report"; a folder "/home/u/docs" alone gives
    // "docs"; several items in "/home/u/" give "u". For "/" the cleaned path has no file name, so
    // the name is empty and "archive" is used.
    QString name;
    if (paths.size() == 1) {
        const QFileInfo item(paths.first());
        name = item.isDir() ? item.fileName() : item.completeBaseName();
    } else {
        name = QFileInfo(QDir::cleanPath(folder)).fileName();
    }
    // A "?" would split the list that addList builds, so such a name falls back to "archive" as
    // well.
    if (name.isEmpty() || name.contains(QLatin1Char('?')))
        name = QStringLiteral("archive");
    return name + QStringLiteral(".zip");
}

QString addList(const QStringList &paths)
{
    QStringList absolute;
    for (const QString &path : paths)
        absolute << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Every item is measured against the folder holding the first item; the caller passes at least
    // one path.
    const QString folder = withSlash(QFileInfo(absolute.first()).absolutePath());
    if (folder.contains(QLatin1Char('?')))
        return {};
    QString items;
    for (const QString &path : absolute) {
        const QString relative = QDir(folder).relativeFilePath(path);
        // Items that resolve outside that folder, to the folder itself, or whose relative path
        // holds "?" are dropped instead of failing the whole list.
        if (relative.isEmpty() || relative.startsWith(QLatin1String("..")) ||
            QDir::isAbsolutePath(relative) || relative.contains(QLatin1Char('?')))
            continue;
        items += relative;
        if (QFileInfo(path).isDir())
            items += QStringLiteral("/*.*");
        items += QLatin1Char('?');
    }
    if (items.isEmpty())
        return {};
    return proposedName(absolute, folder) + QLatin1Char('?') + folder + QLatin1Char('?') + items;
}

} // namespace

namespace ContextMenu {

std::vector<ServiceMenus::Action> Actions(const ShellSettings &settings,
                                          const QString &languageFile, const QString &programFolder)
{
    std::vector<ServiceMenus::Action> actions;
    for (const MenuEntry &entry : kEntries) {
        // The member pointer picks this entry's flag out of settings; entries switched off are
        // skipped.
        if (!(settings.*entry.setting))
            continue;
        ServiceMenus::Action action;
        action.id = QLatin1String(entry.id);
        // "&" marks a mnemonic in the language texts; menus of other programs show it as is.
        action.caption = GetLangText(languageFile, entry.caption).remove(QLatin1Char('&'));
        const QString shellSwitch = QLatin1String(entry.shellSwitch);
        // An empty switch means the entry starts kestra itself with no extra argument; any other
        // switch starts dummy with the switch as its first argument.
        if (shellSwitch.isEmpty()) {
            action.program = FileAssociations::kestraProgram(programFolder);
        } else {
            action.program = FileAssociations::dummyProgram(programFolder);
            action.arguments << shellSwitch;
        }
        action.archivesOnly = entry.archivesOnly;
        action.singleFile = entry.archivesOnly;
        actions.push_back(action);
    }
    return actions;
}

bool Register(const ShellSettings &settings, const QString &languageFile,
              const QString &programFolder)
{
    // Returns the result of writeMenus.
    return ServiceMenus::writeMenus(Actions(settings, languageFile, programFolder),
                                    menuExtensions());
}

void Unregister()
{
    ServiceMenus::removeMenus();
}

bool IsRegistered()
{
    // Registered means at least one service-menu file exists.
    return !ServiceMenus::menuFiles().isEmpty();
}

QString DummyArgument(const QStringList &arguments)
{
    // Every accepted form is a switch followed by at least one path.
    if (arguments.size() < 2)
        return {};
    const QString shellSwitch = arguments.first();
    static const QStringList extractSwitches{QStringLiteral("/ext1"), QStringLiteral("/ext2")};
    static const QStringList addSwitches{QStringLiteral("/add1"), QStringLiteral("/add2"),
                                         QStringLiteral("/add3"), QStringLiteral("/add4")};
    if (extractSwitches.contains(shellSwitch)) {
        // Extraction takes exactly one non-empty path; the result is the switch glued to the
        // absolute path, as "/ext1" + "/home/u/a.zip" gives "/ext1/home/u/a.zip".
        if (arguments.size() != 2 || arguments[1].isEmpty())
            return {};
        return shellSwitch + QDir::cleanPath(QFileInfo(arguments[1]).absoluteFilePath());
    }
    if (!addSwitches.contains(shellSwitch))
        return {};
    const QString list = addList(arguments.mid(1));
    // An add switch with nothing left to add gives an empty result rather than a bare switch.
    return list.isEmpty() ? QString() : shellSwitch + list;
}

} // namespace ContextMenu
