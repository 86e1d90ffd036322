#pragma once
// TBGA32: the member over bga32.so (BZA and GZA archives): "x", "a", "d", self-extractor "s".

#include "adapters/common_archiver/Archiver.h"

class TBGA32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    int RemoveItems(const ArchiverCall &call) override;
    // No files.
    int MakeSfx(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
    int run(const QString &command, const ArchiverCall &call, bool withFolder, bool withFiles);
};
