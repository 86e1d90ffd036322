#include "formats/rs/CakReSource.h"

#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "formats/rs/Resource.h"

namespace {

// Folder part of a stored name as the directory shows folders: "/" separators, ending in "/".
QString folderOf(const TCentralFileHeader &header)
{
    QString folder = header.FolderPath;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return AppendSlash(folder);
}

} // namespace

TCakReSource::TCakReSource(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakReSource::~TCakReSource() = default;

bool TCakReSource::CanDo(OperationType op)
{
    return op <= _OpDelete && IsAvailable();
}

bool TCakReSource::IsAvailable()
{
    return true;
}

void TCakReSource::SetStop(bool) {}

void TCakReSource::PrepareEngine()
{
    if (m_resource)
        return;
    m_resource = std::make_unique<TResource>();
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
    if (Dir())
        Dir()->sendMessage(sender, 0, 9999, MtStatus, text);
}

void TCakReSource::centralDirChanged()
{
    if (m_listing)
        fillDirectory();
}

void TCakReSource::Process(OperationType op)
{
    if (op != _OpList && op != _OpExtract && op != _OpAdd) {
        reportMethodNotSupported();
        return;
    }
    PrepareEngine();
    TCakDir2 *dir = Dir();
    TArchiveManager &manager = m_resource->Manager();
    if (manager.ArchiveFullName != dir->ArchiveName() || !manager.ArchiveFile) {
        manager.TempFolder = dir->WorkFolder;
        m_listing = op == _OpList;
        try {
            manager.OpenArchive(dir->ArchiveName(), true);
        } catch (...) {
            m_listing = false;
            throw;
        }
        m_listing = false;
    }
    switch (op) {
    case _OpList:
        fillDirectory();
        break;
    case _OpExtract:
        extract();
        break;
    default:
        add();
        break;
    }
}

void TCakReSource::fillDirectory()
{
    TCakDir2 *dir = Dir();
    TArchiveManager &manager = m_resource->Manager();
    dir->Items.clear();
    dir->invalidateEntryIndex();
    if (!manager.ArchiveFile)
        return;
    TCentralDir &central = manager.ArchiveFile->CentralDir();
    for (int i = 0; i < central.Count(); ++i) {
        const TCentralFileHeader &header = central[i];
        dir->AddListedEntry(
            dir->ArchiveName(), folderOf(header), header.FileName, header.UnpackedSize,
            header.PackedSize, false,
            DosDateToDateTime(quint16(header.FileTime >> 16), quint16(header.FileTime)),
            QStringLiteral("FFFFFFFF"));
    }
}

void TCakReSource::extract()
{
    TCakDir2 *dir = Dir();
    TArchiveManager &manager = m_resource->Manager();
    manager.ExtractFolder = dir->ExtractOptions.ExtractTo;
    manager.UseStoredFolders = false;

    std::vector<const TCentralFileHeader *> members;
    TCentralDir &central = manager.ArchiveFile->CentralDir();
    for (int i = 0; i < central.Count(); ++i) {
        const TCentralFileHeader &header = central[i];
        if (dir->ExtractOptions.ExtractAll) {
            members.push_back(&header);
            continue;
        }
        const int entry = dir->IndexOfEntry(folderOf(header) + header.FileName);
        if (entry >= 0 && dir->Items.at(entry).Selected)
            members.push_back(&header);
    }

    int count = 0;
    qint64 bytes = 0;
    const auto report = [&] {
        dir->CurrentFileSize = bytes;
        if (dir->OnCProgress)
            dir->OnCProgress(nullptr, QString(), count, count);
    };
    try {
        manager.ExtractFiles(members, count, bytes);
    } catch (...) {
        report();
        throw;
    }
    report();
}

void TCakReSource::add()
{
    TCakDir2 *dir = Dir();
    TArchiveManager &manager = m_resource->Manager();
    manager.UseStoredFolders = dir->AddOptions.StoreFolderNames;
    // One rewrite of the archive per file.
    for (const QString &entry : dir->AddOptions.Files)
        manager.AddFiles({ExtractFileName(entry)}, ExtractFilePath(entry));
}
