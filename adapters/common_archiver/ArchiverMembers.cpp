/*
 * Maps archiver types to member classes and to the shared module each one drives, and builds the
 * command lines of the LHA, 7z and tar members. moduleRows gives each MemberModule its file,
 * entry-point prefix and load message. FamilyModule creates one ArchiverModule per row on first
 * use and keeps it for the program's life, so every member instance of a type shares one loaded
 * module and one entry-point cache. memberRows picks the member class for a type, and
 * CreateCheckingMember narrows it to a TModuleArchiver for content detection. Each builder appends
 * switches in a fixed order, then user options, archive, folder and files, and hands the text to
 * runCommand.
 */
#include "adapters/common_archiver/ArchiverMembers.h"

#include "adapters/common_archiver/Arj32.h"
#include "adapters/common_archiver/BGA32.h"
#include "adapters/common_archiver/Cab32.h"
#include "adapters/common_archiver/GCA32.h"
#include "adapters/common_archiver/Imp32.h"
#include "adapters/common_archiver/Rar32.h"
#include "adapters/common_archiver/XacRett32.h"
#include "adapters/common_archiver/YZ1.h"
#include "adapters/common_archiver/Zip32.h"

#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QDir>
#include <QFileInfo>

// --- Modules ----------------------------------------------------------------------------------

namespace {

struct ModuleRow
{
    const char *fileName;
    const char *prefix;
    const char *loadMessage; // the EArchiver text when it cannot be loaded
};

// Indexed by MemberModule, so the rows must follow that enumeration's order and number
// ModuleCount; the file is looked up in the program folder and the prefix is put before each
// entry-point name.
constexpr ModuleRow moduleRows[ModuleCount] = {
    {"7-zip32.so", "SevenZip", "7-ZIP32.DLL Exception"},
    {"unlha32.so", "Unlha", "Lha UNLHA32.DLL Exception"},
    {"unzip32.so", "UnZip", "ZIP UNZIP32.DLL ZIP32J.DLL Exception"},
    {"zip32j.so", "Zip", "ZIP UNZIP32.DLL ZIP32J.DLL Exception"},
    {"lmzip32.so", "Unzip", "ZIP UNZIP32.DLL ZIP32J.DLL Exception"},
    {"cab32.so", "Cab", "CAB CAB32.DLL Exception"},
    {"tar32.so", "Tar", "tar/tgz/taz/bz2 tar32.dll"},
    {"unrar32.so", "Unrar", "UNRAR32.DLL"},
    {"unarj32j.so", "Unarj", "ARJ UNARJ32J.DLL Exception"},
    {"bga32.so", "Bga", "Bga BGA32.DLL Exception"},
    {"ungca32.so", "UnGCA", "UnGCA UNGCA32.DLL Exception"},
    {"yz1.so", "Yz1", "Yz1 LoadDll Exception"},
    {"unbel32.so", "Unbel", "Unbel UNBEL32.DLL Exception"},
    {"unimp32.so", "Unimp", "Imp UnImp32.DLL Exception"},
    {"xacrett.so", "XacRett", "XACRETT.DLL Exception"},
};

} // namespace

ArchiverModule &FamilyModule(MemberModule which)
{
    // The function-local array is created once, and each slot is filled on its first request and
    // not replaced, so references returned earlier stay valid; FreeAllDLLs unloads modules but
    // keeps the objects.
    static std::unique_ptr<ArchiverModule> modules[ModuleCount];
    std::unique_ptr<ArchiverModule> &module = modules[which];
    if (!module) {
        const ModuleRow &row = moduleRows[which];
        module = std::make_unique<ArchiverModule>(row.fileName, row.prefix, row.loadMessage);
    }
    return *module;
}

