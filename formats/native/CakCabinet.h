#pragma once
// TCakCabinet: cabinet archives.
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakCabinet : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
