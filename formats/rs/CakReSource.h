#pragma once
// TCakReSource: the block-sorting .RS archives.
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakReSource : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
