/*
 * Unpacks IMP archives with "x" through the family module. It passes "-a" when P > 0, then the
 * user options, the archive, the folder and the names. The owner-window calls use TArchiver
 * directly.
 */
#include "adapters/common_archiver/Imp32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

ArchiverModule &TImp32::Module()
{
    return FamilyModule(ImpModule);
}

int TImp32::UnpackFiles(const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.AddSwitch(QStringLiteral("a"), o.P > 0);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    addFileList(cmd, call);
    return runCommand(QStringLiteral("x"), cmd, call);
}

bool TImp32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    return TArchiver::SetOwnerWindow(window, proc);
}

bool TImp32::KillOwnerWindow(void *window)
{
    return TArchiver::KillOwnerWindow(window);
}
