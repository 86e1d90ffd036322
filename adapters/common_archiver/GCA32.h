#pragma once
// TGCA32: the member over ungca32.so; unpacking only, with "ex", or "e" when no names are given.
// The module has no progress entry points.

#include "adapters/common_archiver/Archiver.h"

class TGCA32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
};
