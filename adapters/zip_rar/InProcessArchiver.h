#pragma once
// What the two in-process adapters (TCakAbbrevia, TCakZipForge) share: the in-process engine's
// events answered through the directory (progress relay and stop, overwrite questions,
// passwords, item failures as "name word" messages), and the listing of the engine's items.

#include "adapters/zip_rar/InProcessEngine.h"
#include "engine/CakArchiver.h"
#include "engine/MessageCodes.h"

#include <functional>

class InProcessArchiver : public TCakArchiver, protected InProcess::Events
{
public:
    using TCakArchiver::TCakArchiver;

    // The message of an item failure: the item's name, a blank and a word ("FAILED", "Read
    // Only", "Read Error", "Cannot Create", "Unknown error"); ErrCode is the failure code.
    static MessageReport failureMessage(const QString &item, InProcess::FailureCode code);

    // The kind an archive name stands for by its extension: _Tar or _Tgz for theirs, else _Zip;
    // and the engine format that serves it.
    static SupportType kindOf(const QString &archive);
    static InProcess::Format formatOf(const QString &archive);

protected:
    // Clears what one operation remembers (the stop report, the item in progress).
    void startOperation();
    // An engine for the open archive, of format, from the module inprocess.so; null (after
    // "required dll not found") when the module cannot be loaded.
    std::unique_ptr<InProcess::Engine> engineFor(InProcess::Format format) const;
    // Lists the engine's items; Extra gets the stored name when withExtra.
    void listItems(InProcess::Engine &engine, bool withExtra);
    // The registry description of the open archive's kind, for the encryption refusal.
    QString kindDescription() const;
    // The files the lines of AddOptions.Files name (through sub-folders when Recurse is set),
    // each stored under storedName(file, the line's folder); the archive itself and the files
    // leaveOut answers true for are not taken.
    QList<InProcess::AddItem>
    filesToAdd(const std::function<QString(const QString &, const QString &)> &storedName,
               const std::function<bool(const QString &)> &leaveOut = {}) const;
    // Folder and name of every selected shown entry.
    QStringList selectedNames() const;
    // Refuses (with the directory's text) an encrypted add the engine cannot do; true if it did.
    bool refuseEncryption(const InProcess::Engine &engine);

    // Whether an item processed without a fault is reported with 2002 "name OK".
    bool m_reportProcessed = false;

    // --- InProcess::Events
    bool itemProgress(const QString &item, qint64 bytes) override;
    void itemProcessed(const QString &item, InProcess::ProcessType type) override;
    void itemFailed(const QString &item, InProcess::ProcessType type, InProcess::FailureCode code,
                    const QString &why) override;
    bool confirmOverwrite(const QString &file) override;
    QString needPassword(const QString &item) override;
    bool aborted() override;
    QString safeTarget(const QString &baseDirectory, const QString &name) override;

private:
    QString m_currentItem;
    qint64 m_itemDone = 0;
    bool m_stopReported = false;
};
