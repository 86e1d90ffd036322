#pragma once
// TCakDllZip: ZIP archives and ZIP self-extractors through the ZIP engine modules.
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakDllZip : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
