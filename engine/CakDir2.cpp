/*
 * Holds an archive's listing and drives the format adapters. A registry of rows, numbered from 1
 * with row 1 as the fallback, maps upper-case extensions to adapter instances. RunOperation picks
 * the row for the archive's extension and the operation, guards changing operations with a file
 * lock and calls the adapter's Process. Listed entries land in Items through AddEntry or
 * appendEntry, which share folder, type-name and archive-name texts and keep a path-and-name hash
 * index that grows with appends and must be invalidated when Items is replaced. FullItems caches a
 * finished listing for LoadContents, and changing operations clear it and list again; questions,
 * progress and messages go out through OnCOverwrite, OnCPassword, OnCProgress and OnCMessage.
 */
#include "engine/CakDir2.h"

#include "engine/KindExtensions.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"
#include "platform/Prompts.h"
#include "platform/ShellInfo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// This is the key of the folder icon: the constructor places it at index 0 of the icon and type
// lists, and GetIconIndex looks it up as given rather than by extension.
const QString DirectoryKey = QStringLiteral("*DIR*");

// The comparison is exact, so both the list and the extension must already be upper case, as the
// registry and the callers make them.
bool extensionListHas(const QString &extensions, const QString &upperExtension)
{
    // Blank-separated list; empty pieces (such as a leading blank) are no extensions.
    for (QStringView piece : QStringView(extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (piece == upperExtension)
            return true;
    return false;
}

// Releases a writer's lock taken before it, also when the operation throws.
struct WriteLockRelease
{
    TCakDir2 *dir;
    bool held;
    // With held false nothing is released, so an operation that took no lock can use the same
    // guard without touching the lock depth.
    ~WriteLockRelease()
    {
        if (held)
            dir->releaseWriteLock();
    }
};

} // namespace

TCakDir2::TCakDir2()
{
    // Index 0 of IconKeys, TypeNames and IconNames is the folder entry; the three lists grow in
    // step, so one icon index is valid in each.
    IconKeys << DirectoryKey;
    TypeNames << QStringLiteral("<Directory>");
    IconNames << QStringLiteral("folder");
    m_iconIndex.insert(DirectoryKey, 0);

    AddOptions.Files.clear();
    AddOptions.CompressionLevel = 9;
    AddToDateFolder = false;
    ExtractOptions.ExtractAll = false;

    // The registry hook, when set, fills the rows as the directory is built, so every directory
    // made after setStandardRegistry starts with the same adapters.
    if (s_standardRegistry)
        s_standardRegistry(*this);
}

TCakDir2::StandardRegistry TCakDir2::s_standardRegistry = nullptr;

void TCakDir2::setStandardRegistry(StandardRegistry registry)
{
    s_standardRegistry = registry;
}

TCakDir2::~TCakDir2()
{
    // Rows run from 1 to ArchiverCount; each adapter releases its engine while the directory it
    // may call back into still exists.
    for (int row = 1; row <= ArchiverCount; ++row)
        if (Archivers[row].Archiver)
            Archivers[row].Archiver->ReleaseEngine();
}

// --- Archive name, open and close -----------------------------------------------------------

void TCakDir2::setArchiveName(const QString &name)
{
    // Closing first runs _OpClose and empties the views before the new name is opened.
    CloseArchive();
    OpenArchive(name);
}

void TCakDir2::OpenArchive(const QString &name)
{
    m_archiveName = name;
    // A password or key state left over from the previous archive must not carry over to the new
    // one.
    Password.clear();
    CZipKeys = {-1, -1, -1};
    // A name that is not an existing file is only stored, and nothing is listed for it.
    if (QFileInfo(name).isFile()) {
        clearEntries();
        clearCache();
        LoadContents();
    }
}

void TCakDir2::CloseArchive()
{
    m_archiveName.clear();
    clearEntries();
    RunOperation(_OpClose);
    RefreshViews(true, true, true);
}

void TCakDir2::SetArchiveNameOnly(const QString &name)
{
    // The name changes without closing or listing; entries and cache are dropped so nothing from
    // the old name is shown or restored.
    m_archiveName = name;
    clearEntries();
    clearCache();
}

void TCakDir2::clearEntries()
{
    Items.clear();
    invalidateEntryIndex();
}

void TCakDir2::clearCache()
{
    FullItems.clear();
}

// --- Listing --------------------------------------------------------------------------------

void TCakDir2::LoadContents()
{
    // Both branches start from an empty view with the current folder reset. The entry index is
    // invalidated at the end because Items has been replaced wholesale.
    clearEntries();
    RefreshViews(true, false, false);
    CurrentFolder.clear();
    if (FullCount() != 0) {
        Items = FullItems;
        const auto selected = [](const ContentType &entry) { return entry.Selected; };
        // The flags are cleared only when one is set, since writing through Items would detach it
        // from the shared cache and copy every entry.
        if (std::any_of(Items.cbegin(), Items.cend(), selected))
            for (ContentType &entry : Items)
                entry.Selected = false;
    } else {
        FolderSizes.clear();
        TopFolders.clear();
        // The folder-text set is emptied before and after the listing, so it holds folder texts
        // only while an adapter lists.
        forgetListingTexts();
        RunOperation(_OpList);
        forgetListingTexts();
        // The finished listing becomes the cache that later calls restore, along with the
        // top-folder totals built from FolderSizes.
        FullItems = Items;
        buildTopFolders();
        RefreshViews(true, true, true);
    }
    invalidateEntryIndex();
    if (SortAuto)
        Sort(SortAccend, SortIndex);
}

void TCakDir2::buildTopFolders()
{
    // The total of each folder key is added under the top folder TopFolder gives for it, so nested
    // folders add up under their top folder; LoadContents empties TopFolders beforehand.
    for (auto it = FolderSizes.cbegin(); it != FolderSizes.cend(); ++it)
        TopFolders[TopFolder(it.key())] += it.value();
}

// --- Operations -----------------------------------------------------------------------------

void TCakDir2::Extract()
{
    const QString target = ExtractOptions.ExtractTo;
    // A missing target folder is created first; an empty target is left to the adapter.
    if (!target.isEmpty() && !QFileInfo(target).isDir())
        ForceFolder(target);
    RunOperation(_OpExtract);
}

void TCakDir2::Test()
{
    RunOperation(_OpTest);
}

void TCakDir2::Add()
{
    // After the archive changed, the entries and the cache are dropped so LoadContents lists the
    // file again instead of restoring the old listing.
    RunOperation(_OpAdd);
    clearEntries();
    clearCache();
    LoadContents();
}

void TCakDir2::Delete()
{
    // As with Add, the listing is rebuilt from the changed archive.
    RunOperation(_OpDelete);
    clearEntries();
    clearCache();
    LoadContents();
}

void TCakDir2::RunOperation(OperationType op)
{
    OperationBytes = 0;
    DoneBytes = 0;
    // The size is reckoned before anything runs: from the files to add, else the selection, else
    // the whole cached listing. Progress percentages are taken against it.
    OperationBytes = OperationSize();

    QString extension = extensionOf(m_archiveName);
    // A listing starts with no password and the flag cleared; AddEntry and appendEntry set the
    // flag again when they meet an encrypted entry.
    if (op == _OpList) {
        ArchiveNeedPassword = false;
        Password.clear();
    } else if (op == _OpEncrypt) {
        // Encryption goes to a row chosen by method rather than by the archive: methods below 4
        // look up .czip, 4 to 7 look up .qze, and larger ones keep the archive's extension.
        if (EncryptOptions.Method < 4)
            extension = QStringLiteral(".czip");
        else if (EncryptOptions.Method < 8)
            extension = QStringLiteral(".qze");
    }
    const int row = FindArchiverRow(extension, op);
    // The chosen row's kind becomes the archive's type, even when the chosen row is the fallback.
    ArchiveType = Archivers[row].Kind;

    TCakArchiver *adapter = Archivers[row].Archiver.get();
    // A change of the archive is one writer's at a time, from reading it to replacing it.
    const bool writes = (op == _OpAdd || op == _OpDelete || op == _OpRename) && adapter->CanDo(op);
    // The lock is taken only when the adapter will actually run a changing step. When it fails,
    // lockForWriting has already sent its message and nothing is done.
    if (writes && !lockForWriting()) {
        RefreshViews(true, true, true);
        return;
    }
    // Declared after the early return, the guard pairs only with a lock that was taken; with
    // writes false it does nothing.
    const WriteLockRelease release{this, writes};
    // The adapter is asked first whether it would add at all, so an add it would refuse anyway
    // draws no encryption message.
    if (op == _OpAdd && AddOptions.Encrypt && adapter->CanDo(op) &&
        !adapter->CanEncrypt(m_archiveName)) {
        // Plain data is never written when encryption was asked for.
        sendMessage(nullptr, MsgMethodNotSupported, 0, MtError,
                    cannotEncryptText(m_archiveName, Archivers[row].Description));
        RefreshViews(true, true, true);
        return;
    }
    // An encrypting add with an empty add password is refused before any adapter able to add runs.
    if (op == _OpAdd && AddOptions.Encrypt && AddOptions.Password.isEmpty() && adapter->CanDo(op)) {
        sendMessage(nullptr, MsgWrongPassword, 0, MtError,
                    m_archiveName + QStringLiteral(": encryption needs a password; nothing was "
                                                   "added"));
        RefreshViews(true, true, true);
        return;
    }
    if (adapter->CanDo(op)) {
        // Adapters change Items in ways the entry index cannot follow; it is rebuilt on demand.
        invalidateEntryIndex();
        // The shared row instance is rebound right before Process, as every lookup does, so its
        // forwarding calls reach this directory.
        adapter->SetDirectory(this);
        adapter->Process(op);
        invalidateEntryIndex();
    }
    // After an add, the listing is reloaded inside the operation as well, so the views are
    // refreshed from the new contents.
    if (op == _OpAdd)
        LoadContents();
    RefreshViews(true, true, true);
}

bool TCakDir2::CanEncrypt(const QString &archive)
{
    const int row = FindArchiverRow(extensionOf(archive), _OpAdd);
    // The fallback row 1 never counts as able to encrypt, whatever its adapter would answer.
    return row != 1 && Archivers[row].Archiver->CanEncrypt(archive);
}

bool TCakDir2::lockForWriting()
{
    // Nested writers share one lock: a second call only raises the depth, and the file is unlocked
    // when the depth returns to 0.
    if (m_writeLockDepth > 0) {
        ++m_writeLockDepth;
        return true;
    }
    // The lock object is created on first use and kept for later operations.
    if (!m_writeLock)
        m_writeLock = std::make_unique<FileLock>();
    const std::string path = QFile::encodeName(m_archiveName).toStdString();
    bool told = false;
    for (;;) {
        switch (m_writeLock->tryLock(path)) {
        case FileLock::Result::Locked:
            m_writeLockDepth = 1;
            return true;
        case FileLock::Result::Failed: {
            // errno is read at once, before sendMessage or any other call can change it.
            const int error = errno;
            // A folder that does not exist holds no archive to protect; the write itself
            // reports that.
            if (error == ENOENT || error == ENOTDIR)
                return true;
            sendMessage(nullptr, MsgCannotWrite, error, MtError,
                        m_archiveName + QStringLiteral(": cannot lock the archive for writing: ") +
                            QString::fromLocal8Bit(std::strerror(error)));
            return false;
        }
        case FileLock::Result::Busy:
            // With LockNoWait set, a busy archive fails at once; otherwise the loop waits.
            if (LockNoWait) {
                sendMessage(nullptr, MsgFileOpened, 0, MtError,
                            m_archiveName + QStringLiteral(": another program is changing this "
                                                           "archive; nothing was done"));
                return false;
            }
            // The waiting notice is sent once per call, not on every retry.
            if (!told) {
                sendMessage(nullptr, MsgOther, 0, MtInformation,
                            m_archiveName + QStringLiteral(": waiting for another program to "
                                                           "finish changing it"));
                told = true;
            }
            // Events are pumped between the 50 ms retries so the program stays responsive while it
            // waits; the wait has no time limit.
            EventPump::pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            break;
        }
    }
}

void TCakDir2::releaseWriteLock()
{
    // A release at depth 0 changes nothing; only the release that brings the depth down to 0
    // unlocks the file.
    if (m_writeLockDepth > 0 && --m_writeLockDepth == 0 && m_writeLock)
        m_writeLock->unlock();
}

bool TCakDir2::CanHandle(const QString &fileName, OperationType op)
{
    // A file counts as handled when a row other than the fallback is found for its extension and
    // op.
    return FindArchiverRow(extensionOf(fileName), op) != 1;
}

// --- Registry -------------------------------------------------------------------------------

void TCakDir2::RegisterArchiver(ArchiverClassRef archiverClass, SupportType kind,
                                const QString &description, quint16 features,
                                const QString &extensions)
{
    // Primary is decided before the new row exists: it is true when FindKindRow answers 1, meaning
    // either no row of this kind exists yet or the kind's first row is row 1. The first adapter
    // registered is therefore always primary.
    const bool primary = FindKindRow(kind) == 1;
    // Registrations beyond MaxArchivers are dropped without a message.
    if (ArchiverCount >= MaxArchivers)
        return;
    CakArchiverType &row = Archivers[++ArchiverCount];
    row.ArchiverClass = archiverClass;
    // Extensions are stored upper case so that extensionListHas can compare them exactly.
    row.Extensions = extensions.toUpper();
    row.Kind = kind;
    row.Features = features;
    row.Description = description;
    // Each row owns its adapter instance, created here through the class reference and bound to
    // this directory at once.
    row.Archiver = archiverClass.Create(this);
    row.Archiver->SetDirectory(this);
    row.Primary = primary;
}

int TCakDir2::FindKindRow(SupportType kind) const
{
    for (int row = 1; row <= ArchiverCount; ++row)
        if (Archivers[row].Kind == kind)
            return row;
    // The value 1 doubles as not found, so it cannot be told apart from a kind whose first row is
    // row 1.
    return 1;
}

int TCakDir2::FindArchiverRow(const QString &extension, OperationType op)
{
    const QString upper = extension.toUpper();
    // An empty extension goes straight to the fallback row without asking any adapter.
    if (upper.isEmpty())
        return 1;
    // While the rows are asked, adapters that decide by the extension (the script archivers)
    // answer for this one, which need not be the open archive's (CanHandle asks about any file).
    struct Asking
    {
        QString &current;
        QString previous;
        ~Asking() { current = previous; }
    } asking{m_lookupExtension, std::exchange(m_lookupExtension, upper)};
    for (int row = 1; row <= ArchiverCount; ++row) {
        CakArchiverType &entry = Archivers[row];
        if (!extensionListHas(entry.Extensions, upper))
            continue;
        // Every matching row is bound and asked, primary or not: adapters report from CanDo.
        entry.Archiver->SetDirectory(this);
        // The first matching row that accepts op and is primary wins; a non-primary row that
        // accepts op is still skipped.
        if (entry.Archiver->CanDo(op) && entry.Primary)
            return row;
    }
    return 1;
}

bool TCakDir2::CanListExtension(const QString &extension)
{
    const QString upper = extension.toUpper();
    if (upper.isEmpty())
        return false;
    for (int row = 1; row <= ArchiverCount; ++row) {
        CakArchiverType &entry = Archivers[row];
        // Only the first primary row that lists the extension decides, by its IsKindAvailable
        // answer for its own kind, even when a later primary row lists the extension too.
        if (!entry.Primary || !extensionListHas(entry.Extensions, upper))
            continue;
        entry.Archiver->SetDirectory(this);
        return entry.Archiver->IsKindAvailable(entry.Kind);
    }
    return false;
}

int TCakDir2::rowFor(OperationType op)
{
    // The row for op on the open archive, found by its extension or by the one its self-extractor
    // carries.
    return FindArchiverRow(extensionOf(m_archiveName), op);
}

QString TCakDir2::extensionOf(const QString &fileName)
{
    const QString extension = ExtractFileExt(fileName);
    // A self-extractor goes to the adapter of the archive it carries; ZIP ones stay with the
    // self-extractor row.
    if (extension.compare(QLatin1String(".exe"), Qt::CaseInsensitive) == 0) {
        // An empty answer or .ZIP keeps the file's own .exe extension.
        const QString inside = KindExtensions::extensionByContent(fileName);
        if (!inside.isEmpty() && inside != QLatin1String(".ZIP"))
            return inside;
    }
    return extension;
}

// --- Selection ------------------------------------------------------------------------------

void TCakDir2::SelectAll()
{
    // The listing's cache shares the entries until one changes, and would then keep a copy of
    // them all (tens of megabytes for a huge archive) that differs only in these flags. It lets
    // go while they are set and shares the entries again; LoadContents clears the flags of the
    // entries it restores from it.
    const bool shared = Items.isSharedWith(FullItems);
    if (shared)
        FullItems = ContentArray();
    for (ContentType &entry : Items)
        entry.Selected = true;
    if (shared)
        FullItems = Items;
}

void TCakDir2::SelectByMask(const QString &mask, const QString &archiveName)
{
    for (ContentType &entry : Items) {
        // An empty archiveName matches entries of every archive. Matching entries are selected and
        // the others keep their flags, so successive masks add to the selection.
        if (!archiveName.isEmpty() && entry.ArchiveName != archiveName)
            continue;
        // The mask is matched against folder and name together; for example, path "a/" and name
        // "b.txt" are tried as "a/b.txt".
        if (MatchesMask(entry.Path + entry.FileName, mask))
            entry.Selected = true;
    }
}

int TCakDir2::SelectedCount() const
{
    int count = 0;
    for (const ContentType &entry : Items)
        count += entry.Selected ? 1 : 0;
    return count;
}

int TCakDir2::SelectedIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items.at(i).Selected)
            return i;
    return -1;
}

