#pragma once
// TCakZipForge: ZIP archives through the in-process engine (its registration, the 41st, falls
// beyond the registry's 40 rows). Lists with the stored name as the entry's extra text, maps
// the add options onto the engine's masks, exclusions, compression level and stored paths, and
// reports item failures by their words.

#include "adapters/zip_rar/InProcessArchiver.h"

class TCakZipForge : public InProcessArchiver
{
public:
    using InProcessArchiver::InProcessArchiver;

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    bool CanEncrypt(const QString &archive) override;
    void GetComment(QString &comment) override;
    void SetComment(const QString &comment) override;

    // The engine's level for a CompressionLevel 0-9: 0-2 none (stored), 3-5 fastest, 6-8 normal,
    // 9 maximum.
    static int engineLevel(int compressionLevel);

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;
    // Codes beyond delete do nothing here.
    void MakeSfx() override {}
    void RenameEntry() override {}

private:
    std::unique_ptr<InProcess::Engine> m_engine;
};
