/*
 * Builds cab32.so command lines through one run helper. The options become switches, then the
 * archive and folder are added, and every command except the self-extractor also gets the file
 * list. Only unpacking turns the archive name into an absolute path first.
 */
#include "adapters/common_archiver/Cab32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

#include <QFileInfo>

ArchiverModule &TCab32::Module()
{
    return FamilyModule(CabModule);
}

int TCab32::run(const QString &command, const ArchiverCall &call, const QString &archive,
                bool withFiles)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    // "o" is added only when C is exactly 1; 2 or the unset -1 leaves it out.
    cmd.AddSwitch(QStringLiteral("o"), o.C == 1);
    cmd.AddSwitch(QStringLiteral("i"), o.N > 0 || OwnerWindow);
    cmd.AddSwitch(QStringLiteral("r"), o.R > 0);
    // "j" is added only when X is exactly 0, so an unset X (-1) leaves it out, unlike BGA32.
    cmd.AddSwitch(QStringLiteral("j"), o.X == 0);
    cmd.AddSwitch(QStringLiteral("q"), o.Ji > 0);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, archive, call.Folder);
    if (withFiles)
        addFileList(cmd, call);
    return runCommand(command, cmd, call);
}

int TCab32::UnpackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("-x"), call, QFileInfo(call.ArchiveName).absoluteFilePath(), true);
}

int TCab32::PackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("-a"), call, call.ArchiveName, true);
}

int TCab32::MakeSfx(const ArchiverCall &call)
{
    // The self-extractor is built from the archive and folder alone, with no file list.
    return run(QStringLiteral("-f"), call, call.ArchiveName, false);
}
