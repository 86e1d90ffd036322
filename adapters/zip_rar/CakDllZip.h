#pragma once
// TCakDllZip: ZIP archives (row 3) and ZIP self-extractors (row 4) through the ZIP engine
// component, which does its work in the runtime modules unzdll.so and zipdll.so.

#include "engine/CakArchiver.h"
#include "engine/MessageCodes.h"

#include <memory>

class TZipMaster;

class TCakDllZip : public TCakArchiver
{
public:
    explicit TCakDllZip(TCakDir2 *owner);
    ~TCakDllZip() override;

    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    bool CanEncrypt(const QString &archive) override;
    void SetStop(bool value) override;
    void GetComment(QString &comment) override;
    void SetComment(const QString &comment) override;

    // Encrypted adds use traditional PKWARE encryption instead of AES-256, for peers that
    // cannot read AES. Off by default: the traditional method is easily broken.
    bool UseTraditionalEncryption = false;

    // The message for an engine message code and text (ErrCode is the engine's code; the text
    // is the engine's own where the table keeps it).
    static MessageReport translateMessage(int code, const QString &text);

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;
    void MakeSfx() override;
    void RenameEntry() override;

private:
    void addUnderDateFolder();
    void onProgress(int kind, const QString &fileName, qint64 size);
    void onMessage(int code, const QString &text);
    void onPasswordError(QString &newPassword, const QString &forFile, int &repeatCount);

    std::unique_ptr<TZipMaster> m_engine;
};
