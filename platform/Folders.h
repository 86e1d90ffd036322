#pragma once
// Where Kestra's files live on this desktop. Every folder text ends in "/".

#include <QString>

namespace Folders {

// Folder of the running executable (/proc/self/exe). Tests may point it elsewhere.
QString programFolder();
void setProgramFolderOverride(const QString &folder); // empty restores the real one

// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();
// configHome() + "/Kestra3/".
QString settingsFolder();
// $TMPDIR, else /tmp.
QString systemTempFolder();
// The XDG documents and desktop folders (xdg-user-dirs), else ~/Documents and ~/Desktop.
QString documentsFolder();
QString desktopFolder();

} // namespace Folders
