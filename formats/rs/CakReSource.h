#pragma once
// TCakReSource: the block-sorting .RS archives, through the archive manager of a TResource
// made on first use. Lists, extracts and adds; testing and deleting report "Method not
// support".

#include "engine/CakArchiver.h"

#include <memory>

class TResource;

class TCakReSource : public TCakArchiver
{
public:
    explicit TCakReSource(TCakDir2 *owner);
    ~TCakReSource() override;

    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    void SetStop(bool value) override; // ignored: no operation of this format can be stopped

protected:
    void List() override;
    void ExtractEntries() override;
    void AddFiles() override;

private:
    // Opens the directory's archive in the manager unless it is the one open there already.
    void openArchive(bool listing);
    void logLine(void *sender, const QString &text);
    void centralDirChanged();
    void fillDirectory();

    std::unique_ptr<TResource> m_resource;
    bool m_listing = false;
};
