#pragma once
// TCakDescentHog: HOG files, flat containers in which every entry's 17-byte header (13-byte name,
// 32-bit length) stands directly in front of its data. Lists the entries and copies selected
// entries out unchanged.

#include "engine/CakArchiver.h"

class TCakDescentHog : public TCakArchiver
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
