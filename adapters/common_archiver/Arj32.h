#pragma once
// TArj32: the member over unarj32j.so. It builds the LHA-style command line (it derives from
// TLha32) and only unpacks; the type map gives ARJ archives to TXacRett32, but its archive check
// types an archive by content.

#include "adapters/common_archiver/ArchiverMembers.h"

class TArj32 : public TLha32
{
public:
    int PackFiles(const ArchiverCall &call) override;
    int RemoveItems(const ArchiverCall &call) override;
    int UpdateArchive(const ArchiverCall &call) override;
    int MakeSfx(const ArchiverCall &call) override;
    // Only hands the window to the module; the member keeps no window of its own.
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
};
