#pragma once
// TCakGameContainer: what the in-process game-data container adapters share. They list and
// extract; the test code is accepted and does nothing; nothing can interrupt them.

#include "engine/CakArchiver.h"

#include <optional>

class TCakGameContainer : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;

    bool CanDo(OperationType op) override; // any, list, extract and test
    bool IsAvailable() override;
    void SetStop(bool value) override; // neither operation can be interrupted

protected:
    // Test is accepted and has nothing to do; every other code returns at once, quietly.
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;
    void MakeSfx() override;
    void RenameEntry() override;

    // The file relativeName ("/"-separated) is written to below the extraction folder. When it
    // has no name, would land outside that folder, or names an existing file the user keeps,
    // reports the entry (except for a kept file) and answers nullopt, so the caller skips it and
    // goes on with the other entries.
    std::optional<QString> targetFor(const QString &relativeName) const;
};
