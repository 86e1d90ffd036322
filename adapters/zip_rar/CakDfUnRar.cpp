#include "adapters/zip_rar/CakDfUnRar.h"

#include "adapters/zip_rar/DFUnRar.h"
#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"

#include <QFileInfo>
#include <utility>

TCakDfUnRar::TCakDfUnRar(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakDfUnRar::~TCakDfUnRar() = default;

bool TCakDfUnRar::CanDo(OperationType op)
{
    return op <= _OpTest && IsAvailable();
}

bool TCakDfUnRar::IsAvailable()
{
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("unrar.so"));
}

void TCakDfUnRar::SetStop(bool value)
{
    TCakArchiver::SetStop(value);
    if (m_engine)
        m_engine->StopProcessing = value;
}

void TCakDfUnRar::ReleaseEngine()
{
    m_engine.reset();
}

void TCakDfUnRar::PrepareEngine()
{
    if (!m_engine)
        m_engine = std::make_unique<TDFUnRar>();
    TDFUnRar &e = *m_engine;
    e.OnRarStatus = [this](TDFUnRar *sender, const QString &message, int) {
        Dir()->sendMessage(sender, -1, -1, MtStatus, message);
    };
    e.OnComment = [](TDFUnRar *, const QString &) {
        // The RAR adapters keep no archive comment.
    };
    e.OnError = [this](TDFUnRar *sender, const QString &message, int id) {
        Dir()->sendMessage(sender, id, -1, MtError, message);
    };
    e.OnPassword = [this](TDFUnRar *sender, QString &password) {
        TCakDir2 &dir = *Dir();
        if (dir.OnCPassword)
            dir.OnCPassword(sender, dir.ArchiveName(), QString(), dir.Password);
        password = dir.Password;
        m_engine->Password = dir.Password;
    };
    e.OnFileProcessing = [this](TDFUnRar *, const TDFRarHeaderData &header, int) {
        if (!m_listing)
            return;
        TCakDir2 &dir = *Dir();
        dir.AddListedEntry(dir.ArchiveName(), ExtractFilePath(header.FileName),
                           ExtractFileName(header.FileName), quint64(header.UnpSize),
                           header.PackSize, header.Encrypted, header.FileTime, header.CRC);
    };
    e.OnProgress = [this](TDFUnRar *sender, qint64 filesProcessed, qint64 fileCount, qint64,
                          qint64) {
        Dir()->RelayProgress(sender, QString(), fileCount, filesProcessed);
    };
    e.OnVolChange = [this](TDFUnRar *sender, const QString &archiveName, int) {
        Dir()->sendMessage(
            sender, -1, MsgVolumeChange, MtInformation,
            archiveName + QLatin1Char(':') +
                QStringLiteral("Volume change %s").replace(QLatin1String("%s"), archiveName));
    };
    e.OnOverride = [this](TDFUnRar *, const QString &fileName, bool &canOverride) {
        canOverride = Dir()->AskOverwrite(fileName);
    };
    e.OverrideEvent = OR_EVENT;
    e.StopProcessing = false;
    e.PromptForPass = true;
}

void TCakDfUnRar::Process(OperationType op)
{
    PrepareEngine();
    switch (op) {
    case _OpList:
        list();
        break;
    case _OpExtract:
        extract();
        break;
    case _OpTest:
        test();
        break;
    default:
        break;
    }
}

void TCakDfUnRar::list()
{
    TDFUnRar &e = *m_engine;
    e.FileName = Dir()->ArchiveName();
    e.Mode = DFRAR_LIST;
    e.CanProgress = false;
    e.OverrideEvent = OR_EVENT;
    m_listing = true;
    e.Process();
    m_listing = false;
}

void TCakDfUnRar::extract()
{
    TCakDir2 &dir = *Dir();
    TDFUnRar &e = *m_engine;
    e.FileName = dir.ArchiveName();
    e.FileList.clear();
    const QString folder = AppendSlash(dir.ExtractOptions.ExtractTo);
    if (dir.SelectedCount() > 0) {
        for (const ContentType &entry : std::as_const(dir.Items)) {
            if (entry.Selected)
                e.FileList << folder + entry.Path + entry.FileName;
        }
    }
    // Stored folders are always recreated: the module writes every name with its folder.
    e.Directory = RemoveTrailingSlash(folder);
    e.Mode = DFRAR_EXTRACT;
    e.CanProgress = false;
    preparePassword();
    e.Process();
}

void TCakDfUnRar::test()
{
    TDFUnRar &e = *m_engine;
    e.FileName = Dir()->ArchiveName();
    e.CanProgress = false;
    e.Mode = DFRAR_EXTRACT;
    preparePassword();
    e.Test();
}

void TCakDfUnRar::preparePassword()
{
    TCakDir2 &dir = *Dir();
    if (!dir.ArchiveNeedPassword || !m_engine->Password.isEmpty())
        return;
    if (dir.Password.isEmpty()) {
        if (!dir.OnCPassword)
            return;
        dir.OnCPassword(nullptr, dir.ArchiveName(), QString(), dir.Password);
    }
    m_engine->Password = dir.Password;
}
