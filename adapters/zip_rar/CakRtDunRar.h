#pragma once
// TCakRtDunRar: the second RAR adapter (registered, never chosen).
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakRtDunRar : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
