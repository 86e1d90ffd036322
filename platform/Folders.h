#pragma once
// Where Kestra's files live on this desktop. Every folder text ends in "/".

#include <QString>

namespace Folders {

// The running executable's file (/proc/self/exe, links resolved).
QString programPath();
// Folder of the running executable. Tests may point it elsewhere.
QString programFolder();
void setProgramFolderOverride(const QString &folder); // empty restores the real one

// $XDG_CONFIG_HOME, else ~/.config.
QString configHome();
// configHome() + "/Kestra3/".
QString settingsFolder();
// $TMPDIR, else /tmp.
QString systemTempFolder();
// Makes `folder` (and its parents) exist as a real folder that only this user can enter: created
// with mode 0700, an existing one of ours narrowed to 0700. False when the name is taken by a
// link, a file or a folder of another user, which must then not be used: in a shared temporary
// folder anyone can create such a name first.
bool makePrivateFolder(const QString &folder);
// The XDG documents and desktop folders (xdg-user-dirs), else ~/Documents and ~/Desktop.
QString documentsFolder();
QString desktopFolder();

} // namespace Folders
