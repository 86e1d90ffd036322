/*
 * Spreads ZIP work over three modules, any of which may be missing. search asks the listed modules
 * in order and returns the first entry point found. The listing calls prefer lmzip, then zip, then
 * unzip, while CheckArchive prefers unzip and the owner-window calls use unzip only. Unpacking
 * runs unzip's command entry, or else lmzip's. Packing, removal and update share pack, which runs
 * zip's entry, or else lmzip's. Every entry calls LoadDLL first except FindNext, which depends on
 * an earlier FindOpen or FindFirst having loaded the modules.
 */
#include "adapters/common_archiver/Zip32.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QFileInfo>

namespace {

ArchiverModule &unzip()
{
    return FamilyModule(ZipModule);
}

ArchiverModule &zip()
{
    return FamilyModule(ZipPackModule);
}

ArchiverModule &lmzip()
{
    return FamilyModule(LmZipModule);
}

// The first of the modules that has the entry point; EArchiver "<name> Exception" when none.
void *search(std::initializer_list<ArchiverModule *> modules, const char *name)
{
    for (ArchiverModule *module : modules)
        if (void *address = module->procOrNull(name))
            return address;
    // Reached only when no listed module has the entry; the message starts with the entry's own
    // name.
    throw EArchiver(QString::fromLatin1(name) + QStringLiteral(" Exception"));
}

QByteArray fullName(const QString &fileName)
{
    // The modules get the archive as an absolute path in UTF-8, so the working folder does not
    // matter.
    return QFileInfo(fileName).absoluteFilePath().toUtf8();
}

} // namespace

ArchiverModule &TZip32::module() const
{
    return unzip();
}

QString TZip32::FilterName(const QString &name)
{
    QString result;
    // Each backslash becomes "/" and each "[" becomes "[[]", so "d\[1].txt" becomes "d/[[]1].txt";
    // every other character is copied unchanged.
    for (const QChar c : name) {
        if (c == QLatin1Char('\\'))
            result += QLatin1Char('/');
        else if (c == QLatin1Char('['))
            result += QStringLiteral("[[]");
        else
            result += c;
    }
    return result;
}

void TZip32::LoadDLL()
{
    bool any = false;
    // A module that fails to load is skipped so the others can still load; only when all three
    // fail is the error thrown.
    for (ArchiverModule *module : {&unzip(), &zip(), &lmzip()}) {
        try {
            module->load();
            any = true;
        } catch (const EArchiver &) {
        }
    }
    if (!any)
        throw EArchiver(QStringLiteral("ZIP UNZIP32.DLL ZIP32J.DLL Exception"));
}

void TZip32::FreeDLL()
{
    for (ArchiverModule *module : {&unzip(), &zip(), &lmzip()})
        module->free();
}

void TZip32::LoadPackDLL()
{
    LoadDLL();
    // LoadDLL can succeed with only unzip loaded, which cannot pack, so one of the two packing
    // modules is required here.
    if (!zip().isLoaded() && !lmzip().isLoaded())
        throw EArchiver(
            QStringLiteral("ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。"));
}

void *TZip32::FindOpen(void *ownerWindow, const QString &fileName, quint32 mode)
{
    LoadDLL();
    auto open = reinterpret_cast<ArchiverOpenArchiveFunction>(
        search({&lmzip(), &zip(), &unzip()}, "OpenArchive"));
    return open(ownerWindow, fullName(fileName).constData(), mode);
}

int TZip32::FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName)
{
    LoadDLL();
    auto first = reinterpret_cast<ArchiverFindFirstFunction>(
        search({&lmzip(), &zip(), &unzip()}, "FindFirst"));
    return first(handle, wildName.toUtf8().constData(), &info);
}

int TZip32::FindNext(void *handle, ArchiveEntryInfo &info)
{
    auto next = reinterpret_cast<ArchiverFindNextFunction>(
        search({&lmzip(), &zip(), &unzip()}, "FindNext"));
    return next(handle, &info);
}

int TZip32::FindClose(void *handle)
{
    LoadDLL();
    auto close = reinterpret_cast<ArchiverCloseArchiveFunction>(
        search({&lmzip(), &zip(), &unzip()}, "CloseArchive"));
    return close(handle);
}

int TZip32::CheckArchive(const QString &fileName, int mode)
{
    LoadDLL();
    auto check = reinterpret_cast<ArchiverCheckArchiveFunction>(
        search({&unzip(), &lmzip(), &zip()}, "CheckArchive"));
    return check(fullName(fileName).constData(), mode);
}

bool TZip32::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    auto set =
        reinterpret_cast<ArchiverSetOwnerWindowExFunction>(search({&unzip()}, "SetOwnerWindowEx"));
    // search throws before anything is stored when unzip lacks the entry; a call the module
    // refuses still records the window.
    const bool done = set(window, proc) != 0;
    OwnerWindow = window;
    return done;
}

bool TZip32::KillOwnerWindow(void *window)
{
    auto kill = reinterpret_cast<ArchiverKillOwnerWindowExFunction>(
        search({&unzip()}, "KillOwnerWindowEx"));
    const bool done = kill(window) != 0;
    // The window is cleared even when the module reports failure.
    OwnerWindow = nullptr;
    return done;
}

