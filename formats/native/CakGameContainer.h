#pragma once
// TCakGameContainer: what the in-process game-data container adapters share. They list and
// extract; the test code is accepted and does nothing; nothing can interrupt them.

#include "engine/CakArchiver.h"

class TCakGameContainer : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override; // any, list, extract and test
    bool IsAvailable() override;
    void SetStop(bool value) override; // neither operation can be interrupted

protected:
    virtual void listContents() = 0;
    virtual void extractSelected() = 0;
};
