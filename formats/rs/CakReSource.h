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

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    void SetStop(bool value) override; // ignored: no operation of this format can be stopped

private:
    void logLine(void *sender, const QString &text);
    void centralDirChanged();
    void fillDirectory();
    void extract();
    void add();

    std::unique_ptr<TResource> m_resource;
    bool m_listing = false;
};
