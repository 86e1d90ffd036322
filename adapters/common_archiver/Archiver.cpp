/*
 * Implements the module handle with its cached entry points, the self-extractor join, the base
 * member's defaults and the member that forwards one to one to a loaded module. A member binds
 * each entry point as prefix plus name through ArchiverModule::proc, which caches the address
 * until free. Commands go through runCommand, which records CommandLine, loads the module and
 * calls the function named by the prefix alone. Default TArchiver slots either throw EArchiver or
 * return a neutral value, so a subclass overrides only what its module supports.
 */
#include "adapters/common_archiver/Archiver.h"

#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

ArchiverModule::ArchiverModule(const char *fileName, const char *prefix, const char *loadMessage)
    : m_fileName(fileName), m_prefix(prefix), m_loadMessage(loadMessage)
{
}

QString ArchiverModule::path() const
{
    return ProgramFolder() + QString::fromLatin1(m_fileName);
}

void ArchiverModule::load()
{
    // Loading is idempotent: a loaded module returns at once and is not loaded twice.
    if (m_loader.isLoaded())
        return;
    if (!m_loader.load(path()))
        throw EArchiver(QString::fromUtf8(m_loadMessage));
}

bool ArchiverModule::isLoadable()
{
    if (m_loader.isLoaded())
        return true;
    // A separate probe loader is used so that m_loader, the state shared by every member of this
    // module, is not touched.
    ModuleLoader probe;
    return probe.load(path());
}

void *ArchiverModule::proc(const char *name)
{
    // Listing asks for FindNext once per entry: the few names looked up so far are compared as
    // they are, without building the full name each time.
    for (const auto &[suffix, address] : m_procs)
        if (std::strcmp(suffix.constData(), name) == 0)
            return address;
    // Only a successful lookup is cached, since GetDLLProc throws before the append when the
    // symbol is missing. An empty name gives the prefix itself, e.g. "Unlha", which is the command
    // entry point runCommand uses.
    const QByteArray full = QByteArray(m_prefix) + name;
    void *address = GetDLLProc(m_loader, full.constData());
    m_procs.append({QByteArray(name), address});
    return address;
}

void *ArchiverModule::procOrNull(const char *name) const
{
    if (!m_loader.isLoaded())
        return nullptr;
    // Bypasses the cache and never adds to it.
    return m_loader.symbol((QByteArray(m_prefix) + name).constData());
}

void ArchiverModule::free()
{
    // The cache is cleared together with the unload, so no address from the unloaded module is
    // handed out after a reload.
    m_procs.clear();
    m_loader.unload();
}

void *GetDLLProc(const ModuleLoader &module, const char *name)
{
    void *address = module.symbol(name);
    if (!address)
        throw EArchiver(QString::fromLatin1(name) + QStringLiteral(" is not available in ") +
                        module.path().left(257));
    return address;
}

void JoinSelfExtractor(const QString &stub, const QString &archive, const QString &output,
                       const QString &missingStubMessage)
{
    // The stub is checked before ConcatFiles, so no output is created when it is missing.
    if (!QFileInfo(stub).isFile())
        throw EArchiver(missingStubMessage);
    try {
        ConcatFiles(stub, archive, QString(), output);
    } catch (...) {
        QFile::remove(output);
        throw;
    }
    QFile file(output);
    // Only after a successful join is the output made executable for owner, group and others, on
    // top of its existing permissions.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                        QFileDevice::ExeOther);
}

void TArchiver::LoadDLL()
{
    // The base class has no module, so loading and freeing throw; TModuleArchiver overrides both.
    throw EArchiver(QStringLiteral("Abstract method 'TArchiver.LoadDLL' was called"));
}

void TArchiver::FreeDLL()
{
    throw EArchiver(QStringLiteral("Abstract method 'TArchiver.FreeDLL' was called"));
}

void *TArchiver::FindOpen(void *, const QString &, quint32)
{
    // The listing defaults give no handle and -1 from FindFirst and FindNext, so a member without
    // listing lists nothing instead of throwing.
    return nullptr;
}

void *TArchiver::FindOpenWithPassword(void *ownerWindow, const QString &fileName, quint32 mode,
                                      const QString &)
{
    // The password is dropped; only members that override this slot use it.
    return FindOpen(ownerWindow, fileName, mode);
}

int TArchiver::FindFirst(void *, ArchiveEntryInfo &, const QString &)
{
    return -1;
}

int TArchiver::FindNext(void *, ArchiveEntryInfo &)
{
    return -1;
}

int TArchiver::FindClose(void *)
{
    return 0;
}

int TArchiver::PackFiles(const ArchiverCall &)
{
    throw EArchiver(QStringLiteral("PackFiles Exception"));
}

int TArchiver::RemoveItems(const ArchiverCall &)
{
    throw EArchiver(QStringLiteral("RemoveItems Exception"));
}

int TArchiver::UpdateArchive(const ArchiverCall &)
{
    throw EArchiver(QStringLiteral("UpdateArchive Exception"));
}

int TArchiver::MakeSfx(const ArchiverCall &)
{
    throw EArchiver(QStringLiteral("MakeSfx Exception"));
}

