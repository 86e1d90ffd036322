#pragma once
// Installing and removing plug-ins. A package (".kpg") is a ZIP archive whose files go, without
// their folder names, into the plug-ins folder. It is unpacked through a private archive
// directory into a scratch folder and checked there first: a package that would leave an
// unusable plug-in behind installs nothing. The files a package installed are recorded, so that
// removing the plug-in deletes only those, whatever its ".ini" lists.

#include <QString>
#include <QStringList>

class TCakDir2;

namespace PluginPackages {

struct InstallResult
{
    bool Installed = false;
    QString Error;       // why nothing was installed
    QStringList Files;   // the file names written into the plug-ins folder
    QStringList Plugins; // the plug-in names (library file names without ".so")
};

// Unpacks package and, when it holds at least one plug-in whose library, ".ini" (with a
// five-digit "MENUTAG", the only item numbers the menu can find) and ".bmp" are all there,
// copies every file into pluginsFolder (ending in "/"), replacing files of the same name.
// directory is a private archive directory used only for this; recordFile keeps which files
// each plug-in brought.
InstallResult Install(TCakDir2 &directory, const QString &package, const QString &pluginsFolder,
                      const QString &recordFile);

// Removes plug-in name: the files its ".ini" lists under "UNINSTALL" that lie in pluginsFolder
// and, when the plug-in was installed from a package, that the package brought; then the ".ini".
// Answers the files deleted.
QStringList Uninstall(const QString &name, const QString &pluginsFolder, const QString &recordFile);

// The installed plug-ins: names of the "*.so" files in pluginsFolder, sorted.
QStringList InstalledPlugins(const QString &pluginsFolder);

} // namespace PluginPackages