qint64 TCakDir2::SelectedSize() const
{
    qint64 total = 0;
    for (const ContentType &entry : Items)
        if (entry.Selected)
            total += qint64(entry.Size);
    // A zero total, whether nothing is selected or every selected entry has size 0, is reported as
    // -1.
    return total == 0 ? -1 : total;
}

// --- Sizes ----------------------------------------------------------------------------------

qint64 TCakDir2::OperationSize() const
{
    // Files to add take precedence. A line naming an existing file counts that file's size; any
    // other line is expanded by ExpandFileList, and the sizes of what it yields are summed.
    if (!AddOptions.Files.isEmpty()) {
        qint64 total = 0;
        for (const QString &line : AddOptions.Files) {
            if (QFileInfo(line).isFile()) {
                total += FileSizeOf(line);
                continue;
            }
            for (const QString &file : ExpandFileList(line, true))
                total += FileSizeOf(file);
        }
        return total;
    }
    // Otherwise a selection counts only its entries, and without a selection the whole cached
    // listing is counted.
    if (SelectedIndex() >= 0)
        return SelectedSize();
    return TotalSize();
}

qint64 TCakDir2::TotalSize() const
{
    // Both totals come from FullItems, the cached whole listing, not from the shown Items; -1
    // means nothing is cached.
    if (FullItems.isEmpty())
        return -1;
    qint64 total = 0;
    for (const ContentType &entry : FullItems)
        total += qint64(entry.Size);
    return total;
}

