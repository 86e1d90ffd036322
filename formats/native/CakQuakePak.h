#pragma once
// TCakQuakePak: the uncompressed game-data containers served under ".PAK" and ".WAD": PAK
// directories ("PACK", "SPAK"), texture WADs ("WAD2", "WAD3"), level WADs ("IWAD", "PWAD") and
// PFF containers. Lists the directory and copies selected entries out unchanged.

#include "engine/CakArchiver.h"

class TCakQuakePak : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    bool IsAvailable() override;
    void SetStop(bool value) override; // neither operation can be interrupted

private:
    void listContents();
    void extractSelected();
};
