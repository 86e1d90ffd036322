#pragma once
// TCakAbbrevia: ZIP, TAR and compressed TAR archives through the in-process engine (rows 38-40;
// registered behind the primary rows of those kinds, so the standard registry never chooses it).
// Lists with every item's CRC, extracts the selected entries, tests every item, adds each line of
// the file list from its own folder, deletes the selected entries, and reports each item done
// ("name OK") or failed ("name FAILED", "name Read Error" ...).

#include "adapters/zip_rar/InProcessArchiver.h"

class TCakAbbrevia : public InProcessArchiver
{
public:
    explicit TCakAbbrevia(TCakDir2 *owner);

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    bool CanEncrypt(const QString &archive) override;
    void GetComment(QString &comment) override;
    void SetComment(const QString &comment) override;

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;

private:
    std::unique_ptr<InProcess::Engine> engine() const;
};
