#pragma once
// TImp32: the member over unimp32.so; unpacking only ("x", "-a" when P > 0). The module has no
// progress entry points.

#include "adapters/common_archiver/Archiver.h"

class TImp32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
};
