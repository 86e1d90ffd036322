#pragma once
// TCakDir2: the archive directory. It holds one archive's name and table of contents, the
// selection and sort order, the option records of every operation and the registry of format
// adapters; it dispatches each operation to the adapter chosen by the archive's extension.

#include "engine/ArchiveTypes.h"
#include "engine/CakArchiverType.h"
#include "engine/EntryIndex.h"
#include "platform/files/FileLock.h"

#include <QHash>
#include <QMap>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum SortByType : quint8 {
    _FName = 0,
    _FType,
    _FSize,
    _FPSize,
    _FCRC,
    _FRatio,
    _FDefPath,
    _FTime,
    _FArchive
};

// Event types. Sender is the object that raised the event, or null.
using TCMsgEvent = std::function<void(void *Sender, int CErrCode, int ErrCode, MessageType Msgtype,
                                      const QString &Message)>;
using TCProgEvent = std::function<void(void *Sender, const QString &FileName, qint64 FileSize,
                                       qint64 JustCompleted)>;
using TCOverEvent =
    std::function<void(void *Sender, const QString &FileName, bool &overwrite, bool &applytoall)>;
using TCPwdEvent = std::function<void(void *Sender, const QString &archive, const QString &FileName,
                                      QString &newpassword)>;
using TCCZIPPwdEvent =
    std::function<void(void *Sender, const QString &archive, const QString &FileName, int &key1,
                       int &key2, int &key3)>;
using TCFoundEvent = std::function<void(void *Sender, const QString &FileName, qint64 FileSize)>;
using TCUnkCmdEvent = std::function<void(void *Sender, const QString &command, int param)>;

class TCakDir2
{
public:
    static constexpr int MaxArchivers = 40;

    TCakDir2();
    ~TCakDir2();
    TCakDir2(const TCakDir2 &) = delete;
    TCakDir2 &operator=(const TCakDir2 &) = delete;

    // --- Properties ---------------------------------------------------------------------
    const QString &ArchiveName() const { return m_archiveName; }
    void setArchiveName(const QString &name); // closes the current archive, opens name
    SupportType ArchiveType = _WIT;
    bool ArchiveNeedPassword = false;
    QString ArchiveComment();
    void setArchiveComment(const QString &comment);
    bool SortAuto = false;
    SortByType SortIndex = _FName;
    bool SortAccend = true;
    int SelectedCount() const;
    int SelectedIndex() const;
    int ItemIndex() const { return SelectedIndex(); }
    qint64 SelectedSize() const;
    void setStop(bool value);

    // --- Events -------------------------------------------------------------------------
    TCMsgEvent OnCMessage;
    TCProgEvent OnCProgress;
    TCOverEvent OnCOverwrite;
    TCPwdEvent OnCPassword;
    TCCZIPPwdEvent OnCCZipPassword; // declared; nothing raises it
    TCFoundEvent OnCArchiveFound;   // declared; nothing raises it
    TCUnkCmdEvent OnCUnkCmd;        // declared; nothing raises it

    // --- Public fields ------------------------------------------------------------------
    ExtractOptionsType ExtractOptions;
    EncryptoptionsType EncryptOptions;
    RenameOptionsType RenameOptions;
    AddOptionsType AddOptions;
    SfxOptionsType SfxOptions;
    FinderOptionsType FinderOptions;
    QString Password;
    std::array<qint32, 3> CZipKeys{-1, -1, -1};
    qint32 OverwriteAll = 0; // 0 ask, 1 yes to all, 2 no to all
    bool AddToDateFolder = false;
    QString DateFolderTemplate;
    QString WorkFolder;
    QString CurrentFolder;

    // The shown entries (Items) and the cache of the last listing (FullItems). Count and
    // FullCount are their lengths; adapters append through AddListedEntry or directly.
    ContentArray Items;
    ContentArray FullItems;
    int Count() const { return int(Items.size()); }
    int FullCount() const { return int(FullItems.size()); }

    // Folder path -> summed PackedSize of its entries; first path component -> summed totals.
    QMap<QString, qint64> FolderSizes;
    QMap<QString, qint64> TopFolders;

    // The icon cache: index for index, the extension key, the type name and the icon name
    // (a freedesktop icon name the user interface turns into a picture). Entry 0 is folders.
    QStringList IconKeys;
    QStringList TypeNames;
    QStringList IconNames;

    QStringList TempFolders;
    qint64 OperationBytes = 0;
    qint64 DoneBytes = 0;
    qint32 PercentDone = 0;
    qint64 CurrentFileSize = 0;

    // The registry: rows 1..ArchiverCount (index 0 is unused).
    std::array<CakArchiverType, MaxArchivers + 1> Archivers;
    int ArchiverCount = 0;

