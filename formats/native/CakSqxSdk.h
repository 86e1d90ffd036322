#pragma once
// TCakSqxSdk: SQX archives through the SQX module.
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakSqxSdk : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
