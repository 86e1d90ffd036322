/*
 * Unpacks GCA archives through the family module. N, X and Y become "-sx", "-xx" and "-yx" unless
 * they are -1, followed by the user options, the archive, the folder and the names. The
 * owner-window calls go straight to TArchiver.
 */
#include "adapters/common_archiver/GCA32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

ArchiverModule &TGCA32::Module()
{
    return FamilyModule(GcaModule);
}

int TGCA32::UnpackFiles(const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.AddInt(QStringLiteral("sx"), o.N);
    cmd.AddInt(QStringLiteral("xx"), o.X);
    cmd.AddInt(QStringLiteral("yx"), o.Y);
    // User options come after the generated switches and are added as given.
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    const int names = addFileList(cmd, call);
    // "ex" when names were added, otherwise "e".
    return runCommand(names > 0 ? QStringLiteral("ex") : QStringLiteral("e"), cmd, call);
}

bool TGCA32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    return TArchiver::SetOwnerWindow(window, proc);
}

bool TGCA32::KillOwnerWindow(void *window)
{
    return TArchiver::KillOwnerWindow(window);
}