namespace {

template <class Member> std::unique_ptr<TArchiver> create(ArchiverModule &)
{
    // The module argument is not used by this factory.
    return std::make_unique<Member>();
}

// The member class and module of each archiver type; ARJ and BEL archives are read by the
// XacRett member.
struct MemberRow
{
    TArchiverType type;
    MemberModule module;
    std::unique_ptr<TArchiver> (*create)(ArchiverModule &module);
};

// Searched in order, first match wins; the ARJ, BEL and XacRett types all get a TXacRett32 on the
// XacRett module, and a type with no row gets no member.
constexpr MemberRow memberRows[] = {
    {At7z, SevenZipModule, create<TSevenZip32>},
    {AtLha, LhaModule, create<TLha32>},
    {AtTar, TarModule, create<TTar32>},
    {AtTgz, TarModule, create<TTgz32>},
    {AtBZ2, TarModule, create<TBZ232>},
    {AtZip, ZipModule, create<TZip32>},
    {AtCab, CabModule, create<TCab32>},
    {AtRar, RarModule, create<TRar32>},
    {AtBga, BgaModule, create<TBGA32>},
    {AtYz1, YZ1Module, create<TYZ1>},
    {AtGCA, GcaModule, create<TGCA32>},
    {AtImp, ImpModule, create<TImp32>},
    {AtArj, XacRettModule, create<TXacRett32>},
    {AtBel, XacRettModule, create<TXacRett32>},
    {AtXacRett, XacRettModule, create<TXacRett32>},
};

} // namespace

ArchiverModule &TLha32::Module()
{
    return FamilyModule(LhaModule);
}

ArchiverModule &TSevenZip32::Module()
{
    return FamilyModule(SevenZipModule);
}

ArchiverModule &TTar32::Module()
{
    return FamilyModule(TarModule);
}

std::unique_ptr<TArchiver> CreateArchiverMember(TArchiverType type)
{
    for (const MemberRow &row : memberRows)
        if (row.type == type)
            return row.create(FamilyModule(row.module));
    // No row means null, which setArchiverType stores as the member.
    return nullptr;
}

bool IsMemberAvailable(TArchiverType type)
{
    for (const MemberRow &row : memberRows)
        if (row.type == type)
            return FamilyModule(row.module).isLoadable();
    return false;
}

std::unique_ptr<TModuleArchiver> CreateCheckingMember(TArchiverType type)
{
    // ARJ is checked by TArj32, not by the TXacRett32 that CreateArchiverMember gives for AtArj.
    if (type == AtArj)
        return std::make_unique<TArj32>();
    std::unique_ptr<TArchiver> member = CreateArchiverMember(type);
    if (auto *checking = dynamic_cast<TModuleArchiver *>(member.get())) {
        // Ownership moves to the returned pointer only after the cast succeeds; a member that is
        // not a TModuleArchiver is destroyed on return and null comes back.
        member.release();
        return std::unique_ptr<TModuleArchiver>(checking);
    }
    return nullptr;
}

void FreeAllDLLs()
{
    // Every slot is touched, so modules never used are created here and freed at once.
    for (int which = 0; which < ModuleCount; ++which)
        FamilyModule(MemberModule(which)).free();
}

// --- LHA --------------------------------------------------------------------------------------