    // --- Operations ---------------------------------------------------------------------
    void OpenArchive(const QString &name);
    void CloseArchive();
    void SetArchiveNameOnly(const QString &name);
    void LoadContents();
    void Extract();
    void Test();
    void Add();
    void Delete();
    void RunOperation(OperationType op);
    bool CanHandle(const QString &fileName, OperationType op);
    void RegisterArchiver(ArchiverClassRef archiverClass, SupportType kind,
                          const QString &description, quint16 features, const QString &extensions);
    int FindKindRow(SupportType kind) const;
    int FindArchiverRow(const QString &extension, OperationType op);
    // Whether a file with this extension (dot included, any case) can be listed now: the first
    // primary row that names it answers IsKindAvailable for its kind.
    bool CanListExtension(const QString &extension);
    void Sort(bool ascending, SortByType key);
    void SelectAll();
    void SelectByMask(const QString &mask, const QString &archiveName);
    int GetIconIndex(const QString &fileName);
    qint64 OperationSize() const;
    qint64 TotalSize() const;
    qint64 TotalPackedSize() const;
    bool AskOverwrite(const QString &fileName);
    int FindEntry(const QString &fullName, bool matchFolder) const;
    int IndexOfEntry(const QString &fullName) const;
    static void ClearEntry(ContentType &entry);
    void AddEntry(const QString &archive, const QString &extra, const QString &folder,
                  const QString &name, quint64 size, qint64 packed, bool encrypted, TDateTime time,
                  const CrcText &crc);
    void AddListedEntry(const QString &archive, const QString &folder, const QString &name,
                        quint64 size, qint64 packed, bool encrypted, TDateTime time,
                        const CrcText &crc);
    // Appends an entry as it stands (no merge with an earlier entry of the same name, no ratio);
    // folderTotal is added to its folder's line of FolderSizes, created when new.
    void appendEntry(const ListedEntry &entry, qint64 folderTotal);
    QString NewTempFolder();
    void RefreshViews(bool entries, bool tree, bool folders);
    void RelayProgress(void *sender, const QString &fileName, qint64 fileSize,
                       qint64 justCompleted);

    // --- Added for the engine's own callers -------------------------------------------
    // The registry table every new directory registers its rows from. The archivers layer
    // (kestra_archivers) installs it when the program starts; the core itself knows no adapter,
    // so a directory made without that layer has no rows.
    using StandardRegistry = void (*)(TCakDir2 &dir);
    static void setStandardRegistry(StandardRegistry registry);

    // Raises OnCMessage when it is assigned.
    void sendMessage(void *sender, int cErrCode, int errCode, MessageType type,
                     const QString &message);
    // Raises OnCPassword when it is assigned; false when nobody answered.
    bool askPassword(void *sender, const QString &fileName, QString &password);
    // The row that serves the open archive for op (row 1 when none does).
    int rowFor(OperationType op);
    // Extension of a file name as the registry matches it: from the last dot, dot included;
    // empty when the name part has no dot.
    static QString extensionOf(const QString &fileName);
    // The extension (upper case) a row is being chosen for while FindArchiverRow asks the
    // adapters; empty otherwise.
    const QString &lookupExtension() const { return m_lookupExtension; }
    // FindEntry keeps an index of Items that follows appends by itself; code that renames,
    // removes or reorders entries in place calls this afterwards (operations do it for adapters).
    void invalidateEntryIndex();
    // The folder text (a "/" added unless empty or there) that entries listed in it share: one
    // text per distinct folder of a listing, however many entries it holds.
    SharedText sharedFolder(QStringView folder);
    // Whether adding to archive can encrypt (the adapter that adds to its kind says so).
    bool CanEncrypt(const QString &archive);
    // A writer that finds the archive locked by another waits for it (pumping events) unless
    // this is set; then the operation ends with an error at once.
    bool LockNoWait = false;
    // Takes the writer's lock of the open archive (held until the outermost release); false,
    // with an error message sent, when it cannot be had.
    bool lockForWriting();
    void releaseWriteLock();

private:
    static StandardRegistry s_standardRegistry;

    size_t entryHash(const QString &path, const QString &name) const;

    void clearEntries();
    void clearCache();
    void forgetListingTexts();
    const SharedText &typeNameText(int iconIndex);
    const SharedText &archiveNameText(const QString &archive);
    void buildTopFolders();
    void updateEntryIndex() const;
    void updateNameIndex() const;
    int lookupEntry(const QString &path, const QString &name) const;

    // Hashing of QString keys that can be looked up by QStringView without a copy.
    struct ViewHash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    struct ViewEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };

    QString m_archiveName;
    std::unique_ptr<FileLock> m_writeLock;
    int m_writeLockDepth = 0;
    QString m_lookupExtension;
    // (Path, FileName) and FileName alone -> index of the last such entry in Items, so that
    // FindEntry, and with it listing through AddEntry, stays linear in the number of entries.
    // Keyed by a hash of (Path, FileName); matches are checked against the entries themselves.
    mutable EntryIndex m_entryIndex;
    mutable qsizetype m_indexedCount = -1;   // entries covered by the index; -1 when stale
    mutable QHash<QString, int> m_nameIndex; // built only when names alone are looked up
    mutable qsizetype m_nameIndexedCount = -1;
    // Listings come folder by folder: the last folder's hash is kept.
    mutable QString m_hashedPath;
    mutable size_t m_pathHash = 0;
    // The texts entries share: folders met while listing, the type names (index for index with
    // TypeNames) and the archive's name.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
        size_t operator()(const SharedText &text) const noexcept { return qHash(text.text()); }
    };
    struct TextEqual
    {
        using is_transparent = void;
        bool operator()(const SharedText &a, const SharedText &b) const noexcept { return a == b; }
        bool operator()(QStringView a, const SharedText &b) const noexcept { return a == b.text(); }
        bool operator()(const SharedText &a, QStringView b) const noexcept { return a.text() == b; }
    };
    std::unordered_set<SharedText, TextHash, TextEqual> m_folderTexts;
    SharedText m_lastFolder;
    // The shared text of a folder exactly as given.
    SharedText internFolder(QStringView folder);
    std::vector<SharedText> m_typeNameTexts;
    SharedText m_archiveNameText;
    QHash<QString, int> m_iconIndex; // upper-cased key -> icon index
    std::unordered_map<QString, int, ViewHash, ViewEqual> m_iconIndexExact; // key as met
};
