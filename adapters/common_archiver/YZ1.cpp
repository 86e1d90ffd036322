/*
 * Drives yz1 through one command builder: unpacking and packing both go through run, which turns
 * the option record into switches and hands the finished command to the shared runner. MakeSfx
 * works on its own. It picks a stub from the program folder, joins the stub and the archive into
 * an .exe file, then appends the archive's size as a trailer.
 */
#include "adapters/common_archiver/YZ1.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QFile>
#include <QFileInfo>

ArchiverModule &TYZ1::Module()
{
    return FamilyModule(YZ1Module);
}

int TYZ1::run(const QString &command, const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    int c = o.C;
    // y comes from M: M of 0 or 2 gives 2, M of 1 gives 1, M of 9 gives 0, and any other M leaves
    // -1.
    int y = -1;
    if (o.M == 0 || o.M == 2)
        y = 2;
    else if (o.M == 1)
        y = 1;
    else if (o.M == 9)
        y = 0;
    // When y is 2, c is forced to 2 whatever C held; for example M = 0 and C = 5 give "c 2" and "y
    // 2".
    if (y == 2)
        c = 2;
    TCmdOpt cmd;
    cmd.Add(QStringLiteral("-+"));
    cmd.AddInt(QStringLiteral("c"), c);
    cmd.AddInt(QStringLiteral("y"), y);
    // The "i" switch goes in when N is positive or an owner window is set.
    cmd.AddSwitch(QStringLiteral("i"), o.N > 0 || OwnerWindow);
    cmd.AddInt(QStringLiteral("z"), o.P);
    cmd.AddInt(QStringLiteral("x"), o.X);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    addFileList(cmd, call);
    return runCommand(command, cmd, call);
}

int TYZ1::UnpackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("x"), call);
}

int TYZ1::PackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("c"), call);
}

int TYZ1::MakeSfx(const ArchiverCall &call)
{
    QString stub;
    if (call.Options->Gw <= 0) {
        stub = ProgramFolder() + QStringLiteral("yzdos16.sfx");
        if (!QFileInfo(stub).isFile())
            throw EArchiver(QStringLiteral("Yz1 yzdos16.sfx Exception"));
    } else {
        stub = ProgramFolder() + QStringLiteral("yzw32cui.sfx");
        if (!QFileInfo(stub).isFile())
            stub = ProgramFolder() + QStringLiteral("yzdec.exe");
        if (!QFileInfo(stub).isFile())
            throw EArchiver(QStringLiteral("Yz1 yzw32cui.sfx yzdec.exe Exception"));
    }
    const QFileInfo archive(call.ArchiveName);
    const QString name = archive.completeBaseName() + QStringLiteral(".exe");
    // With no destination folder the .exe goes beside the archive; for example "/a/b.yz1" gives
    // "/a/b.exe".
    const QString output = call.Folder.isEmpty() ? archive.path() + QLatin1Char('/') + name
                                                 : AppendSlash(call.Folder) + name;
    JoinSelfExtractor(stub, call.ArchiveName, output, QString());
    // The archive's size closes the file, as four big-endian bytes.
    const quint32 size = quint32(archive.size());
    const char trailer[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    QFile file(output);
    // On a failed open or short write the output is deleted, so no .exe is left without its
    // trailer.
    if (!file.open(QIODevice::Append) || file.write(trailer, 4) != 4) {
        file.close();
        QFile::remove(output);
        throw EInOutError(QStringLiteral("Cannot write ") + output);
    }
    return 0;
}