qint64 TCakDir2::TotalPackedSize() const
{
    if (FullItems.isEmpty())
        return -1;
    qint64 total = 0;
    for (const ContentType &entry : FullItems)
        total += entry.PackedSize;
    return total;
}

// --- Entries --------------------------------------------------------------------------------

void TCakDir2::ClearEntry(ContentType &entry)
{
    entry = ContentType();
}

void TCakDir2::invalidateEntryIndex()
{
    // The value -1 forces the next update to rebuild from entry 0 instead of only adding the
    // entries appended since.
    m_indexedCount = -1;
    m_nameIndexedCount = -1;
}

// Both indexes follow appends by themselves: entries past the covered count are added.
void TCakDir2::updateEntryIndex() const
{
    // A covered count larger than Items means entries were removed, so the index is rebuilt;
    // otherwise only the tail is added. Items replaced by as many or more different entries is
    // caught only through invalidateEntryIndex.
    if (m_indexedCount < 0 || m_indexedCount > Items.size()) {
        m_entryIndex.clear();
        m_entryIndex.reserve(Items.size());
        m_indexedCount = 0;
    }
    for (qsizetype i = m_indexedCount; i < Items.size(); ++i) {
        const ContentType &entry = Items.at(i);
        // Positions are stored under the combined hash, and equal hashes are told apart in
        // lookupEntry by comparing the texts.
        m_entryIndex.insert(entryHash(entry.Path, entry.FileName), int(i));
    }
    m_indexedCount = Items.size();
}

