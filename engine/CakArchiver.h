#pragma once
// TCakArchiver: the base of every format adapter, and everything an adapter sees of the archive
// directory. The directory owns one instance per registry row, binds it with SetDirectory and
// drives it through CanDo and Process. Process prepares the engine and calls the step for the
// operation code; an adapter overrides the steps it serves. It reads the options and the
// entries, lists, asks and reports only through the protected members below: the directory's
// own header is not an adapter's business.

#include "engine/ArchiveTypes.h"

class TCakDir2;

// One entry as an adapter lists it. The directory fills in the rest of the shown record: the
// icon and type name, the ratio, the archive name and the folder totals.
struct ListedEntry
{
    QString Folder; // "a/b/" or "a/b"; empty for the root
    QString Name;   // without folder
    quint64 Size = 0;
    qint64 PackedSize = 0;
    bool Encrypted = false;
    TDateTime Time = 0;
    CrcText CRC;
    QString Extra;          // the adapter's spare text (the name exactly as stored, say)
    quint64 DataOffset = 0; // where the entry's bytes start in a container file (appendEntry)
    bool WithRatio = false; // appendEntry: compute the ratio from the sizes (else it stays 0)
};

class TCakArchiver
{
public:
    explicit TCakArchiver(TCakDir2 *owner);
    virtual ~TCakArchiver();
    TCakArchiver(const TCakArchiver &) = delete;
    TCakArchiver &operator=(const TCakArchiver &) = delete;

    virtual void SetDirectory(TCakDir2 *dir);
    // Calls PrepareEngine, then the step for op; codes without a step do nothing.
    virtual void Process(OperationType op);
    virtual bool CanDo(OperationType op);
    virtual void GetScriptExtensions(QString &extensions);
    virtual void PrepareEngine();
    virtual void ReleaseEngine();
    virtual bool IsAvailable();
    // Whether this adapter can list archives of kind now (what it needs is present and loads):
    // what the kinds list and the open filters go by. By default: it accepts a listing.
    virtual bool IsKindAvailable(SupportType kind);
    virtual void SetStop(bool value);
    // Whether an add to archive (a name of this adapter's kinds) can encrypt what it writes. An
    // adapter that cannot is never asked to add with AddOptions.Encrypt set.
    virtual bool CanEncrypt(const QString &archive);

    virtual void GetComment(QString &comment);
    virtual void SetComment(const QString &comment);

    bool Stop() const { return m_stop; }

protected:
    // --- The steps Process dispatches to. A listing lists nothing by default (the "Unknown
    // Archive" row is this class itself); every other default reports "Method not support"
    // (1005). An adapter that accepts a code and quietly does nothing for it overrides the step
    // with an empty body.
    virtual void List();           // _OpList
    virtual void ExtractEntries(); // _OpExtract
    virtual void TestArchive();    // _OpTest
    virtual void AddFiles();       // _OpAdd
    virtual void DeleteEntries();  // _OpDelete
    virtual void MakeSfx();        // _OpSfx
    virtual void RenameEntry();    // _OpRename

    // --- The archive and the options the user interface filled
    const QString &archiveName() const;
    // The extension (upper case, with its dot) CanDo answers for: the one the directory is
    // choosing a row for, else the archive's.
    QString askedExtension() const;
    SupportType archiveType() const;
    void setArchiveType(SupportType kind);
    bool archiveNeedsPassword() const;
    void setArchiveNeedsPassword(bool value);
    const ExtractOptionsType &extractOptions() const;
    AddOptionsType &addOptions() const; // the ZIP adapter empties Files when it is done
    const SfxOptionsType &sfxOptions() const;
    const RenameOptionsType &renameOptions() const;
    bool addToDateFolder() const;
    const QString &dateFolderTemplate() const;
    const QString &workFolder() const;

    // --- The shown entries and the selection
    const ContentArray &entries() const;
    int selectedCount() const;
    // True when entry takes part in an extraction: every entry under ExtractAll, otherwise the
    // selected ones.
    bool isWanted(const ContentType &entry) const;
    // Index of the last shown entry with this folder and name (ASCII case ignored); -1 if none.
    int indexOfEntry(const QString &fullName) const;
    void selectAll();

    // --- Listing
    // Appends an entry, or adds its sizes to a shown entry of the same folder and name (a format
    // that lists an entry in pieces); the folder totals count PackedSize.
    void addListedEntry(const QString &folder, const QString &name, quint64 size, qint64 packed,
                        bool encrypted, TDateTime time, const CrcText &crc);
    void addListedEntry(const ListedEntry &entry);
    // Appends an entry as it stands, without looking for an earlier one of the same name (the
    // containers whose directories may hold a name twice); folderTotal is what it adds to its
    // folder's total, which is created when the folder is new.
    void appendEntry(const ListedEntry &entry, qint64 folderTotal);
    void reserveEntries(qsizetype count);
    // The folder text the listing's entries in folder share ("/" added): an adapter that cuts
    // folders out of full names passes this on instead of a new text per entry.
    QString sharedFolder(QStringView folder) const;
    // Drops the shown entries and the folder totals: a listing that starts over.
    void clearListing();
    // Drops the cached listing and lists the archive again (after a change the adapter made).
    void listAgain();
    // Gives the registry row this adapter serves these extensions (upper-cased): the script
    // archivers' row learns them from the scripts it finds.
    void setRowExtensions(const QString &extensions);

    // --- Messages, questions and progress
    // Raises OnCMessage when a receiver is assigned.
    void reportMessage(int cErrCode, int errCode, MessageType type, const QString &text,
                       void *sender = nullptr) const;
    bool hasMessageReceiver() const;
    // "Method not support" (1005) for a code the adapter does not handle.
    void reportMethodNotSupported() const;
    // The progress relay: counts done bytes, computes the percentage and raises OnCProgress.
    void relayProgress(void *sender, const QString &fileName, qint64 fileSize,
                       qint64 justCompleted) const;
    // Raises OnCProgress as it stands, without counting.
    void reportProgress(void *sender, const QString &fileName, qint64 fileSize,
                        qint64 justCompleted) const;
    qint64 currentFileSize() const;
    // The size the running operation works on, as the directory reckoned it when the operation
    // started (OperationSize): the whole against which a module's percentages are scaled.
    qint64 operationSize() const;
    void setCurrentFileSize(qint64 size);
    // Whether an existing file may be replaced (asks the user unless the options decide).
    bool askOverwrite(const QString &fileName) const;
    // Forgets a "yes to all" or "no to all" given earlier.
    void resetOverwriteAnswer();
    // The password entered for the open archive, tried before anyone is asked.
    const QString &password() const;
    void setPassword(const QString &value);
    // Raises OnCPassword for fileName (may be empty) with answer as the proposed text; false,
    // leaving answer alone, when nobody can be asked.
    bool askPassword(QString &answer, const QString &fileName = QString(),
                     void *sender = nullptr) const;
    bool canAskPassword() const;
    // A fresh scratch folder below the program's temporary folder, recorded by the directory.
    QString newTempFolder() const;

private:
    TCakDir2 *m_dir = nullptr;
    bool m_stop = false;
};
