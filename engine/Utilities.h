#pragma once
// Free-standing routines that the engine, the adapters and the application share: path text,
// folders and files, size text, wildcard expansion, running and opening files, the registry
// helpers with the association layout, desktop shortcuts and mail.
//
// On this platform the folder separator is "/" in file paths and in the folder texts of
// archive entries; there are no drive letters.

#include "engine/ArchiveTypes.h"
#include "platform/RegistryStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// --- Path text (nothing touches the disk) -------------------------------------------------
QString AppendSlash(const QString &path);         // "" stays ""; adds "/" unless present
QString RemoveTrailingSlash(const QString &path); // drops one trailing "/"
QString RemoveLeadingSlash(const QString &path);  // drops one leading "/"
QString RemoveDrive(const QString &path);      // drops a leading "/" (stored names become relative)
QString RemoveExtension(const QString &name);  // "a.tar.gz" -> "a.tar"; "dir.x/file" unchanged
QString SlashToBackslash(const QString &path); // "\" -> "/": normalises a stored name's separators
QString ReplaceChar(const QString &text, QChar from, QChar to);
QString TopFolder(const QString &path);       // "a/b/c/" -> "a"; "a" -> "a"
QString ExtractFileName(const QString &path); // text after the last "/"
QString ExtractFilePath(const QString &path); // text up to and including the last "/"
QString ExtractFileExt(const QString &path);  // from the name's last ".", dot included; "" if none
// Windows-style wildcard match, case ignored: "*" any run, "?" one character, "[a-c]" sets;
// "*.*" matches every name, with or without a dot.
bool MatchesMask(const QString &name, const QString &mask);

// The file an entry named relativeName (folders separated by "/") is written to below
// targetFolder, or nullopt when it would land outside it: an absolute name, a ".." component,
// an empty name, or a folder on the way that is a link pointing out of targetFolder. Every path
// built from archive contents goes through here.
std::optional<QString> SafeTargetPath(const QString &targetFolder, const QString &relativeName);

// --- Folders and files --------------------------------------------------------------------
QString ProgramFolder(); // folder of the running program, ending in "/"
QString TempRoot();      // system temp + "KESTRA3TEMP/", created on every call
QString NewTempFolder(); // fresh empty TempRoot() + n + "/" (n from the millisecond tick)
void ForceFolder(const QString &path);    // with missing parents; throws EInOutError on failure
qint64 FileSizeOf(const QString &file);   // 0 when missing
QString ShortNameOf(const QString &file); // the long name (no 8.3 names here); "" when missing
QStringList ExpandFileList(const QString &spec, bool recurse);
// Creates target and appends the files whose names are not empty; throws EInOutError.
void ConcatFiles(const QString &first, const QString &second, const QString &third,
                 const QString &target);
bool CreateShortcut(const QString &linkFile, const QString &target);

// --- Dates ----------------------------------------------------------------------------------
TDateTime DateTimeFromQt(const QDateTime &when); // local time, days since 30 Dec 1899
QDateTime DateTimeToQt(TDateTime when);
TDateTime Now();
TDateTime FileTimeOf(const QString &file); // last-modified time; 0 when missing
bool SetFileTime(const QString &file, TDateTime when);
// MS-DOS date and time words; 0 when both are 0 or the pair is not a valid date.
TDateTime DosDateToDateTime(quint16 dosDate, quint16 dosTime);
// The inverse; false when when lies outside 1980-2107.
bool DateTimeToDosDate(TDateTime when, quint16 &dosDate, quint16 &dosTime);

// --- Sizes ----------------------------------------------------------------------------------
// "0 kb"; else size/1000 as "##0.00" up to 999.99, "###,###,###,##0" above, with the locale's
// separators, then " kb".
QString FormatSizeKb(qint64 size);

// --- Running and opening files --------------------------------------------------------------
bool RunFile(const QString &file, const QString &parameters);
bool RunFileAndWait(const QString &file, const QString &parameters);
// The two flags of the RunFileAndWait loop (cleared when it starts).
extern bool StopWaiting;
extern bool TerminateWaiting;
bool InstallInf(const QString &file);   // opens the .inf with its desktop application
bool MergeRegFile(const QString &file); // merges a REGEDIT4/5 file into the registry store

// --- Registry helpers -------------------------------------------------------------------------
QString ReadRegString(RegistryRoot root, const QString &key, const QString &name);
void WriteRegString(RegistryRoot root, const QString &key, const QString &name,
                    const QString &value);
void DeleteRegValue(RegistryRoot root, const QString &key, const QString &name);
QStringList RegSubKeyNames(RegistryRoot root, const QString &key);
QStringList RegValueNames(RegistryRoot root, const QString &key);
void DeleteRegKeyTree(RegistryRoot root, const QString &key);
void RegisterExtension(const QString &ext, const QString &programFile, const QString &iconFile);
void UnregisterExtension(const QString &ext);

// --- Mail -------------------------------------------------------------------------------------
// Sends one message with one attachment; failures are shown in an error box (never thrown).
// Answers the result number (0 success, see MailResultText).
int SendMail(const QString &subject, const QString &body, const QString &senderName,
             const QString &senderAddress, const QString &recipientName,
             const QString &recipientAddress, const QString &attachmentPath,
             const QString &attachmentName, bool showDialog);
// The error text of a mail result, empty for results that show nothing.
QString MailResultText(int result);