int TLha32::run(const QString &command, const ArchiverCall &call, bool withFolder, bool withFiles)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    // "-+" always leads the command text.
    cmd.Add(QStringLiteral("-+"));
    // Jso set for any command, or Jse set for extraction, throws before anything runs; -1 is the
    // only value that passes.
    if ((command == QLatin1String("x") && o.Jse != -1) || o.Jso != -1)
        throw EArchiver(QStringLiteral("Assertion failed: ") +
                        (o.Jso != -1 ? QStringLiteral("jso") : QStringLiteral("jse")));
    // a1 is always added; in the table below n is forced to 1 whenever an owner window is
    // registered, whatever N holds.
    cmd.AddInt(QStringLiteral("a"), 1);
    const std::pair<const char *, qint8> first[] = {
        {"c", o.C}, {"e", o.E}, {"f", o.F}, {"h", o.H},
        {"i", o.I}, {"l", o.L}, {"m", o.M}, {"n", OwnerWindow ? qint8(1) : o.N},
        {"o", o.O}, {"p", o.P}, {"r", o.R}, {"s", o.S},
        {"t", o.T}, {"u", o.U}};
    // The tables fix the switch order: single-letter switches, then the j and g switches, with the
    // w folder, the jo, job, jz and gr strings and the jx names between them.
    for (const auto &[name, value] : first)
        cmd.AddInt(QLatin1String(name), value);
    cmd.AddDir(QStringLiteral("w"), o.W);
    const std::pair<const char *, qint8> second[] = {
        {"x", o.X},   {"y", o.Y},   {"z", o.Z},   {"jc", o.Jc}, {"jd", o.Jd}, {"je", o.Je},
        {"jf", o.Jf}, {"jh", o.Jh}, {"ji", o.Ji}, {"jm", o.Jm}, {"jn", o.Jn}};
    for (const auto &[name, value] : second)
        cmd.AddInt(QLatin1String(name), value);
    cmd.AddStr(QStringLiteral("jo"), o.Jo);
    cmd.AddStr(QStringLiteral("job"), o.Job);
    const std::pair<const char *, qint8> third[] = {
        {"jp", o.Jp},   {"jr", o.Jr},   {"jsb", o.Jsb}, {"jsc", o.Jsc}, {"jsd", o.Jsd},
        {"jse", o.Jse}, {"jsf", o.Jsf}, {"jsl", o.Jsl}, {"jso", o.Jso}, {"jss", o.Jss},
        {"jst", o.Jst}, {"jsv", o.Jsv}, {"jsz", o.Jsz}, {"jw", o.Jw}};
    for (const auto &[name, value] : third)
        cmd.AddInt(QLatin1String(name), value);
    cmd.AddFiles(QStringLiteral("jx"), o.Jx);
    const std::pair<const char *, qint8> fourth[] = {
        {"jyc", o.Jyc}, {"jyd", o.Jyd}, {"jyk", o.Jyk}, {"jyn", o.Jyn}, {"jyo", o.Jyo}};
    for (const auto &[name, value] : fourth)
        cmd.AddInt(QLatin1String(name), value);
    cmd.AddStr(QStringLiteral("jz"), o.Jz);
    const std::pair<const char *, qint8> fifth[] = {{"ga", o.Ga}, {"gd", o.Gd}, {"ge", o.Ge},
                                                    {"gf", o.Gf}, {"gj", o.Gj}, {"gm", o.Gm},
                                                    {"gn", o.Gn}, {"go", o.Go}, {"gp", o.Gp}};
    for (const auto &[name, value] : fifth)
        cmd.AddInt(QLatin1String(name), value);
    cmd.AddStr(QStringLiteral("gr"), o.Gr);
    cmd.AddInt(QStringLiteral("gs"), o.Gs);
    cmd.AddInt(QStringLiteral("gu"), o.Gu);
    cmd.AddInt(QStringLiteral("gw"), o.Gw);
    // User options come after every generated switch and before the archive name.
    cmd.Add(o.UserOptions);
    // RemoveItems passes no folder and MakeSfx no file list; the other commands pass both.
    addArchiveAndFolder(cmd, call.ArchiveName, withFolder ? call.Folder : QString());
    if (withFiles)
        addFileList(cmd, call);
    return runCommand(command, cmd, call);
}

int TLha32::UnpackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("x"), call, true, true);
}

int TLha32::PackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("u"), call, true, true);
}

int TLha32::RemoveItems(const ArchiverCall &call)
{
    return run(QStringLiteral("d"), call, false, true);
}

int TLha32::UpdateArchive(const ArchiverCall &call)
{
    return run(QStringLiteral("f"), call, true, true);
}

int TLha32::MakeSfx(const ArchiverCall &call)
{
    return run(QStringLiteral("s"), call, true, false);
}

