/*
 * Builds one unpack command for the RAR family module from the options, then adds the user
 * options, the archive, the folder and the names, and runs it.
 */
#include "adapters/common_archiver/Rar32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

ArchiverModule &TRar32::Module()
{
    return FamilyModule(RarModule);
}

int TRar32::UnpackFiles(const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.AddSwitch(QStringLiteral("u"), o.C <= 0);
    cmd.AddSwitch(QStringLiteral("y"), o.M > 0);
    cmd.AddSwitch(QStringLiteral("s"), o.P > 0);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    addFileList(cmd, call);
    // Any nonzero X, including -1, selects "-x".
    return runCommand(o.X != 0 ? QStringLiteral("-x") : QStringLiteral("-e"), cmd, call);
}
