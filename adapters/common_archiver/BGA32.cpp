/*
 * Builds one command line for bga32.so's four commands through run. The options become switches,
 * then the archive, the folder where the command takes one, and the file list where it takes one
 * are added before runCommand sends the line.
 */
#include "adapters/common_archiver/BGA32.h"

#include "adapters/common_archiver/ArchiverMembers.h"

ArchiverModule &TBGA32::Module()
{
    return FamilyModule(BgaModule);
}

int TBGA32::run(const QString &command, const ArchiverCall &call, bool withFolder, bool withFiles)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.AddSwitch(QStringLiteral("a"), o.A > 0);
    // Any C of 0 or less, including the unset -1, gives "-n"; 1 or more gives "-o".
    cmd.Add(o.C <= 0 ? QStringLiteral("-n") : QStringLiteral("-o"));
    cmd.AddSwitch(QStringLiteral("i"), o.N > 0 || OwnerWindow);
    cmd.AddSwitch(QStringLiteral("r"), o.R > 0);
    // An unset X (-1) counts as 0 here, so "j" is added unless X is positive.
    cmd.AddSwitch(QStringLiteral("j"), o.X <= 0);
    cmd.AddInt(QStringLiteral("l"), o.Jm);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, withFolder ? call.Folder : QString());
    if (withFiles)
        addFileList(cmd, call);
    return runCommand(command, cmd, call);
}

int TBGA32::UnpackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("x"), call, true, true);
}

int TBGA32::PackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("a"), call, true, true);
}

int TBGA32::RemoveItems(const ArchiverCall &call)
{
    // Remove passes no folder, only the archive and the entry names.
    return run(QStringLiteral("d"), call, false, true);
}

int TBGA32::MakeSfx(const ArchiverCall &call)
{
    // The self-extractor command gets the folder but no file list.
    return run(QStringLiteral("s"), call, true, false);
}
