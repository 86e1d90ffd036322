#include "adapters/zip_rar/CakRtDunRar.h"

#include "adapters/zip_rar/DRar3.h"
#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

TCakRtDunRar::TCakRtDunRar(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakRtDunRar::~TCakRtDunRar() = default;

bool TCakRtDunRar::CanDo(OperationType op)
{
    return op <= _OpTest && IsAvailable();
}

bool TCakRtDunRar::IsAvailable()
{
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("unrar.so"));
}

void TCakRtDunRar::SetStop(bool value)
{
    TCakArchiver::SetStop(value);
    if (m_engine)
        m_engine->Stop = value;
}

void TCakRtDunRar::ReleaseEngine()
{
    m_engine.reset();
}

void TCakRtDunRar::PrepareEngine()
{
    if (m_engine)
        return;
    m_engine = std::make_unique<TdRar3>();
    TdRar3 &e = *m_engine;
    e.OnError = [this](TdRar3 *, int code) { onResult(code); };
    e.OnFileDoneListed = [this](TdRar3 *, const TdRar3Header &h) {
        TCakDir2 &dir = *Dir();
        dir.AddListedEntry(dir.ArchiveName(), ExtractFilePath(h.FileName),
                           ExtractFileName(h.FileName), quint64(h.UnpSize), h.PackSize, false,
                           DosDateToDateTime(quint16(h.FileTime >> 16), quint16(h.FileTime)),
                           QStringLiteral("%1").arg(h.FileCRC, 8, 16, QLatin1Char('0')).toUpper());
    };
    const auto remember = [this](TdRar3 *, const TdRar3Header &h) { m_currentFile = h.FileName; };
    e.OnFileAboutToBeExtracted = remember;
    e.OnFileAboutToBeTested = remember;
    e.TargetFor = [this](const TdRar3Header &h) -> QString {
        TCakDir2 &dir = *Dir();
        const std::optional<QString> target = SafeTargetPath(m_engine->TargetDirectory, h.FileName);
        if (!target) {
            dir.sendMessage(
                nullptr, 0, MsgOther, MtError,
                h.FileName +
                    QStringLiteral(": name leads outside the target folder, not extracted"));
            return QString();
        }
        const bool directory = (h.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY;
        // An existing file is replaced only when the user agrees.
        if (!directory && QFileInfo::exists(*target) && !dir.AskOverwrite(*target))
            return QString();
        return *target;
    };
    e.OnProcessData = [this](TdRar3 *, qint64 size) {
        Dir()->RelayProgress(nullptr, m_currentFile, size, size);
        EventPump::pump();
    };
    e.OnVolumeChange = [this](TdRar3 *, const QString &volume, int) {
        Dir()->sendMessage(nullptr, 0, MsgVolumeChange, MtInformation,
                           QStringLiteral("Volume change %s").replace(QLatin1String("%s"), volume));
    };
    e.OnReqPassword = [this](TdRar3 *, QString &password) {
        TCakDir2 &dir = *Dir();
        if (dir.Password.isEmpty() && dir.OnCPassword)
            dir.OnCPassword(nullptr, dir.ArchiveName(), m_currentFile, dir.Password);
        password = dir.Password;
    };
}

void TCakRtDunRar::Process(OperationType op)
{
    PrepareEngine();
    TCakDir2 &dir = *Dir();
    TdRar3 &e = *m_engine;
    e.Path2UnrarDll = ProgramFolder();
    e.ArchiveFileName = dir.ArchiveName();
    m_currentFile.clear();
    switch (op) {
    case _OpList:
        e.List();
        break;
    case _OpExtract: {
        const ExtractOptionsType &options = dir.ExtractOptions;
        e.TargetDirectory = RemoveTrailingSlash(options.ExtractTo);
        if (!options.ExtractAll && dir.SelectedCount() == 0)
            return;
        e.FileListToProcess.clear();
        for (const ContentType &entry : std::as_const(dir.Items)) {
            if ((options.ExtractAll || entry.Selected) && entry.ArchiveName == dir.ArchiveName())
                e.FileListToProcess << entry.Path + entry.FileName;
        }
        std::sort(e.FileListToProcess.begin(), e.FileListToProcess.end());
        e.Extract();
        break;
    }
    case _OpTest:
        e.Test();
        break;
    default:
        reportMethodNotSupported();
        break;
    }
}

TCakRtDunRar::Translation TCakRtDunRar::translateResult(int code)
{
    switch (code) {
    case 0:
        return {MsgFileOpened, MtError, QStringLiteral("File Opened")};
    case 11:
    case 255:
        return {MsgUserSkip, MtError, QStringLiteral("User Skip")};
    case 100:
    case 128:
        return {0, MtInformation, QStringLiteral("OK")};
    case 101:
        return {MsgReadError, MtError, QStringLiteral("Read Error")};
    case 132:
        return {MsgMethodNotSupported, MtError, QStringLiteral("Method not support")};
    case Rar3ModuleMissing:
        return {MsgInternalDll, MtError, QStringLiteral("Internal error (related to dll)")};
    default:
        break;
    }
    static const char *const texts[] = {
        "End of archive, All Done !",
        "Not enough memory to initialize data structures",
        "CRC error, data damaged",
        "File is not a valid RAR archive",
        "Unknown comment format",
        "File open error",
        "File create error, either a ReadOnly-File or a directory that already exists...",
        "File close error",
        "Read error",
        "Write error",
        "Buffer is too small for comment",
        "Unkown error 21"};
    const QString text = code >= 10 && code <= 21
                             ? QString::fromLatin1(texts[code - 10])
                             : QStringLiteral("Unknown error !\rCode :%1").arg(code);
    return {MsgOther, MtError, text};
}

void TCakRtDunRar::onResult(int code)
{
    const Translation t = translateResult(code);
    Dir()->sendMessage(nullptr, code, t.errCode, t.type, t.text);
}
