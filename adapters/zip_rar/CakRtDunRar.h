#pragma once
// TCakRtDunRar: the second RAR adapter (row 6, registered but never chosen) over the TdRar3
// component and the module unrar.so. Reads only: list, extract and test.

#include "engine/CakArchiver.h"
#include "engine/MessageCodes.h"

#include <memory>

class TdRar3;

class TCakRtDunRar : public TCakArchiver
{
public:
    explicit TCakRtDunRar(TCakDir2 *owner);
    ~TCakRtDunRar() override;

    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    void SetStop(bool value) override;

    // How a result code of the component reaches OnCMessage (CErrCode is the code itself).
    static MessageReport translateResult(int code);

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;

private:
    // Points the component at the archive before each operation.
    void prepareRun();
    void onResult(int code);

    std::unique_ptr<TdRar3> m_engine;
    QString m_currentFile;
};
