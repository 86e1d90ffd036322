#include "adapters/common_archiver/CakCmArc.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "adapters/common_archiver/Arj32.h"
#include "adapters/common_archiver/XacRett32.h"
#include "engine/KindExtensions.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <utility>

using CommonArchiver::TArchiveFile;

std::unique_ptr<QSet<QString>> TCakCmArc::s_reportedFiles;

namespace {

// Window handed to the modules: there is no application window here.
void *const ApplicationWindow = nullptr;

QString entryName(const char *stored)
{
    return QString::fromUtf8(stored, qsizetype(qstrnlen(stored, ArchiverNameSize)));
}

// Eight upper-case hexadecimal digits.
QString crcText(quint32 crc)
{
    char digits[8];
    for (int i = 0; i < 8; ++i)
        digits[i] = "0123456789ABCDEF"[(crc >> (28 - 4 * i)) & 0xF];
    return QString::fromLatin1(digits, 8);
}

} // namespace

TCakCmArc::TCakCmArc(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakCmArc::~TCakCmArc() = default;

bool TCakCmArc::CanDo(OperationType op)
{
    switch (op) {
    case _OpAny:
    case _OpList:
    case _OpExtract:
    case _OpTest:
    case _OpAdd:
    case _OpDelete:
    case _OpSfx:
        return true;
    default:
        return false;
    }
}

bool TCakCmArc::IsAvailable()
{
    for (const char *module : {"tar32.so", "7-zip32.so", "unlha32.so", "xacrett.so"})
        if (QFileInfo::exists(ProgramFolder() + QLatin1String(module)))
            return true;
    return false;
}

bool TCakCmArc::IsKindAvailable(SupportType kind)
{
    for (const QString &extension :
         KindExtensions::registry(kind).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The layer's own rule, as listing applies it (".arj" is spelt in lower case there).
        const TArchiverType type =
            TArchiveFile::DetectArchiverType(QStringLiteral("x") + extension.toLower(), true);
        if (type == AtNone || !IsMemberAvailable(type))
            continue;
        const bool xacRett = type == AtXacRett || type == AtArj || type == AtBel;
        if (!xacRett || TXacRett32::ReadsExtension(extension))
            return true;
    }
    return false;
}

bool TCakCmArc::CanEncrypt(const QString &archive)
{
    // Of the kinds written here only 7z encrypts (AES-256).
    return ArchiverTypeFromExtension(archive) == At7z;
}

void TCakCmArc::SetStop(bool value)
{
    // Stop reaches the running module through the progress handler's answer.
    TCakArchiver::SetStop(value);
}

void TCakCmArc::PrepareEngine()
{
    if (!s_reportedFiles)
        s_reportedFiles = std::make_unique<QSet<QString>>();
    if (!m_archiveFile) {
        m_archiveFile = std::make_unique<TArchiveFile>();
        m_archiveFile->OnProgress = [this](TArchiveFile *, int state, const ExtractingInfoEx *info,
                                           bool &abort) { Progress(state, info, abort); };
        m_archiveFile->Options.C = 1;
    }
}

void TCakCmArc::ReleaseEngine()
{
    m_archiveFile.reset();
    s_reportedFiles.reset();
    FreeAllDLLs();
}

void TCakCmArc::Process(OperationType op)
{
    m_writtenPlace = archiveName();
    TCakArchiver::SetStop(false);
    PrepareEngine();
    m_archiveFile->Options.N = 0;
    m_archiveFile->setOutputSize(8192);
    TCakArchiver::Process(op);
    // An exception above leaves the engine prepared, as it was.
    ReleaseEngine();
}

// --- List -------------------------------------------------------------------------------------

void TCakCmArc::List()
{
    // An archive not written yet (a new one being added to) has nothing to list.
    if (!QFileInfo::exists(archiveName()))
        return;
    m_archiveFile->setFileName(archiveName());
    QString tried = password();
    // An archive whose names are encrypted is opened with the password; a wrong or missing one
    // asks again (as long as someone answers) before it fails.
    for (int attempt = 0;; ++attempt) {
        const int result = ListWith(tried);
        if (result == ARCHIVER_PASSWORD && attempt < 3) {
            QString answer;
            if (askPassword(answer) && !answer.isEmpty()) {
                tried = answer;
                clearListing();
                continue;
            }
        }
        if (result == ARCHIVER_OK && tried != password())
            setPassword(tried);
        if (result == ARCHIVER_PASSWORD && tried.isEmpty())
            ReportPasswordNeeded();
        else if (result != ARCHIVER_OK)
            ReportResult(result);
        return;
    }
}

int TCakCmArc::ListWith(const QString &pass)
{
    if (m_archiveFile->FindOpen(ApplicationWindow, 0, pass) != 0)
        return QFileInfo(archiveName()).isFile() ? ARCHIVER_NOT_ARCHIVE : ARCHIVER_ARC_NOT_FOUND;
    ArchiveEntryInfo info{};
    int result = m_archiveFile->FindFirst(QStringLiteral("*.*"), info);
    while (result == 0) {
        const QString stored = entryName(info.FileName);
        QString name = RemoveLeadingSlash(SlashToBackslash(stored));
        const bool folder = (info.Attributes & 0x10) != 0;
        ListedEntry entry;
        if (folder) {
            // A folder row, as ZIP and RAR show them: the folder, no name and no CRC.
            while (name.endsWith(QLatin1Char('/')))
                name.chop(1);
            entry.Folder =
                name.isEmpty() || name == QLatin1String(".") ? QString() : name + QLatin1Char('/');
        } else {
            entry.Folder = ExtractFilePath(name);
            entry.Name = ExtractFileName(name);
            entry.CRC = crcText(info.Crc);
        }
        if (!entry.Folder.isEmpty() || !entry.Name.isEmpty()) {
            entry.Size = info.OriginalSize;
            entry.PackedSize = qint64(info.CompressedSize);
            entry.Time = DosDateToDateTime(info.DosDate, info.DosTime);
            entry.Extra = stored;
            entry.WithRatio = true;
            entry.Encrypted = qstrnlen(info.Method, sizeof info.Method) > 0 &&
                              QByteArray(info.Method).contains("AES");
            // Each stored entry is its own row, even when a name comes twice.
            appendEntry(entry, entry.PackedSize);
        }
        info = ArchiveEntryInfo{};
        result = m_archiveFile->FindNext(info);
    }
    // Closing the listing lets the module free it (and end any program it runs) at once.
    if (m_archiveFile->FindHandle && m_archiveFile->Archiver()) {
        m_archiveFile->Archiver()->FindClose(m_archiveFile->FindHandle);
        m_archiveFile->FindHandle = nullptr;
    }
    return result == ARCHIVER_FIND_END ? ARCHIVER_OK : result;
}

// --- Extract ----------------------------------------------------------------------------------

void TCakCmArc::ExtractEntries()
{
    const ExtractOptionsType &options = extractOptions();
    if (!options.ExtractAll && selectedCount() < 1)
        return;
    m_writtenPlace = options.ExtractTo;
    m_archiveFile->setFileName(archiveName());
    m_archiveFile->Options.X = options.UseFolderNames ? 1 : 0;
    const QString baseOptions = m_archiveFile->Options.UserOptions;
    const auto setSevenZipPassword = [&] {
        m_archiveFile->Options.UserOptions = baseOptions;
        if (!password().isEmpty())
            // Quoted, so that a password with blanks stays one item.
            m_archiveFile->Options.UserOptions +=
                QStringLiteral(" \"-p") + password() + QLatin1Char('"');
        m_archiveFile->Options.UserOptions += QStringLiteral(" -hide");
    };
    if (archiveType() == _7z)
        setSevenZipPassword();
    QStringList names;
    for (const ContentType &entry : entries())
        if (isWanted(entry))
            names.append(entry.Extra);
    const qsizetype wanted = names.size();
    // Whether each folder of the target exists, looked up once: no file can exist below a missing
    // one, which spares the full check of every entry when extracting into a new folder.
    QHash<QString, bool> folderExists;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        // The file the entry would be written to, as the module names it.
        const QString relative =
            options.UseFolderNames ? RemoveLeadingSlash(names[i]) : ExtractFileName(names[i]);
        const QString folder = ExtractFilePath(relative);
        auto known = folderExists.constFind(folder);
        if (known == folderExists.constEnd())
            known = folderExists.insert(folder,
                                        QFileInfo(AppendSlash(options.ExtractTo) + folder).isDir());
        if (!known.value())
            continue;
        const std::optional<QString> target = SafeTargetPath(options.ExtractTo, relative);
        if (!target || !QFileInfo::exists(*target))
            continue;
        if (askOverwrite(names[i]))
            QFile::remove(*target);
        else
            names.removeAt(i);
    }
    if (names.isEmpty()) {
        // An empty list would ask the module for every entry; the user declined them all.
        if (wanted > 0)
            ReportResult(ARCHIVER_USER_SKIP);
        return;
    }
    // Every entry wanted: an empty list says so without a name per entry.
    if (options.ExtractAll && names.size() == wanted)
        names.clear();
    m_passwordTried = !password().isEmpty();
    int result = m_archiveFile->UnpackFiles(ApplicationWindow, nullptr, names, options.ExtractTo);
    // 7zz asks nobody (its input is ours): an archive that needs a password it was not given
    // fails, the user is asked here, and the extraction runs again with the answer.
    for (int tries = 0; tries < 3 && archiveType() == _7z && !Stop() &&
                        (result == ARCHIVER_PASSWORD || result == ARCHIVER_USER_CANCEL);
         ++tries) {
        QString answer;
        if (!askPassword(answer) || answer.isEmpty())
            break;
        setPassword(answer);
        setSevenZipPassword();
        result = m_archiveFile->UnpackFiles(ApplicationWindow, nullptr, names, options.ExtractTo);
    }
    if (result == ARCHIVER_PASSWORD && archiveType() == _Arj)
        result = ExtractGarbledArj(names);
    int wantedFiles = 0; // folder rows are not counted as entries not extracted
    for (const ContentType &entry : entries())
        if (isWanted(entry) && !entry.FileName.isEmpty())
            ++wantedFiles;
    ReportUnpackResult(result, wantedFiles);
}

