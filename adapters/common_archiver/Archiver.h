#pragma once
// TArchiver: the contract of the common-archiver members, one per module. A member loads its
// module, binds the entry points by prefix and turns an operation plus the option set into the
// module's command line. ArchiverModule holds one module's process-wide state.

#include "adapters/common_archiver/ArchiverOptions.h"
#include "adapters/common_archiver/CmdOpt.h"
#include "modules/abi/CommonArchiverModule.h"
#include "platform/loader/ModuleLoader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// One module of the family: its handle and the cache of bound entry points, shared by every
// instance of the member classes that use it.
class ArchiverModule
{
public:
    ArchiverModule(const char *fileName, const char *prefix, const char *loadMessage);

    // Loads the module from the program folder when needed; EArchiver with the load message
    // when it cannot be loaded.
    void load();
    bool isLoaded() const { return m_loader.isLoaded(); }
    // The module is present and loads (left as it was found: loaded or not). Never throws.
    bool isLoadable();
    // The prefixed entry point, bound once; EArchiver "<name> is not available in <path>".
    void *proc(const char *name);
    // The prefixed entry point when the module is loaded and has it; null otherwise. Never throws.
    void *procOrNull(const char *name) const;
    // Clears the cache and unloads.
    void free();
    QString path() const;
    const char *prefix() const { return m_prefix; }

private:
    const char *m_fileName;
    const char *m_prefix;
    const char *m_loadMessage;
    ModuleLoader m_loader;
    QList<QPair<QByteArray, void *>> m_procs; // name after the prefix, address
};

// GetDLLProc: the entry point name of a loaded module, or EArchiver naming the module's path
// (at most 257 characters).
void *GetDLLProc(const ModuleLoader &module, const char *name);

// A self-extractor made by joining a stub program and an archive into output, marked executable.
// A missing stub raises EArchiver with missingStubMessage before anything is written; a failure
// while joining removes the partial output and passes the error on.
void JoinSelfExtractor(const QString &stub, const QString &archive, const QString &output,
                       const QString &missingStubMessage);

// The arguments every command-running slot takes.
struct ArchiverCall
{
    void *OwnerWindow = nullptr;
    QString ArchiveName;
    QByteArray *Output = nullptr; // text output buffer handed to the module, may be null
    bool UseResponseFile = false;
    QStringList Files;
    QString Folder; // destination (unpack) or base folder (pack, sfx)
    const TArchiverOptions *Options = nullptr;
};

class TArchiver
{
public:
    virtual ~TArchiver() = default;

    virtual void LoadDLL();
    virtual void FreeDLL();
    virtual void *FindOpen(void *ownerWindow, const QString &fileName, quint32 mode);
    // FindOpen for an archive whose names are encrypted; members whose modules cannot take a
    // password ignore it.
    virtual void *FindOpenWithPassword(void *ownerWindow, const QString &fileName, quint32 mode,
                                       const QString &password);
    virtual int FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName);
    virtual int FindNext(void *handle, ArchiveEntryInfo &info);
    virtual int FindClose(void *handle);
    virtual int UnpackFiles(const ArchiverCall &call) = 0;
    virtual int PackFiles(const ArchiverCall &call);
    virtual int RemoveItems(const ArchiverCall &call);
    virtual int UpdateArchive(const ArchiverCall &call);
    virtual int MakeSfx(const ArchiverCall &call);
    virtual int UnpackToMem(const ArchiverCall &call);
    virtual int CheckArchive(const QString &fileName, int mode);
    virtual bool SetOwnerWindow(void *window, ArchiverProgressProc proc);
    virtual bool KillOwnerWindow(void *window);
    virtual void LoadPackDLL();

    void *OwnerWindow = nullptr;
    QString CommandLine;

protected:
    // archive-and-folder: the quoted archive name, then the folder (when not empty).
    static void addArchiveAndFolder(TCmdOpt &cmd, const QString &archive, const QString &folder);
    // file list: a response file or the names, then UserFileList. Returns the number of names.
    static int addFileList(TCmdOpt &cmd, const ArchiverCall &call);
};

// A member whose entry points map one to one onto its module's.
class TModuleArchiver : public TArchiver
{
public:
    void LoadDLL() override { module().load(); }
    void FreeDLL() override { module().free(); }
    void *FindOpen(void *ownerWindow, const QString &fileName, quint32 mode) override;
    int FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName) override;
    int FindNext(void *handle, ArchiveEntryInfo &info) override;
    int FindClose(void *handle) override;
    int CheckArchive(const QString &fileName, int mode) override;
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;

    // Open, check, close: true when the module accepts the file as its kind. Never throws.
    bool isArchive(const QString &fileName, bool checkFirst);

protected:
    virtual ArchiverModule &module() const = 0;
    // Runs the command function with command + CommandLine text; stores CommandLine first.
    int runCommand(const QString &command, const TCmdOpt &cmd, const ArchiverCall &call);
};
