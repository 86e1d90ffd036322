/*
 * Implements the adapter base. Process runs PrepareEngine and then dispatches an operation code to
 * one of seven step methods; each step reports an unsupported method unless it is overridden, and
 * the listing step does nothing. The other members forward to the owning directory held in m_dir,
 * reading and writing its options, entries, password and progress fields directly. An adapter
 * therefore changes the directory's state only through these members. A directory must be bound,
 * by the constructor or SetDirectory, before any forwarding call; only setRowExtensions,
 * reportMessage and hasMessageReceiver test for a null one.
 */
#include "engine/CakArchiver.h"

#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"

TCakArchiver::TCakArchiver(TCakDir2 *owner) : m_dir(owner) {}

TCakArchiver::~TCakArchiver() = default;

void TCakArchiver::SetDirectory(TCakDir2 *dir)
{
    m_dir = dir;
}

void TCakArchiver::Process(OperationType op)
{
    // The engine is prepared for every code, including the codes that then reach no step.
    PrepareEngine();
    switch (op) {
    case _OpList:
        List();
        break;
    case _OpExtract:
        ExtractEntries();
        break;
    case _OpTest:
        TestArchive();
        break;
    case _OpAdd:
        AddFiles();
        break;
    case _OpDelete:
        DeleteEntries();
        break;
    case _OpSfx:
        MakeSfx();
        break;
    case _OpRename:
        RenameEntry();
        break;
    case _OpAny:
    case _OpEncrypt:
    case _OpClose:
        break; // never an operation of an adapter
    }
}

bool TCakArchiver::CanDo(OperationType op)
{
    // The base answers only for _OpAny and _OpList, so the directory never reaches Process with a
    // changing or extracting code on an adapter that does not override this.
    return (op == _OpAny || op == _OpList) && IsAvailable();
}

bool TCakArchiver::IsKindAvailable(SupportType)
{
    // The kind is ignored: availability here just means listing is accepted, so an adapter whose
    // IsAvailable fails reports every kind unavailable.
    return CanDo(_OpList);
}

void TCakArchiver::GetScriptExtensions(QString &) {}

void TCakArchiver::PrepareEngine() {}

void TCakArchiver::ReleaseEngine() {}

bool TCakArchiver::IsAvailable()
{
    return true;
}

bool TCakArchiver::CanEncrypt(const QString &)
{
    return false;
}

void TCakArchiver::SetStop(bool value)
{
    // Only the flag is stored; a running step notices it only if it reads Stop().
    m_stop = value;
}

void TCakArchiver::GetComment(QString &comment)
{
    // The base has no comment to offer and always hands back an empty text.
    comment.clear();
}

void TCakArchiver::SetComment(const QString &) {}

// --- Steps ----------------------------------------------------------------------------------

void TCakArchiver::List() {}

void TCakArchiver::ExtractEntries()
{
    reportMethodNotSupported();
}

void TCakArchiver::TestArchive()
{
    reportMethodNotSupported();
}

void TCakArchiver::AddFiles()
{
    reportMethodNotSupported();
}

void TCakArchiver::DeleteEntries()
{
    reportMethodNotSupported();
}

void TCakArchiver::MakeSfx()
{
    reportMethodNotSupported();
}

void TCakArchiver::RenameEntry()
{
    reportMethodNotSupported();
}

// --- The archive and the options ------------------------------------------------------------

const QString &TCakArchiver::archiveName() const
{
    return m_dir->ArchiveName();
}

QString TCakArchiver::askedExtension() const
{
    // The lookup extension is non-empty only while FindArchiverRow is asking rows, and it is
    // already upper case then. Otherwise the archive's own extension is used, which for a
    // self-extractor may be the extension found from the content inside.
    const QString &asked = m_dir->lookupExtension();
    return asked.isEmpty() ? TCakDir2::extensionOf(m_dir->ArchiveName()).toUpper() : asked;
}

SupportType TCakArchiver::archiveType() const
{
    return m_dir->ArchiveType;
}

void TCakArchiver::setArchiveType(SupportType kind)
{
    m_dir->ArchiveType = kind;
}

bool TCakArchiver::archiveNeedsPassword() const
{
    return m_dir->ArchiveNeedPassword;
}

void TCakArchiver::setArchiveNeedsPassword(bool value)
{
    m_dir->ArchiveNeedPassword = value;
}

const ExtractOptionsType &TCakArchiver::extractOptions() const
{
    return m_dir->ExtractOptions;
}

AddOptionsType &TCakArchiver::addOptions() const
{
    return m_dir->AddOptions;
}

const SfxOptionsType &TCakArchiver::sfxOptions() const
{
    return m_dir->SfxOptions;
}

const RenameOptionsType &TCakArchiver::renameOptions() const
{
    return m_dir->RenameOptions;
}

bool TCakArchiver::addToDateFolder() const
{
    return m_dir->AddToDateFolder;
}

const QString &TCakArchiver::dateFolderTemplate() const
{
    return m_dir->DateFolderTemplate;
}

const QString &TCakArchiver::workFolder() const
{
    return m_dir->WorkFolder;
}

// --- Entries --------------------------------------------------------------------------------

const ContentArray &TCakArchiver::entries() const
{
    return m_dir->Items;
}

int TCakArchiver::selectedCount() const
{
    return m_dir->SelectedCount();
}

bool TCakArchiver::isWanted(const ContentType &entry) const
{
    return m_dir->ExtractOptions.ExtractAll || entry.Selected;
}