int TCakCmArc::ExtractGarbledArj(const QStringList &names)
{
    // The XacRett module takes no password: a garbled ARJ archive is read again through the ARJ
    // member, whose module hands the password to arj on its standard input.
    QString answer = password();
    if (answer.isEmpty() && !askPassword(answer))
        return ARCHIVER_PASSWORD;
    m_passwordTried = m_passwordTried || !answer.isEmpty();
    TArchiverOptions options = m_archiveFile->Options;
    options.UserOptions += QStringLiteral(" \"-g") + answer + QLatin1Char('"');
    ArchiverCall call;
    call.ArchiveName = archiveName();
    call.Output = &m_archiveFile->OutputBuffer;
    call.Files = names;
    call.Folder = extractOptions().ExtractTo;
    call.Options = &options;
    TArj32 member;
    const int result = member.UnpackFiles(call);
    if (result == ARCHIVER_OK)
        setPassword(answer);
    return result;
}

void TCakCmArc::ReportUnpackResult(int result, int wanted)
{
    if (result == ARCHIVER_OK) {
        ReportResult(result);
        return;
    }
    // The module writes one line per entry it did not extract (and, where it counts them, a
    // closing count); each is reported, then the count when the module gave none.
    const QString text = QString::fromUtf8(m_archiveFile->OutputBuffer.constData());
    int failed = 0;
    bool counted = false;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1String(" were not extracted")))
            counted = true;
        else if (line.contains(QLatin1String(": ")))
            ++failed;
        reportMessage(MsgOther, result, MtError, line);
    }
    if (result == ARCHIVER_PASSWORD && password().isEmpty() && !m_passwordTried)
        ReportPasswordNeeded();
    else
        ReportResult(result);
    if (!counted && failed > 0 && wanted >= failed)
        reportMessage(
            MsgOther, result, MtError,
            QStringLiteral("%1 of %2 entries were not extracted").arg(failed).arg(wanted));
}

