#pragma once
// TRar32: the member over unrar32.so; unpacking and listing only.

#include "adapters/common_archiver/Archiver.h"

class TRar32 : public TModuleArchiver
{
public:
    // "-x" (with folders) or "-e" when X is 0; "-u" when C <= 0, "-y" when M > 0, "-s" when P > 0.
    int UnpackFiles(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
};