void TCakDir2::updateNameIndex() const
{
    if (m_nameIndexedCount < 0 || m_nameIndexedCount > Items.size()) {
        m_nameIndex.clear();
        m_nameIndexedCount = 0;
    }
    for (qsizetype i = m_nameIndexedCount; i < Items.size(); ++i)
        m_nameIndex.insert(Items.at(i).FileName, int(i));
    m_nameIndexedCount = Items.size();
}

size_t TCakDir2::entryHash(const QString &path, const QString &name) const
{
    // The hash of the last path is cached because a listing passes many entries of one folder in a
    // row. The isNull test forces hashing on the first call, when an empty path would otherwise
    // compare equal to the unset cache and reuse an unset hash.
    if (path != m_hashedPath || m_hashedPath.isNull()) {
        m_hashedPath = path;
        m_pathHash = qHash(path);
    }
    // The name is hashed with the path's hash as the seed, so the same name in two folders gives
    // different keys.
    return qHash(name, m_pathHash);
}

int TCakDir2::lookupEntry(const QString &path, const QString &name) const
{
    updateEntryIndex();
    int last = -1;
    const size_t hash = entryHash(path, name);
    // Among candidates with this hash, only exact matches of name and folder count, and the
    // highest position wins, so the latest of duplicate entries is found.
    m_entryIndex.forEachCandidate(hash, [&](int position) {
        const ContentType &entry = Items.at(position);
        if (position > last && entry.FileName == name && entry.Path == path)
            last = position;
    });
    return last;
}