void TCakCmArc::ReportPasswordNeeded()
{
    reportMessage(MsgWrongPassword, ARCHIVER_PASSWORD, MtError,
                  QStringLiteral("A password is needed: the archive is encrypted"));
}

// --- Test -------------------------------------------------------------------------------------

void TCakCmArc::TestArchive()
{
    // Every entry is read and checked (CRC where the kind has one) by extracting it into a
    // scratch folder that is removed afterwards.
    const QString scratch = newTempFolder();
    m_passwordTried = !password().isEmpty();
    m_archiveFile->setFileName(archiveName());
    m_archiveFile->Options.X = 1;
    if (archiveType() == _7z) {
        if (!password().isEmpty())
            m_archiveFile->Options.UserOptions +=
                QStringLiteral(" \"-p") + password() + QLatin1Char('"');
        m_archiveFile->Options.UserOptions += QStringLiteral(" -hide");
    }
    int wanted = 0;
    for (const ContentType &entry : entries())
        if (!entry.FileName.isEmpty())
            ++wanted;
    int result;
    try {
        result = m_archiveFile->UnpackFiles(ApplicationWindow, nullptr, {}, scratch);
    } catch (...) {
        QDir(scratch).removeRecursively();
        throw;
    }
    QDir(scratch).removeRecursively();
    ReportUnpackResult(result, wanted);
}

