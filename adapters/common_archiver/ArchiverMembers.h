#pragma once
// The members of the common-archiver family whose builders share this file: LHA (unlha32.so), 7z
// (7-zip32.so) and the TAR group (tar32.so); the type map that creates every member; the family's
// modules. The other members have a file pair each.

#include "adapters/common_archiver/Archiver.h"

#include <memory>

class TLha32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    int RemoveItems(const ArchiverCall &call) override;
    int UpdateArchive(const ArchiverCall &call) override;
    int MakeSfx(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
    int run(const QString &command, const ArchiverCall &call, bool withFolder, bool withFiles);
};

class TSevenZip32 : public TModuleArchiver
{
public:
    void *FindOpenWithPassword(void *ownerWindow, const QString &fileName, quint32 mode,
                               const QString &password) override;
    int UnpackFiles(const ArchiverCall &call) override;
    // Refuses (0x8009) an archive whose extension is not ".7z" or ".7zip": 7z data under any
    // other extension could not be listed again by the rows that wrote it.
    int PackFiles(const ArchiverCall &call) override;
    int RemoveItems(const ArchiverCall &call) override;
    int UpdateArchive(const ArchiverCall &call) override;
    int MakeSfx(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
};

class TTar32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    // "d": tar32 writes the archive again without the named entries, same compression.
    int RemoveItems(const ArchiverCall &call) override;
    int MakeSfx(const ArchiverCall &call) override;
    // tar32's archive type of a file (0 when it is none of its kinds); never throws.
    static int GetArchiveType(const QString &fileName);
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
    // The compression switch: none for plain tar.
    virtual void addCompression(TCmdOpt &, const TArchiverOptions &) const {}
    int run(const QString &command, const ArchiverCall &call);
};

class TTgz32 : public TTar32
{
protected:
    void addCompression(TCmdOpt &cmd, const TArchiverOptions &options) const override;
};

class TBZ232 : public TTar32
{
public:
    int MakeSfx(const ArchiverCall &call) override;

protected:
    void addCompression(TCmdOpt &cmd, const TArchiverOptions &options) const override;
};

// The modules of the family, in the order FreeAllDLLs unloads them.
enum MemberModule {
    SevenZipModule,
    LhaModule,
    ZipModule,
    ZipPackModule,
    LmZipModule,
    CabModule,
    TarModule,
    RarModule,
    ArjModule,
    BgaModule,
    GcaModule,
    YZ1Module,
    BelModule,
    ImpModule,
    XacRettModule,
    ModuleCount
};

// The process-wide state of one module of the family, made on first use.
ArchiverModule &FamilyModule(MemberModule which);

// The member class the type map creates for type; null for AtNone and AtAutoDetect.
std::unique_ptr<TArchiver> CreateArchiverMember(TArchiverType type);

// The member whose archive check types a file by content: the type map's member, except for ARJ,
// whose check is TArj32's although TXacRett32 reads it.
std::unique_ptr<TModuleArchiver> CreateCheckingMember(TArchiverType type);

// Whether the module of the member the type map gives type is present and loads.
bool IsMemberAvailable(TArchiverType type);

// FreeAllDLLs: unloads every module of the family, in the family's order.
void FreeAllDLLs();
