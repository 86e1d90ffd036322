#pragma once
// TYZ1: the member over yz1.so: "x", "c", and self-extractors made by joining a stub, the archive
// and the archive's size as four big-endian bytes.

#include "adapters/common_archiver/Archiver.h"

class TYZ1 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    // The stub: yzdos16.sfx when Gw <= 0, else yzw32cui.sfx or, failing that, yzdec.exe, from the
    // program folder. The output is the archive's name with ".exe" in the destination folder.
    int MakeSfx(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
    int run(const QString &command, const ArchiverCall &call);
};