int TArchiver::UnpackToMem(const ArchiverCall &)
{
    throw EArchiver(QStringLiteral("UnpackToMem Exception"));
}

int TArchiver::CheckArchive(const QString &, int)
{
    throw EArchiver(QStringLiteral("CheckArchive Exception"));
}

bool TArchiver::SetOwnerWindow(void *window, ArchiverProgressProc)
{
    // The base member only remembers the window and returns false, since no module is called.
    OwnerWindow = window;
    return false;
}

bool TArchiver::KillOwnerWindow(void *)
{
    OwnerWindow = nullptr;
    return false;
}

void TArchiver::LoadPackDLL()
{
    // By default packing needs the same module as every other operation.
    LoadDLL();
}

void TArchiver::addArchiveAndFolder(TCmdOpt &cmd, const QString &archive, const QString &folder)
{
    cmd.AddStr(QString(), archive);
    cmd.AddDir(QString(), folder);
}

int TArchiver::addFileList(TCmdOpt &cmd, const ArchiverCall &call)
{
    int count;
    // An empty ResFileName falls back to inline names even when a response file was asked for;
    // UserFileList is appended in either case and is not counted.
    if (call.UseResponseFile && !call.Options->ResFileName.isEmpty())
        count = cmd.AddResponseFile(call.Files, call.Options->ResFileName);
    else
        count = cmd.AddFiles(QString(), call.Files);
    cmd.Add(call.Options->UserFileList);
    return count;
}

namespace {

QByteArray fullName(const QString &fileName)
{
    // Entry points receive absolute UTF-8 paths, so a relative name is resolved against the
    // current folder here.
    return QFileInfo(fileName).absoluteFilePath().toUtf8();
}

} // namespace

void *TModuleArchiver::FindOpen(void *ownerWindow, const QString &fileName, quint32 mode)
{
    LoadDLL();
    auto open = reinterpret_cast<ArchiverOpenArchiveFunction>(module().proc("OpenArchive"));
    return open(ownerWindow, fullName(fileName).constData(), mode);
}

int TModuleArchiver::FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName)
{
    LoadDLL();
    auto first = reinterpret_cast<ArchiverFindFirstFunction>(module().proc("FindFirst"));
    return first(handle, wildName.toUtf8().constData(), &info);
}

int TModuleArchiver::FindNext(void *handle, ArchiveEntryInfo &info)
{
    // FindNext does not load: it follows FindFirst, which has loaded, and skips the load check on
    // every entry.
    auto next = reinterpret_cast<ArchiverFindNextFunction>(module().proc("FindNext"));
    return next(handle, &info);
}

int TModuleArchiver::FindClose(void *handle)
{
    LoadDLL();
    auto close = reinterpret_cast<ArchiverCloseArchiveFunction>(module().proc("CloseArchive"));
    return close(handle);
}

int TModuleArchiver::CheckArchive(const QString &fileName, int mode)
{
    LoadDLL();
    auto check = reinterpret_cast<ArchiverCheckArchiveFunction>(module().proc("CheckArchive"));
    return check(fullName(fileName).constData(), mode);
}

bool TModuleArchiver::SetOwnerWindow(void *window, ArchiverProgressProc proc)
{
    // The window is stored before binding, so it stays set even when SetOwnerWindowEx is missing
    // and proc throws.
    OwnerWindow = window;
    auto set =
        reinterpret_cast<ArchiverSetOwnerWindowExFunction>(module().proc("SetOwnerWindowEx"));
    return set(window, proc) != 0;
}

bool TModuleArchiver::KillOwnerWindow(void *window)
{
    auto kill =
        reinterpret_cast<ArchiverKillOwnerWindowExFunction>(module().proc("KillOwnerWindowEx"));
    const bool done = kill(window) != 0;
    // Cleared only after the module call returns; a throw from binding leaves OwnerWindow as it
    // was.
    OwnerWindow = nullptr;
    return done;
}

bool TModuleArchiver::isArchive(const QString &fileName, bool checkFirst)
{
    try {
        if (!QFileInfo::exists(fileName))
            return false;
        // With checkFirst, a zero from the module's CheckArchive rejects the file before any open.
        if (checkFirst && !CheckArchive(fileName, 16))
            return false;
        void *handle = FindOpen(nullptr, fileName, 0x800002);
        if (!handle)
            return false;
        // The handle is closed at once; only whether the open succeeded matters.
        FindClose(handle);
        return true;
    } catch (const KestraError &) {
        return false;
    }
}

int TModuleArchiver::runCommand(const QString &command, const TCmdOpt &cmd,
                                const ArchiverCall &call)
{
    // CommandLine is set before loading, so it is still there for LastCommandLine when loading or
    // binding throws.
    CommandLine = command + cmd.Text;
    LoadDLL();
    auto run = reinterpret_cast<ArchiverCommandFunction>(module().proc(""));
    char *output = nullptr;
    uint32_t outputSize = 0;
    // A null or empty buffer is passed as null with size 0.
    if (call.Output && !call.Output->isEmpty()) {
        output = call.Output->data();
        outputSize = uint32_t(call.Output->size());
    }
    // The UTF-8 temporary lives until the call returns.
    return run(call.OwnerWindow, CommandLine.toUtf8().constData(), output, outputSize);
}
