#pragma once
// Kestra's entries in the file managers' context menus. Which entries are shown comes from
// "OPTIONS SHELL"; their captions from the language file:
//
//   setting  caption  starts
//   Ext1     6046     kestra FILE                  open the archive
//   Ext2     6047     dummy /ext2 FILE             extract into a folder the user picks
//   Ext3     6048     dummy /ext1 FILE             extract beside the archive
//   Add1     6105     dummy /add2 FILES...         new archive at once, fixed options
//   Add2     6049     dummy /add3 FILES...         new archive handed to the mail program
//   Add3     6050     dummy /add4 FILES...         add to an existing archive
//   Add4     6051     dummy /add1 FILES...         new archive with its options page
//
// File managers pass the selection as separate arguments after the switch; dummy turns that
// form into its one-argument form with DummyArgument before dispatching.

#include "app/settings/Settings.h"
#include "platform/ServiceMenus.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace ContextMenu {

// The menu entries that settings switches on, in the order above.
std::vector<ServiceMenus::Action>
Actions(const ShellSettings &settings, const QString &languageFile, const QString &programFolder);

// Writes the service-menu files for the entries switched on (removing ours first).
bool Register(const ShellSettings &settings, const QString &languageFile,
              const QString &programFolder);
// Removes every service-menu file of ours.
void Unregister();
// Our service-menu files exist.
bool IsRegistered();

// dummy's one argument (switch immediately followed by its data) from the file managers' form
// [switch, path, path...]:
//   "/ext1", "/ext2": the switch and the absolute path of the one archive;
//   "/add1".."/add4": the switch, then the "?"-separated list: proposed archive name (the single
//   item's name without extension, or the folder's name, + ".zip"), the items' folder ending in
//   "/", and every item relative to it (folders as name + "/*.*"), each field followed by "?".
// Items outside the first item's folder and names holding "?" (which would split the list) are
// left out. Empty when arguments are not of that form or nothing is left to add.
QString DummyArgument(const QStringList &arguments);

} // namespace ContextMenu