// --- Add --------------------------------------------------------------------------------------

TArchiverType TCakCmArc::ArchiverTypeFromExtension(const QString &archiveName)
{
    return KindExtensions::writingMember(ExtractFileExt(archiveName));
}

QString TCakCmArc::CommonFolderPrefix(const QString &a, const QString &b)
{
    const qsizetype length = qMin(a.size(), b.size());
    qsizetype lastSlash = -1;
    for (qsizetype i = 0; i < length && a[i] == b[i]; ++i)
        if (a[i] == QLatin1Char('/'))
            lastSlash = i;
    return lastSlash < 0 ? QString() : a.left(lastSlash + 1);
}

QString TCakCmArc::RelativePath(const QString &base, const QString &name)
{
    QStringList baseParts = ExtractFilePath(base).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList nameParts = ExtractFilePath(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype shared = 0;
    while (shared < baseParts.size() && shared < nameParts.size() &&
           QString::compare(baseParts[shared], nameParts[shared], Qt::CaseInsensitive) == 0)
        ++shared;
    QString result;
    for (qsizetype i = shared; i < baseParts.size(); ++i)
        result += QStringLiteral("../");
    for (qsizetype i = shared; i < nameParts.size(); ++i)
        result += nameParts[i] + QLatin1Char('/');
    return result + ExtractFileName(name);
}

void TCakCmArc::AddFiles()
{
    AddOptionsType &add = addOptions();
    m_writtenPlace = archiveName();
    m_archiveFile->Options.A = 1;
    m_archiveFile->setFileName(archiveName());
    m_archiveFile->setArchiverType(ArchiverTypeFromExtension(archiveName()));
    m_archiveFile->Options.X = add.StoreFolderNames ? 1 : 0;

    QStringList expanded;
    for (const QString &line : add.Files)
        expanded += ExpandFileList(line, add.Recurse);
    add.Files = expanded;
    for (const QString &excluded : add.Exclude) {
        for (qsizetype i = 0; i < add.Files.size(); ++i) {
            if (QString::compare(add.Files[i], excluded, Qt::CaseInsensitive) == 0) {
                add.Files.removeAt(i);
                break;
            }
        }
    }
    if (add.Encrypt) {
        if (m_archiveFile->ArchiverType() != At7z || add.Password.isEmpty()) {
            // The directory refuses these before; a plain archive is never written instead.
            ReportResult(ARCHIVER_NOT_SUPPORT);
            return;
        }
        // The module takes the switches as one quoted line: a quote or a line end cannot be
        // passed on unchanged, and a changed password would lock the data away.
        if (add.Password.contains(QLatin1Char('"')) || add.Password.contains(QLatin1Char('\n')) ||
            add.Password.contains(QLatin1Char('\r'))) {
            reportMessage(MsgWrongPassword, 0, MtError,
                          archiveName() + QStringLiteral(": a 7z password cannot hold a double "
                                                         "quote or a line end; nothing was added"));
            return;
        }
        m_archiveFile->Options.UserOptions +=
            QStringLiteral(" \"-p") + add.Password + QLatin1Char('"');
        if (add.EncryptNames)
            m_archiveFile->Options.UserOptions += QStringLiteral(" -mhe=on");
    }
    if (add.Files.isEmpty()) {
        // Nothing left to add: the module is not asked to write an empty archive.
        ReportResult(0);
        return;
    }
    QString base = ExtractFilePath(add.Files.first());
    for (qsizetype i = 1; i < add.Files.size(); ++i)
        base = CommonFolderPrefix(base, ExtractFilePath(add.Files[i]));
    // 7z keeps full paths below the root unless relative paths were asked for.
    if (m_archiveFile->ArchiverType() == At7z && !add.RelativePaths)
        base = QStringLiteral("/");
    QStringList names;
    for (const QString &file : add.Files)
        names.append(base.isEmpty() ? file : RelativePath(base, file));
    ReportResult(m_archiveFile->PackFiles(ApplicationWindow, nullptr, names, base));
}

// --- Delete -----------------------------------------------------------------------------------

void TCakCmArc::DeleteEntries()
{
    m_archiveFile->setFileName(archiveName());
    m_archiveFile->Options.X = extractOptions().UseFolderNames ? 1 : 0;
    const ContentArray items = entries();
    const TArchiverType type = m_archiveFile->ArchiverType();
    if (type == AtTar || type == AtTgz || type == AtBZ2) {
        // The whole archive is written again, so every named entry goes in one pass.
        QStringList names;
        for (const ContentType &entry : items)
            if (entry.Selected && entry.ArchiveName == archiveName())
                names.append(entry.Extra.isEmpty() ? entry.Path + entry.FileName : entry.Extra);
        if (names.isEmpty())
            return;
        const int result = m_archiveFile->RemoveItems(ApplicationWindow, nullptr, names, QString());
        if (result != ARCHIVER_OK)
            ReportUnpackResult(result, 0);
        return;
    }
    for (const ContentType &entry : items) {
        if (!entry.Selected || entry.ArchiveName != archiveName())
            continue;
        ReportResult(m_archiveFile->RemoveItems(ApplicationWindow, nullptr,
                                                {entry.Path + entry.FileName}, entry.Path));
    }
}

// --- Self-extractor ---------------------------------------------------------------------------

void TCakCmArc::MakeSfx()
{
    const QString &archive = archiveName();
    if (archiveType() == _7z) {
        TempRoot();
        // The console 7z self-extractor module, copied there by the build.
        const QString stub = ProgramFolder() + QStringLiteral("Stub/7zC.sfx");
        JoinSelfExtractor(stub, archive, RemoveExtension(archive) + QStringLiteral(".exe"),
                          QStringLiteral("The 7z self-extractor module is missing: ") + stub);
    } else {
        m_archiveFile->Options.Gw = 3;
    }
    m_archiveFile->setFileName(archive);
    ReportResult(m_archiveFile->MakeSfx(ApplicationWindow, nullptr, ExtractFilePath(archive)));
}

// --- Results and progress ---------------------------------------------------------------------

MessageReport TCakCmArc::ResultMessageFor(int result)
{
    using T = MessageTranslation;
    constexpr int Result = T::ResultCode;
    static constexpr MessageTranslation rows[] = {
        {ARCHIVER_OK, 0, 0, MtInformation, "OK"},
        {1, 0, 0, MtInformation, "OK"},
        {ARCHIVER_DISK_SPACE, Result, MsgDiskFull, MtError, "Out of Disk space"},
        {ARCHIVER_READ_ONLY, Result, MsgReadOnly, MtError, "Read Only"},
        {ARCHIVER_USER_SKIP, 0, MsgUserSkip, MtError, "User Skip"},
        {ARCHIVER_UNKNOWN_TYPE, Result, MsgUnknownFileType, MtError, "Unknown File type"},
        {ARCHIVER_METHOD, Result, MsgMethodNotSupported, MtError, "Method not support"},
        {ARCHIVER_PASSWORD, Result, MsgWrongPassword, MtError, "Wrong password"},
        {ARCHIVER_VERSION, Result, MsgWrongVersion, MtError, "Wrong Version"},
        {ARCHIVER_FILE_CRC, Result, MsgCrcError, MtError, "CRC Error"},
        {ARCHIVER_FILE_OPEN, Result, MsgFileOpened, MtError, "File Opened"},
        {ARCHIVER_MORE_FRESH, Result, MsgNewerFile, MtError, "Current file are newer"},
        {ARCHIVER_NOT_EXIST, Result, MsgFileNotExist, MtError, "File not exist"},
        {ARCHIVER_ALREADY_EXIST, Result, MsgFileExists, MtError, "File already exist"},
        {ARCHIVER_TOO_MANY_FILES, Result, MsgTooManyFiles, MtError, "Too Many files"},
        {ARCHIVER_MAKE_DIRECTORY, Result, MsgMakeDirectory, MtInformation,
         "Require make directory"},
        {ARCHIVER_CANNOT_WRITE, Result, MsgCannotWrite, MtError, "Cannot write"},
        {ARCHIVER_HUFFMAN_CODE, Result, MsgHuffmanCode, MtError, "Huffan code"},
        {ARCHIVER_COMMENT_HEADER, Result, MsgCommentHeader, MtError,
         "Problem reading comment header"},
        {ARCHIVER_HEADER_CRC, Result, MsgCrcHeader, MtError, "Problem reading CRC header"},
        {ARCHIVER_HEADER_BROKEN, Result, MsgHeaderBroken, MtError, "Header broken"},
        {ARCHIVER_ARC_FILE_OPEN, Result, MsgFileOpened, MtError, "File Opened"},
        {ARCHIVER_NOT_ARCHIVE, Result, MsgNotArchive, MtError, "Not an archive"},
        {ARCHIVER_CANNOT_READ, Result, MsgCantRead, MtError, "Can`t Read"},
        {ARCHIVER_FILE_STYLE, Result, MsgWrongFileStyle, MtError, "Wrong file style"},
        {ARCHIVER_COMMAND_NAME, Result, MsgWrongCommand, MtError, "Wrong command name"},
        {ARCHIVER_MORE_HEAP_MEMORY, Result, MsgMoreHeap, MtError, "More heap memory"},
        {ARCHIVER_NO_MEMORY, Result, MsgNoMemory, MtError, "Not enough memory"},
        {ARCHIVER_ALREADY_RUNNING, Result, MsgAlreadyRunning, MtError, "Already Running"},
        {ARCHIVER_USER_CANCEL, 0, MsgUserSkip, MtError, "User Skip"},
        {ARCHIVER_NOT_OPENED, Result, MsgNotOpened, MtError, "HARC havent opened"},
        {ARCHIVER_NOT_SEARCH_MODE, Result, MsgNotSearching, MtError, "Not in search mode"},
        {ARCHIVER_NOT_SUPPORT, Result, MsgMethodNotSupported, MtError, "Method not support"},
        {ARCHIVER_TIME_STAMP, Result, MsgWrongTimestamp, MtError, "Wrong timestamp"},
        {ARCHIVER_TMP_OPEN, Result, MsgTempOpen, MtError, "Unknown error ERROR_TMP_OPEN"},
        {ARCHIVER_LONG_FILE_NAME, Result, MsgNoLongNames, MtError,
         "This archive type dont support long filename"},
        {ARCHIVER_ARC_READ_ONLY, Result, MsgArchiveReadOnly, MtError, "Archive read only"},
        {ARCHIVER_SAME_NAME_FILE, Result, MsgSameName, MtError, "File with same name"},
        {ARCHIVER_ARC_NOT_FOUND, Result, MsgArchiveNotFound, MtError, "Cant find Archive file"},
        {ARCHIVER_RESPONSE_READ, Result, MsgResponseRead, MtError,
         "Unknown error ERROR_RESPONSE_READ"},
        {ARCHIVER_BAD_NAME, Result, MsgBadFileName, MtError, "Not valid filename"},
        {ARCHIVER_COPY_TEMP, Result, MsgTempCopy, MtError, "Unable to copy to temp"},
        {ARCHIVER_END_OF_FILE, Result, MsgEndOfFile, MtError, "End of file"},
    };
    return translateResult(rows, result, {0, 0, MsgOther, MtError, "Unknown error"});
}

void TCakCmArc::ReportResult(int result)
{
    if (!hasMessageReceiver())
        return;
    const MessageReport message = ResultMessageFor(result);
    // A full disk names the cause as the system does, and the archive it stopped.
    if (result == ARCHIVER_DISK_SPACE) {
        reportMessage(message.cErrCode, message.errCode, message.type,
                      QStringLiteral("No space left on device: ") + m_writtenPlace);
        return;
    }
    reportMessage(message.cErrCode, message.errCode, message.type, message.text);
}

void TCakCmArc::Progress(int, const ExtractingInfoEx *info, bool &abort)
{
    EventPump::pump();
    abort = Stop();
    if (!info || !s_reportedFiles)
        return;
    const QString name = entryName(info->FileName);
    if (s_reportedFiles->contains(name))
        return;
    // A module that tells how much of the file it wrote is believed; otherwise one look at the
    // file answers both questions.
    qint64 size = qint64(info->WriteSize);
    if (size == 0) {
        const QFileInfo file(name);
        size = file.exists() ? (file.isFile() ? file.size() : 0) : qint64(info->FileSize);
    }
    s_reportedFiles->insert(name);
    relayProgress(nullptr, ExtractFileName(name), qint64(info->FileSize), size);
}
