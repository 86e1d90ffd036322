/*
 * Adapts the .RS archive manager to the archiver interface. PrepareEngine creates the engine and
 * routes its log and directory-change callbacks into the archiver's reporting and listing.
 * Listing, extracting and adding each go through openArchive, which opens the archive in the
 * manager only when none, or a different one, is open there. The listing is rebuilt from the
 * central directory. Extraction collects the chosen headers and hands them to the manager in one
 * call.
 */
#include "formats/rs/CakReSource.h"

#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "formats/rs/Resource.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Folder part of a stored name as the directory shows folders: "/" separators, ending in "/".
QString folderOf(const TCentralFileHeader &header)
{
    // Backslashes become "/" so that folders stored with either separator give the same key as the
    // directory's entries.
    QString folder = header.FolderPath;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return AppendSlash(folder);
}

} // namespace

TCakReSource::TCakReSource(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakReSource::~TCakReSource() = default;

bool TCakReSource::CanDo(OperationType op)
{
    // This relies on the order of OperationType: every operation up to and including _OpDelete
    // answers true.
    return op <= _OpDelete && IsAvailable();
}

bool TCakReSource::IsAvailable()
{
    return true;
}

void TCakReSource::SetStop(bool) {}

void TCakReSource::PrepareEngine()
{
    // Repeated calls keep the existing engine and its callbacks.
    if (m_resource)
        return;
    m_resource = std::make_unique<TResource>();
    // The callbacks capture this, so they are valid only while this object owns m_resource.
    m_resource->setOnAddLog([this](void *sender, const QString &text) { logLine(sender, text); });
    m_resource->setOnCentralDirChange([this](void *) { centralDirChanged(); });
}

void TCakReSource::ReleaseEngine()
{
    if (!m_resource)
        return;
    m_resource->setOnAddLog(nullptr);
    m_resource.reset();
}

void TCakReSource::logLine(void *sender, const QString &text)
{
    reportMessage(0, MsgOther, MtStatus, text, sender);
}

void TCakReSource::centralDirChanged()
{
    // A directory change refills the listing only while openArchive(true) is running; other opens
    // leave the listing alone.
    if (m_listing)
        fillDirectory();
}

void TCakReSource::openArchive(bool listing)
{
    TArchiveManager &manager = m_resource->Manager();
    // For the same archive name with an open file there is no reopen, so the directory already
    // loaded is kept.
    if (manager.ArchiveFullName == archiveName() && manager.ArchiveFile)
        return;
    manager.TempFolder = workFolder();
    // m_listing is reset on both the normal and the throwing path, so later directory changes do
    // not refill the listing.
    m_listing = listing;
    try {
        manager.OpenArchive(archiveName(), true);
    } catch (...) {
        m_listing = false;
        throw;
    }
    m_listing = false;
}

void TCakReSource::List()
{
    openArchive(true);
    // openArchive may return early without opening anything, so the listing is filled here in any
    // case.
    fillDirectory();
}

void TCakReSource::fillDirectory()
{
    TArchiveManager &manager = m_resource->Manager();
    clearListing();
    // With no open archive the listing stays empty.
    if (!manager.ArchiveFile)
        return;
    TCentralDir &central = manager.ArchiveFile->CentralDir();
    for (int i = 0; i < central.Count(); ++i) {
        const TCentralFileHeader &header = central[i];
        // Each member is listed as a file, with the DOS date taken from FileTime's high word and
        // the time from its low word.
        addListedEntry(folderOf(header), header.FileName, header.UnpackedSize, header.PackedSize,
                       false,
                       DosDateToDateTime(quint16(header.FileTime >> 16), quint16(header.FileTime)),
                       QStringLiteral("FFFFFFFF"));
    }
}

void TCakReSource::ExtractEntries()
{
    openArchive(false);
    TArchiveManager &manager = m_resource->Manager();
    manager.ExtractFolder = extractOptions().ExtractTo;
    // Stored folders are not recreated: members are written straight into ExtractTo.
    manager.UseStoredFolders = false;

    std::vector<const TCentralFileHeader *> members;
    TCentralDir &central = manager.ArchiveFile->CentralDir();
    for (int i = 0; i < central.Count(); ++i) {
        const TCentralFileHeader &header = central[i];
        if (extractOptions().ExtractAll) {
            members.push_back(&header);
            continue;
        }
        // The selection is looked up by the same folder-plus-name key the listing was built with.
        const int entry = indexOfEntry(folderOf(header) + header.FileName);
        if (entry >= 0 && entries().at(entry).Selected)
            members.push_back(&header);
    }

    int count = 0;
    qint64 bytes = 0;
    // Progress reports the counts the manager filled in, also when extraction throws, so a partial
    // run is still shown.
    const auto report = [&] {
        setCurrentFileSize(bytes);
        reportProgress(nullptr, QString(), count, count);
    };
    try {
        manager.ExtractFiles(members, count, bytes);
    } catch (...) {
        report();
        throw;
    }
    report();
}

void TCakReSource::AddFiles()
{
    // Opening a new archive writes its empty header; an add that fails takes it away again.
    const bool existed = QFileInfo::exists(archiveName());
    // Read anew: the listing may predate the writer's lock, and another writer may have changed
    // the archive since.
    m_resource->Manager().CloseArchive();
    openArchive(false);
    TArchiveManager &manager = m_resource->Manager();
    manager.UseStoredFolders = addOptions().StoreFolderNames;
    try {
        // One rewrite of the archive per file.
        for (const QString &entry : addOptions().Files)
            manager.AddFiles({ExtractFileName(entry)}, ExtractFilePath(entry));
    } catch (...) {
        // Only an archive created by this call that still has no members is removed; an archive
        // that existed before is kept.
        if (!existed && manager.ArchiveFile && manager.ArchiveFile->CentralDir().Count() == 0) {
            const QString created = manager.ArchiveFullName;
            manager.CloseArchive();
            QFile::remove(created);
        }
        throw;
    }
}