int TCakDir2::FindEntry(const QString &fullName, bool matchFolder) const
{
    // Folder matching uses the path-and-name index; without it, only the name is looked up in the
    // name index, whatever folder it sits in.
    const QString name = ExtractFileName(fullName);
    if (matchFolder)
        return lookupEntry(ExtractFilePath(fullName), name);
    updateNameIndex();
    return m_nameIndex.value(name, -1);
}

int TCakDir2::IndexOfEntry(const QString &fullName) const
{
    return FindEntry(fullName, true);
}

void TCakDir2::AddEntry(const QString &archive, const QString &extra, const QString &folder,
                        const QString &name, quint64 size, qint64 packed, bool encrypted,
                        TDateTime time, const CrcText &crc)
{
    const SharedText pathText = sharedFolder(folder);
    const QString &path = pathText.text();
    // The same look-up as IndexOfEntry(path + name), without building and splitting the text.
    const int existing =
        name.contains(QLatin1Char('/')) ? IndexOfEntry(path + name) : lookupEntry(path, name);
    if (existing >= 0) {
        // A format that lists an entry in pieces: sum them; the ratio stays the first piece's.
        ContentType &entry = Items[existing];
        entry.Size += size;
        entry.PackedSize += packed;
        return;
    }

    ContentType entry;
    entry.ArchiveName = archiveNameText(archive);
    entry.IconIndex = quint16(GetIconIndex(name));
    entry.Extra = extra;
    entry.TypeName = typeNameText(entry.IconIndex);
    entry.Path = pathText;
    // Folder totals are keyed by the folder exactly as passed, not its slash-ended form. They
    // count the packed size of new entries only, so pieces summed into an existing entry add
    // nothing to them.
    if (!folder.isEmpty())
        FolderSizes[folder] += packed;
    entry.FileName = name;
    entry.Size = size;
    entry.PackedSize = packed;
    // For example, size 1000 with packed 250 gives (1 - 0.25) * 100 = 75; packed 1200 gives -20,
    // which shows as 0; and size 0 shows 100.
    if (size != 0) {
        // Truncation toward zero, as the integer part; a negative ratio shows as 0.
        const double ratio = (1.0 - double(packed) / double(size)) * 100.0;
        entry.Ratio = (ratio < 0.0 || ratio > 100.0) ? 0 : quint16(ratio);
    } else {
        entry.Ratio = 100;
    }
    entry.Encrypted = encrypted;
    // A single encrypted entry marks the whole archive as needing a password.
    if (encrypted)
        ArchiveNeedPassword = true;
    entry.Time = time;
    entry.CRC = crc;

    // The index is brought up to date before the append, so the new entry can be added at its own
    // position and the covered count set to the new size without skipping an earlier entry.
    updateEntryIndex();
    Items.append(std::move(entry));
    m_entryIndex.insert(entryHash(Items.constLast().Path, Items.constLast().FileName),
                        int(Items.size() - 1));
    m_indexedCount = Items.size();
}

