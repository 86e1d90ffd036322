/*
 * Lists unbel32.so archives without an open handle. FindOpen keeps the archive's full UTF-8 path,
 * FindFirst and FindNext pass that path to the module on each call, and FindClose clears it, so
 * FindOpen must run first. Unpacking sends "x" with only the user options, the archive and the
 * folder.
 */
#include "adapters/common_archiver/Bel32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

#include <QFileInfo>

ArchiverModule &TBel32::Module()
{
    return FamilyModule(BelModule);
}

int TBel32::UnpackFiles(const ArchiverCall &call)
{
    TCmdOpt cmd;
    cmd.Add(call.Options->UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    return runCommand(QStringLiteral("x"), cmd, call);
}

void *TBel32::FindOpen(void *, const QString &fileName, quint32)
{
    // The returned pointer points into m_listedName and is valid only until that buffer changes or
    // is cleared.
    m_listedName = QFileInfo(fileName).absoluteFilePath().toUtf8();
    return m_listedName.data();
}

int TBel32::FindFirst(void *, ArchiveEntryInfo &info, const QString &wildName)
{
    // The module is loaded here; FindNext looks up its entry point without loading, so it relies
    // on FindFirst having run.
    LoadDLL();
    // Cleared so no field from an earlier entry survives into this one.
    info = ArchiveEntryInfo{};
    auto first = reinterpret_cast<ArchiverFindFirstFunction>(module().proc("FindFirst"));
    return first(m_listedName.data(), wildName.toUtf8().constData(), &info);
}

int TBel32::FindNext(void *, ArchiveEntryInfo &info)
{
    auto next = reinterpret_cast<ArchiverFindNextFunction>(module().proc("FindNext"));
    return next(m_listedName.data(), &info);
}

int TBel32::FindClose(void *)
{
    m_listedName.clear();
    return 0;
}

bool TBel32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    return TArchiver::SetOwnerWindow(window, proc);
}

bool TBel32::KillOwnerWindow(void *window)
{
    return TArchiver::KillOwnerWindow(window);
}
