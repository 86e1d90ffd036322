#pragma once
// Which extensions belong to which program of the suite. One association of an extension E is
// kept twice: in the registry store under the layout RegisterExtension writes (the dot key names
// "KESTRA3." + E), and on the desktop (the program's desktop entry lists E's MIME type and is the
// type's default application). E counts as ours when its dot key names "KESTRA3." + E, compared
// in upper case.

#include <QString>
#include <QStringList>

namespace FileAssociations {

// The archive extensions the configuration dialog offers, in its order.
QStringList archiveExtensions();

// E's dot key names this program.
bool isAssociatedWithThisProgram(const QString &ext);

// Writes the association of ext with programFile and iconFile in the store and on the desktop.
// Nothing is written, and false answered, when programFile does not exist.
bool associate(const QString &ext, const QString &programFile, const QString &iconFile);

// Removes ext's association when, and only when, it is this program's; an extension that belongs
// to another program is left alone (false).
bool dissociate(const QString &ext);

// Tells the desktop that associations changed.
void notifyShell();

// ".zip" with kestra and its icon ("SI" of the start-up question); notifies the desktop.
bool associateZip(const QString &programFolder, const QString &iconsFolder);

// The start-up step for the suite's own data files: when ".ksk" is not ours, associate "kpg" and
// then "ksk" with programFolder + "dummy" (icons iconsFolder + "kpg.ico" and "ksk.ico") and tell
// the desktop. Errors are swallowed: start-up goes on whatever happens here. True when it
// associated.
bool associateOwnDataFiles(const QString &programFolder, const QString &iconsFolder);

// The program files of the suite in programFolder.
QString kestraProgram(const QString &programFolder);
QString dummyProgram(const QString &programFolder);

} // namespace FileAssociations