// --- 7z ---------------------------------------------------------------------------------------

void *TSevenZip32::FindOpenWithPassword(void *ownerWindow, const QString &fileName, quint32 mode,
                                        const QString &password)
{
    // An empty password takes the plain open path, so OpenArchiveEx is bound only when a password
    // is given.
    if (password.isEmpty())
        return FindOpen(ownerWindow, fileName, mode);
    LoadDLL();
    auto open = reinterpret_cast<ArchiverOpenArchiveExFunction>(module().proc("OpenArchiveEx"));
    return open(ownerWindow, QFileInfo(fileName).absoluteFilePath().toUtf8().constData(), mode,
                password.toUtf8().constData());
}

int TSevenZip32::UnpackFiles(const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    // There are no short names here, so the archive and the folder are quoted instead.
    cmd.AddStr(QString(), call.ArchiveName);
    QString folder = call.Folder;
    // Trailing slashes are stripped, but a lone "/" is kept: "out//" becomes "out", while "/"
    // stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    cmd.AddStr(QStringLiteral("o"), folder);
    cmd.Add(o.UserOptions);
    addFileList(cmd, call);
    // X equal to 1 chooses x; any other value chooses e.
    return runCommand(o.X == 1 ? QStringLiteral("x") : QStringLiteral("e"), cmd, call);
}

int TSevenZip32::PackFiles(const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.Add(QStringLiteral("-t7z"));
    cmd.Add(QStringLiteral("-ms=off"));
    // SevenMethod 0, 1 and 2 choose the method switches; any other value adds none.
    switch (o.SevenMethod) {
    case 0:
        cmd.Add(QStringLiteral("-m0=PPMD -m0o=7"));
        break;
    case 1:
        cmd.Add(QStringLiteral("-m0=LZMA -mx"));
        break;
    case 2:
        cmd.Add(QStringLiteral("-m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3 -mx"));
        break;
    default:
        break;
    }
    cmd.AddStr(QString(), call.ArchiveName);
    cmd.Add(o.UserOptions);
    addFileList(cmd, call);
    const QString extension = QFileInfo(call.ArchiveName).suffix().toLower();
    // Only ".7z" and ".7zip" names, in any case, are packed; for others, such as "a.zip", the
    // command line is recorded and ARCHIVER_METHOD returned without calling the module.
    if (extension != QLatin1String("7z") && extension != QLatin1String("7zip")) {
        CommandLine = QStringLiteral("a") + cmd.Text;
        return ARCHIVER_METHOD;
    }
    // The module runs its packer in the current folder, where the relative names start.
    const QString previous = QDir::currentPath();
    // The current folder is process-wide, so it is restored on both the normal and the exception
    // path; an empty Folder leaves it unchanged.
    if (!call.Folder.isEmpty())
        QDir::setCurrent(call.Folder);
    int result;
    try {
        result = runCommand(QStringLiteral("a"), cmd, call);
    } catch (...) {
        QDir::setCurrent(previous);
        throw;
    }
    QDir::setCurrent(previous);
    return result;
}

int TSevenZip32::RemoveItems(const ArchiverCall &call)
{
    TCmdOpt cmd;
    cmd.AddStr(QString(), call.ArchiveName);
    cmd.Add(call.Options->UserOptions);
    addFileList(cmd, call);
    return runCommand(QStringLiteral("d"), cmd, call);
}

int TSevenZip32::UpdateArchive(const ArchiverCall &call)
{
    // The builder adds nothing for this command: the module receives an empty command line.
    return runCommand(QString(), TCmdOpt(), call);
}

int TSevenZip32::MakeSfx(const ArchiverCall &call)
{
    return runCommand(QString(), TCmdOpt(), call);
}

// --- TAR group --------------------------------------------------------------------------------

