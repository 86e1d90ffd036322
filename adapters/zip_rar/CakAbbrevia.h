#pragma once
// TCakAbbrevia: ZIP, TAR and GZIP through an in-process engine (registered, never chosen).
// Not built yet: it refuses every operation code, so the registry passes its files to the
// "Unknown Archive" row.

#include "engine/CakArchiver.h"

class TCakAbbrevia : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    bool CanDo(OperationType op) override;
};
