#pragma once
// TZip32: the member over the ZIP modules: unzip32.so (unpacking, "UnZip"), zip32j.so (packing,
// "Zip") and lmzip32.so (both, "Unzip"), each loaded when present. An entry point is looked for
// in the modules in a fixed order per entry.

#include "adapters/common_archiver/Archiver.h"

class TZip32 : public TModuleArchiver
{
public:
    // Loads every ZIP module present; EArchiver when none loads.
    void LoadDLL() override;
    void FreeDLL() override;
    void LoadPackDLL() override;
    void *FindOpen(void *ownerWindow, const QString &fileName, quint32 mode) override;
    int FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName) override;
    int FindNext(void *handle, ArchiveEntryInfo &info) override;
    int FindClose(void *handle) override;
    int CheckArchive(const QString &fileName, int mode) override;
    // The module is told first, the window stored afterwards.
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;

    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    int RemoveItems(const ArchiverCall &call) override;
    int UpdateArchive(const ArchiverCall &call) override;
    // Joins sfx16.dat (Gw <= 0) or sfx32gui.dat and the archive, then runs "-A " + the new file.
    int MakeSfx(const ArchiverCall &call) override;

    // A\[x].txt -> a/[[]x].txt: folders with "/", "[" escaped for the modules' wildcards.
    static QString FilterName(const QString &name);

protected:
    ArchiverModule &module() const override;

private:
    int pack(const QString &command, const ArchiverCall &call);
    int runWith(void *function, const QString &command, const TCmdOpt &cmd,
                const ArchiverCall &call);
};
