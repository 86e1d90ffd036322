#pragma once
// Plug-ins: a library "N.so" in the plug-ins folder with "N.ini" (menu place, captions, item
// number, uninstall list) and "N.bmp" (the item's picture). Libraries are loaded only for the
// length of one call.

#include <QString>
#include <QStringList>
#include <vector>

enum PluginInfoKind {
    PluginAuthor = 1,
    PluginVersion = 2,
    PluginLanguage = 3,
    PluginDescription = 4
};

struct PluginMenuItem
{
    QString Name;       // N
    int MenuId = 5;     // main-menu heading: 0 file ... 5 help
    QString Caption;    // "error" when the .ini has no caption
    QString BitmapFile; // N.bmp
    int Tag = 0;        // the item's number
};

struct PluginMenus
{
    std::vector<PluginMenuItem> Items;
    // One line per item: the number in decimal followed by the library's file name.
    QStringList PluginMenuMap;
};

// Adds one item per "*.so" in pluginsFolder (ending in "/"), in the order the file system lists
// them, to menus. language is the "Language" setting ("italiano.lng"). A plug-in without its
// ".bmp" throws EInOutError, leaving the items added before it in menus.
void LoadPlugins(const QString &pluginsFolder, const QString &language, PluginMenus &menus);

// The library file of the item numbered tag: the last map line whose first five characters are
// the number in decimal, so only five-digit numbers are ever found. Empty when none.
QString FindPluginFile(const QStringList &pluginMenuMap, int tag);

// Runs the plug-in of item tag: loads pluginsFolder + its file, calls "ShowForm" with the
// archive name (cut to 255 bytes) and the main window's centre, frees the library. False when
// no line matches tag. Throws KestraError "Unable to Load DLL" when the library cannot be
// loaded, and the loader's error text when it lacks "ShowForm". The caller minimises the main
// window before and restores it after a normal return.
bool RunPlugin(const QString &pluginsFolder, const QStringList &pluginMenuMap, int tag,
               const QString &archiveName, int centreX, int centreY);

// The text of kind from the library's "GetInfo"; the same errors as RunPlugin.
QString GetPluginInfo(const QString &libraryFile, PluginInfoKind kind);

// The files listed under "UNINSTALL" in N.ini ("ITEM1", "ITEM2", ...), relative to the plug-ins
// folder; the list ends at "***END***" or at the first missing or empty item.
QStringList PluginUninstallList(const QString &iniFile);
