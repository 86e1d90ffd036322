#pragma once
// TCakSqxSdk: SQX archives through the module sqx.so in the program folder, which does all the
// work. The module is loaded at the start of each operation and released at its end; progress,
// overwrite questions, password requests and messages come back through one callback.

#include "engine/CakArchiver.h"
#include "formats/native/SqxLibrary.h"

#include <exception>

class TCakSqxSdk : public TCakArchiver
{
public:
    using TCakArchiver::TCakArchiver;
    ~TCakSqxSdk() override;

    // Runs the step for op, then (for every code but a listing) the closing message and progress.
    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    bool IsAvailable() override;
    bool CanEncrypt(const QString &archive) override;

    // The module's file name in the program folder.
    static QString moduleName();

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;

private:
    // Loads the module through the result check.
    bool load();
    // 0 passes; anything else is reported as "Unknown error" with the result, and fails.
    bool check(int result);
    // Reports a condition of the adapter's own and marks the operation failed.
    void fail(int errCode, const QString &text);
    // After a call that ran the callback: re-raises what a handler threw meanwhile (the module
    // has returned by now), else the result check.
    bool finish(int result);
    // Puts names into files through the result check; false at the first one refused.
    bool addToFileList(const QStringList &names, SqxFileList &files);
    void closingStep();

    static int32_t callback(void *parameter, SqxCallbackInfo *info);
    int32_t onCallback(SqxCallbackInfo &info);
    int32_t answerOverwrite(const SqxOverwriteInfo *overwrite);
    int32_t answerPassword(SqxCallbackInfo &info);

    SqxLibrary m_library;
    bool m_failed = false;
    bool m_extracting = false;
    std::exception_ptr m_pending;
};
