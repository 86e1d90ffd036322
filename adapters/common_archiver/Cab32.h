#pragma once
// TCab32: the member over cab32.so: unpack "-x", pack "-a", self-extractor "-f".

#include "adapters/common_archiver/Archiver.h"

class TCab32 : public TModuleArchiver
{
public:
    // The archive name goes to the module as a full path.
    int UnpackFiles(const ArchiverCall &call) override;
    int PackFiles(const ArchiverCall &call) override;
    // No files.
    int MakeSfx(const ArchiverCall &call) override;
    static ArchiverModule &Module();

protected:
    ArchiverModule &module() const override { return Module(); }
    int run(const QString &command, const ArchiverCall &call, const QString &archive,
            bool withFiles);
};