void TCakDir2::appendEntry(const ListedEntry &listed, qint64 folderTotal)
{
    ContentType entry;
    entry.ArchiveName = archiveNameText(m_archiveName);
    entry.IconIndex = quint16(GetIconIndex(listed.Name));
    entry.TypeName = typeNameText(entry.IconIndex);
    entry.Extra = listed.Extra;
    // The folder as the adapter gave it: a game container's "c:" stays "c:".
    entry.Path = internFolder(listed.Folder);
    // An entry without a folder adds to no folder total; a folder met for the first time is
    // inserted with folderTotal, and a known one grows by it.
    if (!entry.Path.isEmpty()) {
        auto folder = FolderSizes.find(entry.Path);
        if (folder == FolderSizes.end())
            FolderSizes.insert(entry.Path, folderTotal);
        else
            *folder += folderTotal;
    }
    entry.FileName = listed.Name;
    entry.DataOffset = listed.DataOffset;
    entry.Size = listed.Size;
    entry.PackedSize = listed.PackedSize;
    // Without WithRatio the ratio stays 0 whatever the sizes. With it, the same rule as AddEntry
    // applies; for example, 400 packed of 800 gives 50.
    if (!listed.WithRatio) {
        entry.Ratio = 0;
    } else if (listed.Size != 0) {
        const double ratio = (1.0 - double(listed.PackedSize) / double(listed.Size)) * 100.0;
        entry.Ratio = (ratio < 0.0 || ratio > 100.0) ? 0 : quint16(ratio);
    } else {
        entry.Ratio = 100;
    }
    entry.Encrypted = listed.Encrypted;
    if (listed.Encrypted)
        ArchiveNeedPassword = true;
    entry.Time = listed.Time;
    entry.CRC = listed.CRC;
    // No index is updated here; the indexes catch up on their next use, because they add every
    // entry past their covered count.
    Items.append(std::move(entry));
}

