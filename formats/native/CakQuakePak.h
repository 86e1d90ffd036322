#pragma once
// TCakQuakePak: the uncompressed game-data containers served under ".PAK" and ".WAD": PAK
// directories ("PACK", "SPAK"), texture WADs ("WAD2", "WAD3"), level WADs ("IWAD", "PWAD") and
// PFF containers. Lists the directory and copies selected entries out unchanged.

#include "formats/native/CakGameContainer.h"

class TCakQuakePak : public TCakGameContainer
{
public:
    using TCakGameContainer::TCakGameContainer;

protected:
    void List() override;
    void ExtractEntries() override;
};
