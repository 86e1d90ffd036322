#pragma once
// TCakCmArc: the adapter of the kinds served by the common-archiver modules (LHA, ARJ, TAR and its
// compressed forms, 7z, GCA, BEL and the old formats and encodings). It turns the directory's
// options and selection into one TArchiveFile operation, lists through the modules' find functions,
// relays progress and reports module results as messages.

#include "adapters/common_archiver/ArchiveFile.h"
#include "engine/CakArchiver.h"
#include "engine/MessageCodes.h"

#include <QSet>
#include <memory>

class TCakCmArc : public TCakArchiver
{
public:
    explicit TCakCmArc(TCakDir2 *owner);
    ~TCakCmArc() override;

    // Prepares the engine for one operation, runs it and releases the engine again.
    void Process(OperationType op) override;
    bool CanDo(OperationType op) override;
    void PrepareEngine() override;
    void ReleaseEngine() override;
    bool IsAvailable() override;
    // A kind can be listed when the member that reads one of its extensions has its module.
    bool IsKindAvailable(SupportType kind) override;
    bool CanEncrypt(const QString &archive) override;
    void SetStop(bool value) override;

    // The member used for adding, by the archive's extension.
    static TArchiverType ArchiverTypeFromExtension(const QString &archiveName);
    // The message for a module result.
    static MessageReport ResultMessageFor(int result);
    // The longest leading run of a and b ending in "/" (case-sensitive); empty when none.
    static QString CommonFolderPrefix(const QString &a, const QString &b);
    // name written relative to the folder base ("../" for each folder of base not shared).
    static QString RelativePath(const QString &base, const QString &name);

    CommonArchiver::TArchiveFile *ArchiveFile() const { return m_archiveFile.get(); }

protected:
    void List() override;
    void ExtractEntries() override;
    void TestArchive() override;
    void AddFiles() override;
    void DeleteEntries() override;
    void MakeSfx() override;

private:
    // One listing with pass (may be empty); the module's result, 0 when it listed to the end.
    int ListWith(const QString &pass);
    void ReportResult(int result);
    // A garbled ARJ archive that the XacRett member could not read: the password (the archive's,
    // else asked) and the ARJ member. Answers the module's result.
    int ExtractGarbledArj(const QStringList &names);
    // The module's lines for what it did not unpack, the result and the closing count.
    void ReportUnpackResult(int result, int wanted);
    void ReportPasswordNeeded();
    void Progress(int state, const ExtractingInfoEx *info, bool &abort);

    std::unique_ptr<CommonArchiver::TArchiveFile> m_archiveFile;
    // Whether the current extraction tried a password (the archive's or an answer): a failure
    // then says the password was wrong rather than that one is needed.
    bool m_passwordTried = false;
    // What the running operation writes (the archive, or the extraction's target folder), named
    // when the disk is full.
    QString m_writtenPlace;
    // Names already reported as progress during the running operation (shared by every row).
    static std::unique_ptr<QSet<QString>> s_reportedFiles;
};