void TCakDir2::AddListedEntry(const QString &archive, const QString &folder, const QString &name,
                              quint64 size, qint64 packed, bool encrypted, TDateTime time,
                              const CrcText &crc)
{
    AddEntry(archive, QString(), folder, name, size, packed, encrypted, time, crc);
}

SharedText TCakDir2::sharedFolder(QStringView folder)
{
    // An empty folder stays empty and a slash-ended one is kept, so "a/b" and "a/b/" share the
    // same "a/b/" text.
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return internFolder(folder);
    return internFolder(QString(folder.toString() + QLatin1Char('/')));
}

SharedText TCakDir2::internFolder(QStringView folder)
{
    if (folder.isEmpty())
        return {};
    // Listings mostly come folder by folder.
    if (m_lastFolder.text() == folder)
        return m_lastFolder;
    auto found = m_folderTexts.find(folder);
    if (found == m_folderTexts.end())
        found = m_folderTexts.insert(SharedText(folder.toString())).first;
    m_lastFolder = *found;
    return m_lastFolder;
}

void TCakDir2::forgetListingTexts()
{
    m_folderTexts.clear();
    m_lastFolder = SharedText();
}

const SharedText &TCakDir2::typeNameText(int iconIndex)
{
    // The cache grows with TypeNames, which GetIconIndex extends, so every icon index has a slot.
    if (m_typeNameTexts.size() < size_t(TypeNames.size()))
        m_typeNameTexts.resize(size_t(TypeNames.size()));
    SharedText &text = m_typeNameTexts[size_t(iconIndex)];
    const QString &name = TypeNames.at(iconIndex);
    // The list's text itself, unless the list was changed since.
    if (text.text().constData() != name.constData() || text.size() != name.size())
        text = name;
    return text;
}

const SharedText &TCakDir2::archiveNameText(const QString &archive)
{
    const QString &known = m_archiveNameText.text();
    // The stored text is reused when it is the same string data or an equal text; only a different
    // archive name replaces it.
    if ((known.constData() != archive.constData() || known.size() != archive.size()) &&
        known != archive)
        m_archiveNameText = archive;
    return m_archiveNameText;
}

// --- Icons ----------------------------------------------------------------------------------

