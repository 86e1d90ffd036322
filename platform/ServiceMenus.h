#pragma once
// Context-menu entries for the file managers that read them from plain files:
//   - KDE:  dataHome + "kio/servicemenus/kestra-archives.desktop" (entries for archives) and
//           "kestra-files.desktop" (entries for any file or folder), marked executable as the
//           file manager requires;
//   - Nemo: dataHome + "nemo/actions/kestra-<id>.nemo_action", one file per entry;
//   - Nautilus: one executable script per entry in dataHome + "nautilus/scripts/Kestra/", named
//           after its caption (the name is what the Scripts menu shows) and carrying a marker
//           line, so that only our scripts are ever removed; the folder goes when it is empty;
//   - Thunar: <action> elements with unique ids "kestra-<id>" in configHome + "Thunar/uca.xml",
//     a file the user's own actions share: only our elements are added or taken out, the rest
//     of the text stays as it is, and a file that is not of the expected shape is left alone.
// The files are all named "kestra-*", so removing them never touches another program's menus.

#include <QString>
#include <QStringList>
#include <vector>

namespace ServiceMenus {

struct Action
{
    QString id;                // letters and digits only: part of file and action names
    QString caption;           // shown in the menu
    QString program;           // full path of the program started
    QStringList arguments;     // given before the selected paths
    bool archivesOnly = false; // shown for archive files (the extensions below) only
    bool singleFile = false;   // one selected item; otherwise any number of files and folders
};

// Replaces our menu files with ones for actions. extensions: archive file extensions without
// their dots, for the archivesOnly entries. False when a file cannot be written.
bool writeMenus(const std::vector<Action> &actions, const QStringList &extensions);

// Removes every menu file of ours.
void removeMenus();

// Our menu files that exist now (uca.xml when it holds one of our actions).
QStringList menuFiles();

// The folders the files go to (ending in "/").
QString kdeServiceMenuFolder();
QString nemoActionFolder();
QString thunarActionsFile();
QString nautilusScriptFolder();

} // namespace ServiceMenus
