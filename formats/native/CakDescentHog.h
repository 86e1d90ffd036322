#pragma once
// TCakDescentHog: HOG files, flat containers in which every entry's 17-byte header (13-byte name,
// 32-bit length) stands directly in front of its data. Lists the entries and copies selected
// entries out unchanged.

#include "formats/native/CakGameContainer.h"

class TCakDescentHog : public TCakGameContainer
{
public:
    using TCakGameContainer::TCakGameContainer;

protected:
    void List() override;
    void ExtractEntries() override;
};
