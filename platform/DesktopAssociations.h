#pragma once
// File associations on the desktop: a program's desktop entry in $XDG_DATA_HOME/applications
// whose MimeType list names the types it owns, and its place as the default application of
// each type in $XDG_CONFIG_HOME/mimeapps.list. Only our own lines and files are ever removed:
// other programs' defaults, other types and unknown lines are left as they are.

#include <QString>
#include <QStringList>

namespace DesktopAssociations {

// $XDG_DATA_HOME (else ~/.local/share), ending in "/".
QString dataHome();
// dataHome() + "applications/".
QString applicationsFolder();
// $XDG_CONFIG_HOME (else ~/.config) + "/mimeapps.list".
QString mimeAppsListFile();

// The desktop id of the entry that opens files with programFile: "kestra.desktop" for kestra,
// "kestra-" + base name + ".desktop" for the other programs of the suite.
QString desktopIdForProgram(const QString &programFile);

// The MIME type of files named "x." + ext. An extension the MIME database does not know gets a
// type of our own, "application/x-kestra-" + ext, described by a package file in
// dataHome() + "mime/packages/" (written when the association is added). Empty for an extension
// with characters other than letters, digits, "_", "+" and "-".
QString mimeTypeForExtension(const QString &ext);

struct Application
{
    QString program;     // full path of the program file
    QString name;        // shown name
    QString icon;        // icon file or theme name; may be empty
    bool hidden = false; // NoDisplay: opens files but is not listed in menus
};

// Adds ext's type to the MimeType list of the program's entry (creating the entry) and puts the
// entry first in the type's default list, keeping the programs that were there behind it.
// False when a file cannot be written or ext has no type.
bool addAssociation(const Application &application, const QString &ext);

// Removes ext's type from the entry of desktopId (deleting the entry when it owns no type any
// more) and desktopId from the type's default list; other programs named there stay. Our own
// type package for ext is removed too.
bool removeAssociation(const QString &desktopId, const QString &ext);

// The types listed in the entry's MimeType line; empty when it does not exist.
QStringList entryMimeTypes(const QString &desktopId);
// The default list of mimeType in mimeapps.list's [Default Applications], in order.
QStringList defaultApplications(const QString &mimeType);

// The program file of the desktop's default application for mimeType: the entry named first in
// mimeapps.list, else the one xdg-mime names, its Exec program found on the PATH. Empty when
// there is none.
QString defaultProgramForType(const QString &mimeType);

// Tells the desktop that associations changed: update-desktop-database on the applications
// folder and update-mime-database on dataHome() + "mime", each when the program is installed.
void notifyChanged();

} // namespace DesktopAssociations