int TCakArchiver::indexOfEntry(const QString &fullName) const
{
    return m_dir->IndexOfEntry(fullName);
}

void TCakArchiver::selectAll()
{
    m_dir->SelectAll();
}

// --- Listing --------------------------------------------------------------------------------

void TCakArchiver::addListedEntry(const QString &folder, const QString &name, quint64 size,
                                  qint64 packed, bool encrypted, TDateTime time, const CrcText &crc)
{
    m_dir->AddListedEntry(m_dir->ArchiveName(), folder, name, size, packed, encrypted, time, crc);
}

void TCakArchiver::addListedEntry(const ListedEntry &entry)
{
    m_dir->AddEntry(m_dir->ArchiveName(), entry.Extra, entry.Folder, entry.Name, entry.Size,
                    entry.PackedSize, entry.Encrypted, entry.Time, entry.CRC);
}

void TCakArchiver::appendEntry(const ListedEntry &entry, qint64 folderTotal)
{
    m_dir->appendEntry(entry, folderTotal);
}

void TCakArchiver::reserveEntries(qsizetype count)
{
    // Room is reserved beyond the entries already listed, so count is added to the current size
    // rather than taken as a total; a step that lists in batches can call it per batch.
    m_dir->Items.reserve(m_dir->Items.size() + count);
}

QString TCakArchiver::sharedFolder(QStringView folder) const
{
    return m_dir->sharedFolder(folder).text();
}

void TCakArchiver::clearListing()
{
    m_dir->Items.clear();
    m_dir->FolderSizes.clear();
    // Invalidating matters when entries are added again before the next look-up: the index's count
    // check alone cannot tell new entries from the dropped ones.
    m_dir->invalidateEntryIndex();
}

void TCakArchiver::listAgain()
{
    // The cache is emptied before LoadContents so that the listing shows the archive after the
    // adapter's change, not the entries cached before it.
    m_dir->FullItems.clear();
    m_dir->LoadContents();
}

void TCakArchiver::setRowExtensions(const QString &extensions)
{
    // Without a bound directory there is no registry to update, so the call does nothing.
    if (!m_dir)
        return;
    // Rows are numbered from 1, and a row is matched by comparing its adapter pointer with this
    // object, so every row holding this very instance is updated.
    for (int row = 1; row <= m_dir->ArchiverCount; ++row)
        if (m_dir->Archivers[row].Archiver.get() == this)
            m_dir->Archivers[row].Extensions = extensions.toUpper();
}

// --- Messages, questions and progress -------------------------------------------------------

void TCakArchiver::reportMessage(int cErrCode, int errCode, MessageType type, const QString &text,
                                 void *sender) const
{
    // With no directory bound, the message is dropped; the directory drops it again when no
    // OnCMessage receiver is assigned.
    if (m_dir)
        m_dir->sendMessage(sender, cErrCode, errCode, type, text);
}

bool TCakArchiver::hasMessageReceiver() const
{
    return m_dir && m_dir->OnCMessage;
}

void TCakArchiver::reportMethodNotSupported() const
{
    // The code goes in errCode with cErrCode 0, and the text is looked up for that same code.
    reportMessage(0, MsgMethodNotSupported, MtError, messageText(MsgMethodNotSupported));
}

void TCakArchiver::relayProgress(void *sender, const QString &fileName, qint64 fileSize,
                                 qint64 justCompleted) const
{
    // Each call adds justCompleted to the directory's running total, so every chunk of bytes
    // should pass through here once; the percentage is taken against the size reckoned when the
    // operation started.
    m_dir->RelayProgress(sender, fileName, fileSize, justCompleted);
}

void TCakArchiver::reportProgress(void *sender, const QString &fileName, qint64 fileSize,
                                  qint64 justCompleted) const
{
    // The callback is tested here because this path bypasses the directory's relay, and nothing is
    // counted toward PercentDone.
    if (m_dir->OnCProgress)
        m_dir->OnCProgress(sender, fileName, fileSize, justCompleted);
}

qint64 TCakArchiver::currentFileSize() const
{
    return m_dir->CurrentFileSize;
}

qint64 TCakArchiver::operationSize() const
{
    return m_dir->OperationBytes;
}

void TCakArchiver::setCurrentFileSize(qint64 size)
{
    m_dir->CurrentFileSize = size;
}

bool TCakArchiver::askOverwrite(const QString &fileName) const
{
    return m_dir->AskOverwrite(fileName);
}

void TCakArchiver::resetOverwriteAnswer()
{
    // Setting 0 makes AskOverwrite consult the options, the callback or the user again; 1 and 2
    // stand for a remembered yes or no to all.
    m_dir->OverwriteAll = 0;
}

const QString &TCakArchiver::password() const
{
    return m_dir->Password;
}

void TCakArchiver::setPassword(const QString &value)
{
    m_dir->Password = value;
}

bool TCakArchiver::askPassword(QString &answer, const QString &fileName, void *sender) const
{
    // The directory's method takes the sender first. A true result only means a callback ran, not
    // that answer was changed.
    return m_dir->askPassword(sender, fileName, answer);
}

bool TCakArchiver::canAskPassword() const
{
    return bool(m_dir->OnCPassword);
}

QString TCakArchiver::newTempFolder() const
{
    // The folder is recorded in the directory's TempFolders list as well as returned.
    return m_dir->NewTempFolder();
}
