/*
 * Reads RAR archives (list, extract and test) through a TdRar3 component. PrepareEngine builds the
 * component once and wires its callbacks: result codes go through translateResult to
 * reportMessage, listed headers go to addListedEntry, and the file about to be extracted or tested
 * is kept in m_currentFile for progress and password prompts. TargetFor decides where each
 * extracted file goes. Each operation calls prepareRun first, which sets the module folder and
 * archive name and clears m_currentFile.
 */
#include "adapters/zip_rar/CakRtDunRar.h"

#include "adapters/zip_rar/DRar3.h"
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
    // Accepts only operations ordered up to _OpTest, and only while unrar.so is present.
    return op <= _OpTest && IsAvailable();
}

bool TCakRtDunRar::IsAvailable()
{
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("unrar.so"));
}

void TCakRtDunRar::SetStop(bool value)
{
    TCakArchiver::SetStop(value);
    // Stop is forwarded only once the component exists.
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
        // Entries are always listed as not encrypted. The high 16 bits of FileTime are the DOS
        // date and the low 16 bits the time. The CRC becomes eight upper-case hex digits, for
        // example 0x1a2b gives "00001A2B".
        addListedEntry(ExtractFilePath(h.FileName), ExtractFileName(h.FileName), quint64(h.UnpSize),
                       h.PackSize, false,
                       DosDateToDateTime(quint16(h.FileTime >> 16), quint16(h.FileTime)),
                       QStringLiteral("%1").arg(h.FileCRC, 8, 16, QLatin1Char('0')).toUpper());
    };
    const auto remember = [this](TdRar3 *, const TdRar3Header &h) { m_currentFile = h.FileName; };
    e.OnFileAboutToBeExtracted = remember;
    e.OnFileAboutToBeTested = remember;
    // An empty return value tells the component to skip the file.
    e.TargetFor = [this](const TdRar3Header &h) -> QString {
        // A name that would leave the target folder is reported and skipped. An existing file asks
        // before it is overwritten, but a directory never does.
        const std::optional<QString> target = SafeTargetPath(m_engine->TargetDirectory, h.FileName);
        if (!target) {
            reportMessage(0, MsgOther, MtError,
                          h.FileName + QStringLiteral(": name leads outside the target folder, "
                                                      "not extracted"));
            return QString();
        }
        const bool directory = (h.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY;
        // An existing file is replaced only when the user agrees.
        if (!directory && QFileInfo::exists(*target) && !askOverwrite(*target))
            return QString();
        return *target;
    };
    e.OnProcessData = [this](TdRar3 *, qint64 size) {
        // The chunk size is passed as both values. Pumping events keeps the interface responsive
        // during long runs, so a stop request can arrive.
        relayProgress(nullptr, m_currentFile, size, size);
        EventPump::pump();
    };
    e.OnVolumeChange = [this](TdRar3 *, const QString &volume, int) {
        reportMessage(0, MsgVolumeChange, MtInformation,
                      messageText(MsgVolumeChange).replace(QLatin1String("%s"), volume));
    };
    e.OnReqPassword = [this](TdRar3 *, QString &answer) {
        // The user is asked only when no password is stored; the answer is whatever is stored
        // afterwards, which is empty if the prompt was cancelled.
        if (password().isEmpty()) {
            QString entered = password();
            if (askPassword(entered, m_currentFile))
                setPassword(entered);
        }
        answer = password();
    };
}

void TCakRtDunRar::prepareRun()
{
    m_engine->Path2UnrarDll = ProgramFolder();
    m_engine->ArchiveFileName = archiveName();
    m_currentFile.clear();
}

void TCakRtDunRar::List()
{
    prepareRun();
    m_engine->List();
}

void TCakRtDunRar::ExtractEntries()
{
    prepareRun();
    TdRar3 &e = *m_engine;
    const ExtractOptionsType &options = extractOptions();
    // The target directory is set before the early return, so TargetFor still sees it even when
    // nothing is extracted.
    e.TargetDirectory = RemoveTrailingSlash(options.ExtractTo);
    if (!options.ExtractAll && selectedCount() == 0)
        return;
    e.FileListToProcess.clear();
    for (const ContentType &entry : entries()) {
        // The entry list may hold entries of other archives, so only wanted entries belonging to
        // this archive are passed on.
        if (isWanted(entry) && entry.ArchiveName == archiveName())
            e.FileListToProcess << entry.Path + entry.FileName;
    }
    std::sort(e.FileListToProcess.begin(), e.FileListToProcess.end());
    e.Extract();
}

void TCakRtDunRar::TestArchive()
{
    prepareRun();
    m_engine->Test();
}

MessageReport TCakRtDunRar::translateResult(int code)
{
    constexpr int Result = MessageTranslation::ResultCode;
    static constexpr MessageTranslation rows[] = {
        {ERAR_SUCCESS, Result, MsgFileOpened, MtError, "File Opened"},
        {ERAR_NO_MEMORY, Result, MsgUserSkip, MtError, "User Skip"},
        {Rar3UserBreak, Result, MsgUserSkip, MtError, "User Skip"},
        {Rar3Done, Result, 0, MtInformation, "OK"},
        {Rar3AllDone, Result, 0, MtInformation, "OK"},
        {Rar3ReadError, Result, MsgReadError, MtError, "Read Error"},
        {Rar3Unsupported, Result, MsgMethodNotSupported, MtError, "Method not support"},
        {Rar3ModuleMissing, Result, MsgInternalDll, MtError, "Internal error (related to dll)"},
        {ERAR_END_ARCHIVE, Result, MsgOther, MtError, "End of archive, All Done !"},
        {ERAR_BAD_DATA, Result, MsgOther, MtError, "CRC error, data damaged"},
        {ERAR_BAD_ARCHIVE, Result, MsgOther, MtError, "File is not a valid RAR archive"},
        {ERAR_UNKNOWN_FORMAT, Result, MsgOther, MtError, "Unknown comment format"},
        {ERAR_EOPEN, Result, MsgOther, MtError, "File open error"},
        {ERAR_ECREATE, Result, MsgOther, MtError,
         "File create error, either a ReadOnly-File or a directory that already exists..."},
        {ERAR_ECLOSE, Result, MsgOther, MtError, "File close error"},
        {ERAR_EREAD, Result, MsgOther, MtError, "Read error"},
        {ERAR_EWRITE, Result, MsgOther, MtError, "Write error"},
        {ERAR_SMALL_BUF, Result, MsgOther, MtError, "Buffer is too small for comment"},
        {ERAR_UNKNOWN, Result, MsgOther, MtError, "Unkown error 21"},
    };
    // Codes that are not in the table get a text that includes the number, for example 99 gives
    // "Unknown error !\rCode :99".
    return ::translateResult(rows, code, {0, Result, MsgOther, MtError, nullptr},
                             QStringLiteral("Unknown error !\rCode :%1").arg(code));
}

void TCakRtDunRar::onResult(int code)
{
    const MessageReport m = translateResult(code);
    reportMessage(m.cErrCode, m.errCode, m.type, m.text);
}