int TCakDir2::GetIconIndex(const QString &fileName)
{
    // Fast path: the key exactly as met before, looked up without making a copy.
    QStringView keyView;
    // The key is the extension from the last dot, when that dot lies after the last slash.
    // "a/b.tar.gz" gives ".gz", while "a.b/c" gives an empty key, which every name without an
    // extension shares.
    if (fileName != DirectoryKey) {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && dot > fileName.lastIndexOf(QLatin1Char('/')))
            keyView = QStringView(fileName).mid(dot);
    } else {
        keyView = fileName;
    }
    // The exact-case map answers repeats without copying. A new case variant falls through to the
    // upper-case index and is then remembered as met.
    const auto exact = m_iconIndexExact.find(keyView);
    if (exact != m_iconIndexExact.end())
        return exact->second;

    const QString key = keyView.toString();
    const QString upper = key.toUpper();
    const auto found = m_iconIndex.constFind(upper);
    if (found != m_iconIndex.cend()) {
        m_iconIndexExact.emplace(key, found.value());
        return found.value();
    }

    ShellInfo &shell = ShellInfo::current();
    // A new key is appended to all three lists at once, so its index is the same in each; type
    // names are cut to 80 characters.
    const int index = int(IconKeys.size());
    IconKeys << key;
    TypeNames << shell.typeName(key).left(80);
    IconNames << shell.iconName(key);
    m_iconIndex.insert(upper, index);
    m_iconIndexExact.emplace(key, index);
    return index;
}

// --- Questions, progress, messages -----------------------------------------------------------

bool TCakDir2::AskOverwrite(const QString &fileName)
{
    // The order is: the extract option, then a remembered answer to all (1 yes, 2 no), then the
    // OnCOverwrite callback, and only when there is no callback, a message box.
    if (ExtractOptions.Overwrite)
        return true;
    if (OverwriteAll == 1)
        return true;
    if (OverwriteAll == 2)
        return false;
    if (OnCOverwrite) {
        bool overwrite = false;
        bool applyToAll = false;
        OnCOverwrite(nullptr, fileName, overwrite, applyToAll);
        // The callback's answer is remembered only when it asks for it to apply to all.
        if (applyToAll)
            OverwriteAll = overwrite ? 1 : 2;
        return overwrite;
    }
    using Button = Prompts::Button;
    const Button answer = Prompts::current().messageBox(
        Prompts::mainCaption(), QStringLiteral("Overite ") + fileName + QLatin1Char('?'),
        Prompts::Icon::Warning, {Button::Yes, Button::No, Button::NoToAll, Button::YesToAll});
    switch (answer) {
    case Button::Yes:
        return true;
    case Button::NoToAll:
        OverwriteAll = 2;
        return false;
    case Button::YesToAll:
        OverwriteAll = 1;
        return true;
    // Any other answer counts as no and is not remembered.
    default:
        return false;
    }
}

void TCakDir2::RelayProgress(void *sender, const QString &fileName, qint64 fileSize,
                             qint64 justCompleted)
{
    DoneBytes += justCompleted;
    // For example, 500 of 2000 operation bytes done gives 25; with an operation size of 0 the
    // percentage is 100.
    PercentDone = OperationBytes != 0 ? qint32(DoneBytes * 100 / OperationBytes) : 100;
    if (PercentDone == 0)
        PercentDone = 100;
    if (OnCProgress)
        OnCProgress(sender, fileName, fileSize, justCompleted);
}

void TCakDir2::sendMessage(void *sender, int cErrCode, int errCode, MessageType type,
                           const QString &message)
{
    if (OnCMessage)
        OnCMessage(sender, cErrCode, errCode, type, message);
}

bool TCakDir2::askPassword(void *sender, const QString &fileName, QString &password)
{
    if (!OnCPassword)
        return false;
    // The archive name goes along with the entry's file name, and true only means the callback was
    // called.
    OnCPassword(sender, m_archiveName, fileName, password);
    return true;
}

QString TCakDir2::NewTempFolder()
{
    const QString folder = ::NewTempFolder();
    TempFolders << folder;
    return folder;
}

void TCakDir2::RefreshViews(bool, bool, bool) {}

// --- Comment and stop -------------------------------------------------------------------------

QString TCakDir2::ArchiveComment()
{
    QString comment;
    // The comment comes from the row that lists the open archive.
    Archivers[rowFor(_OpList)].Archiver->GetComment(comment);
    return comment;
}

void TCakDir2::setArchiveComment(const QString &comment)
{
    // A comment is written under the same write lock as other changes; when the lock cannot be
    // taken, the comment is left as it was.
    if (!lockForWriting())
        return;
    const WriteLockRelease release{this, true};
    Archivers[rowFor(_OpList)].Archiver->SetComment(comment);
}

void TCakDir2::setStop(bool value)
{
    // Only the one adapter that the _OpAny lookup picks for the open archive gets the flag; other
    // rows keep theirs.
    Archivers[rowFor(_OpAny)].Archiver->SetStop(value);
}