int TZip32::runWith(void *function, const QString &command, const TCmdOpt &cmd,
                    const ArchiverCall &call)
{
    // CommandLine keeps the last command for later reading. The output buffer is passed only when
    // the call brings a non-empty one; otherwise the module gets null and size 0.
    CommandLine = command + cmd.Text;
    auto run = reinterpret_cast<ArchiverCommandFunction>(function);
    char *output = nullptr;
    uint32_t outputSize = 0;
    if (call.Output && !call.Output->isEmpty()) {
        output = call.Output->data();
        outputSize = uint32_t(call.Output->size());
    }
    return run(call.OwnerWindow, CommandLine.toUtf8().constData(), output, outputSize);
}

int TZip32::UnpackFiles(const ArchiverCall &call)
{
    LoadDLL();
    // unzip32 and lmzip32 are the only unpacking modules, so a load of zip32j alone ends here.
    if (!unzip().isLoaded() && !lmzip().isLoaded())
        throw EArchiver(
            QStringLiteral("ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。"));
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    cmd.NameFilter = &TZip32::FilterName;
    // "o" is added when C is 1, "-i" when N is positive or an owner window is set, and "j" when X
    // is 0.
    cmd.AddSwitch(QStringLiteral("o"), o.C == 1);
    cmd.AddSwitch(QStringLiteral("-i"), o.N > 0 || OwnerWindow);
    cmd.AddSwitch(QStringLiteral("j"), o.X == 0);
    cmd.Add(o.UserOptions);
    addArchiveAndFolder(cmd, call.ArchiveName, call.Folder);
    addFileList(cmd, call);
    // The command entry is looked up under the empty name, in unzip first and lmzip second.
    void *function = unzip().procOrNull("");
    if (!function)
        function = lmzip().procOrNull("");
    if (!function)
        throw EArchiver(QStringLiteral("UnZip Exception"));
    return runWith(function, QStringLiteral("-x"), cmd, call);
}

int TZip32::pack(const QString &command, const ArchiverCall &call)
{
    LoadPackDLL();
    const TArchiverOptions &o = *call.Options;
    TCmdOpt cmd;
    QString word = command;
    // The short form applies only to plain packing. For "-d" and "-f" the full switch set is built
    // even when lmzip is the only packing module.
    if (!zip().isLoaded() && lmzip().isLoaded() && command.isEmpty()) {
        // Only the combined module packs: its own short form, without the name filter.
        word = QStringLiteral("-ru");
        cmd.AddSwitch(QStringLiteral("o"), o.C == 1);
        cmd.AddSwitch(QStringLiteral("j"), o.X == 0);
    } else {
        cmd.NameFilter = &TZip32::FilterName;
        cmd.AddSwitch(QStringLiteral("S"), o.A > 0);
        // A of 0 gives "D" only, 1 gives both "S" and "D", and 2 or more gives "S" only.
        cmd.AddSwitch(QStringLiteral("D"), o.A < 2);
        cmd.AddSwitch(QStringLiteral("v"), o.L > 0);
        cmd.AddSwitch(QStringLiteral("q"), o.N > 0);
        cmd.AddSwitch(QStringLiteral("r"), o.R > 0);
        cmd.AddSwitch(QStringLiteral("o"), o.N > 0);
        cmd.AddSwitch(QStringLiteral("u"), o.U > 0);
        cmd.AddSwitch(QStringLiteral("j"), o.X == 0);
        cmd.AddSwitch(QStringLiteral("FF"), o.Jc > 0);
        cmd.AddSwitch(QStringLiteral("k"), o.Ji > 0);
        // Jm is added as a bare number with an empty switch name.
        cmd.AddInt(QString(), o.Jm);
        cmd.AddSwitch(QStringLiteral("J"), o.Gd > 0);
    }
    cmd.Add(o.UserOptions);
    // Removal passes no folder, so only the archive and the file list follow the switches.
    addArchiveAndFolder(cmd, call.ArchiveName,
                        command == QLatin1String("-d") ? QString() : call.Folder);
    addFileList(cmd, call);
    void *function = zip().procOrNull("");
    if (!function)
        function = lmzip().procOrNull("");
    if (!function)
        throw EArchiver(QStringLiteral("ZIP ZIP32J.DLL LMZIP32.DLL Exception"));
    return runWith(function, word, cmd, call);
}

int TZip32::PackFiles(const ArchiverCall &call)
{
    return pack(QString(), call);
}

int TZip32::RemoveItems(const ArchiverCall &call)
{
    return pack(QStringLiteral("-d"), call);
}

int TZip32::UpdateArchive(const ArchiverCall &call)
{
    return pack(QStringLiteral("-f"), call);
}

int TZip32::MakeSfx(const ArchiverCall &call)
{
    LoadDLL();
    // Only zip32j is asked here, because lmzip is not tried for self-extractors.
    void *function = zip().procOrNull("");
    if (!function)
        throw EArchiver(QStringLiteral("ZIP MakeSfx ZIP32J.DLL Exception"));
    const QString stubName =
        call.Options->Gw <= 0 ? QStringLiteral("sfx16.dat") : QStringLiteral("sfx32gui.dat");
    const QFileInfo archive(call.ArchiveName);
    // This path uses an upper-case ".EXE", unlike the yz1 path, which uses ".exe".
    const QString name = archive.completeBaseName() + QStringLiteral(".EXE");
    const QString output = call.Folder.isEmpty() ? archive.path() + QLatin1Char('/') + name
                                                 : AppendSlash(call.Folder) + name;
    JoinSelfExtractor(ProgramFolder() + stubName, call.ArchiveName, output,
                      QStringLiteral("ZIP ") + stubName + QStringLiteral(" Exception"));
    TCmdOpt cmd;
    cmd.Add(output);
    // "-A" is run on the joined file, not on the archive.
    return runWith(function, QStringLiteral("-A"), cmd, call);
}
