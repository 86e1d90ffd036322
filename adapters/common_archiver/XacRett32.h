#pragma once
// TXacRett32: the member over xacrett.so, which serves ARJ, BEL and the old formats and
// encodings. It extracts everything into a fresh temporary folder and then moves the requested
// names to the destination; names that were not requested stay behind in the temporary folder.

#include "adapters/common_archiver/Archiver.h"

class TXacRett32 : public TModuleArchiver
{
public:
    int UnpackFiles(const ArchiverCall &call) override;
    // The module has no progress entry points: the defaults only record the window.
    bool SetOwnerWindow(void *window, ArchiverProgressProc proc) override;
    bool KillOwnerWindow(void *window) override;
    static ArchiverModule &Module();
    // Whether the module reads archives with this extension (dot included, any case): ARJ, the
    // text encodings and shell archives, and the kinds unar reads. The other kinds of its rows
    // (BEL, ARG, ASD, DZ, ZAC, CAR, FRZ, SPL, JAM, BQX) have no reader here.
    static bool ReadsExtension(const QString &extension);

protected:
    ArchiverModule &module() const override { return Module(); }
};
