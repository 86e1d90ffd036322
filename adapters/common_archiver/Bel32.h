#pragma once
// TBel32: the member over unbel32.so. The module has no OpenArchive: listing remembers the
// archive's full name and hands it to UnbelFindFirst and UnbelFindNext in place of a handle.
// Unpacking takes no names; there are no progress entry points.

#include "adapters/common_archiver/Archiver.h"

#include <QByteArray>

class TBel32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    void *FindOpen(void *ownerWindow, const QString &fileName, quint32 mode) override;
    int FindFirst(void *handle, ArchiveEntryInfo &info, const QString &wildName) override;
    int FindNext(void *handle, ArchiveEntryInfo &info) override;
    int FindClose(void *handle) override;
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }

private:
    QByteArray m_listedName; // the archive being listed, expanded; empty when none
};
