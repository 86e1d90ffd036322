#pragma once
// TCakDfUnRar: RAR archives (row 5) through the TDFUnRar component and the module unrar.so.
// Reads only: list, extract and test.

#include "engine/CakArchiver.h"

#include <memory>

class TDFUnRar;

class TCakDfUnRar : public TCakArchiver
{
public:
    explicit TCakDfUnRar(TCakDir2 *owner);
    ~TCakDfUnRar() override;

    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    void SetStop(bool value) override;

    TDFUnRar *engine() const { return m_engine.get(); }

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;

private:
    void preparePassword();

    std::unique_ptr<TDFUnRar> m_engine;
    bool m_listing = false;
};