int TTar32::run(const QString &command, const ArchiverCall &call)
{
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.QuoteSeparately = true;
    // A positive A adds AH, zero adds I, and a negative A adds neither.
    cmd.AddSwitch(QStringLiteral("AH"), o.A > 0);
    cmd.AddSwitch(QStringLiteral("I"), o.A == 0);
    // The dialog switch is sent only when no owner window is registered and N is positive.
    cmd.AddSwitch(QStringLiteral("-display-dialog=0"), !OwnerWindow && o.N > 0);
    cmd.AddSwitch(QStringLiteral("g"), o.O > 0);
    cmd.AddInt(QStringLiteral("-check-all-path="), o.P);
    cmd.AddInt(QStringLiteral("-use-directory="), o.X);
    // addCompression is where TTgz32 and TBZ232 add their compression switch.
    addCompression(cmd, o);
    cmd.Add(o.UserOptions);
    cmd.AddStr(QStringLiteral("f"), call.ArchiveName);
    // The o folder goes through AddDir, and the file list comes last.
    cmd.AddDir(QStringLiteral("o"), call.Folder);
    addFileList(cmd, call);
    return runCommand(command, cmd, call);
}

int TTar32::UnpackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("x"), call);
}

int TTar32::PackFiles(const ArchiverCall &call)
{
    return run(QStringLiteral("c"), call);
}

int TTar32::RemoveItems(const ArchiverCall &call)
{
    ArchiverCall withoutFolder = call;
    withoutFolder.Folder.clear(); // the folder is ignored, as every member does
    return run(QStringLiteral("d"), withoutFolder);
}

int TTar32::MakeSfx(const ArchiverCall &call)
{
    // The stub (kmtarsef.exe, built with the program) is looked up in the program folder; the
    // output is the archive with ".EXE", in the destination folder when one is given.
    QString output = QFileInfo(call.ArchiveName).completeBaseName() + QStringLiteral(".EXE");
    // For example "/data/a.tar.gz" gives "a.tar.EXE", placed in "/data" when Folder is empty,
    // otherwise after the folder with AppendSlash applied.
    output = call.Folder.isEmpty() ? QFileInfo(call.ArchiveName).path() + QLatin1Char('/') + output
                                   : AppendSlash(call.Folder) + output;
    // JoinSelfExtractor throws on any failure, so reaching the return means the file was written.
    JoinSelfExtractor(ProgramFolder() + QStringLiteral("kmtarsef.exe"), call.ArchiveName, output,
                      QStringLiteral("tar/tgz kmtarsef.exe Exception"));
    return 0;
}

int TTar32::GetArchiveType(const QString &fileName)
{
    try {
        ArchiverModule &module = Module();
        // A KestraError from loading, binding or the call yields 0, which DetectArchiverType
        // treats as no tar type.
        module.load();
        auto getType = reinterpret_cast<TarGetArchiveTypeFunction>(module.proc("GetArchiveType"));
        return getType(QFileInfo(fileName).absoluteFilePath().toUtf8().constData());
    } catch (const KestraError &) {
        return 0;
    }
}

void TTgz32::addCompression(TCmdOpt &cmd, const TArchiverOptions &options) const
{
    // A Jm above zero is appended as the level, e.g. Jm 6 gives "-z6"; zero or less gives a bare
    // "-z".
    cmd.Add(options.Jm > 0 ? QStringLiteral("-z") + QString::number(options.Jm)
                           : QStringLiteral("-z"));
}

void TBZ232::addCompression(TCmdOpt &cmd, const TArchiverOptions &options) const
{
    // Same rule with -B: Jm 9 gives "-B9", and zero or less a bare "-B".
    cmd.Add(options.Jm > 0 ? QStringLiteral("-B") + QString::number(options.Jm)
                           : QStringLiteral("-B"));
}

int TBZ232::MakeSfx(const ArchiverCall &)
{
    // BZ2 archives get no self-extractor: this always throws.
    throw EArchiver(QStringLiteral("BZ2 Exception"));
}
