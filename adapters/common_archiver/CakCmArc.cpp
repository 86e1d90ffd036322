#include "adapters/common_archiver/CakCmArc.h"

#include "adapters/common_archiver/ArchiverMembers.h"
#include "engine/CakDir2.h"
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

void TCakCmArc::SetDirectory(TCakDir2 *dir)
{
    TCakArchiver::SetDirectory(dir);
    m_directory = dir;
}

bool TCakCmArc::CanDo(OperationType op)
{
    switch (op) {
    case _OpAny:
    case _OpList:
    case _OpExtract:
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
    for (const char *module : {"tar32.so", "7-zip32.so", "unlha32.so"})
        if (QFileInfo::exists(ProgramFolder() + QLatin1String(module)))
            return true;
    return false;
}

void TCakCmArc::SetStop(bool value)
{
    // Stop reaches the running module through the progress handler's answer.
    m_stop = value;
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
    m_stop = false;
    PrepareEngine();
    m_archiveFile->Options.N = 0;
    m_archiveFile->setOutputSize(8192);
    switch (op) {
    case _OpList:
        List();
        break;
    case _OpExtract:
        ExtractEntries();
        break;
    case _OpAdd:
        AddFiles();
        break;
    case _OpDelete:
        DeleteEntries();
        break;
    case _OpSfx:
        MakeSelfExtractor();
        break;
    default:
        break;
    }
    // An exception above leaves the engine prepared, as it was.
    ReleaseEngine();
}

// --- List -------------------------------------------------------------------------------------

void TCakCmArc::List()
{
    TCakDir2 *dir = m_directory;
    m_archiveFile->setFileName(dir->ArchiveName());
    m_archiveFile->FindOpen(ApplicationWindow, 0);
    ArchiveEntryInfo info{};
    int result = m_archiveFile->FindFirst(QStringLiteral("*.*"), info);
    while (result == 0) {
        const QString stored = entryName(info.FileName);
        const QString name = SlashToBackslash(stored);
        const QString namePart = ExtractFileName(name);
        if (!namePart.isEmpty() && !(info.Attributes & 0x10)) {
            const QString path = ExtractFilePath(RemoveLeadingSlash(name));
            dir->AddEntry(dir->ArchiveName(), stored, path, namePart, info.OriginalSize,
                          qint64(info.CompressedSize), false,
                          DosDateToDateTime(info.DosDate, info.DosTime), crcText(info.Crc));
        }
        info = ArchiveEntryInfo{};
        result = m_archiveFile->FindNext(info);
    }
    // Closing the listing lets the module free it (and end any program it runs) at once.
    if (m_archiveFile->FindHandle && m_archiveFile->Archiver()) {
        m_archiveFile->Archiver()->FindClose(m_archiveFile->FindHandle);
        m_archiveFile->FindHandle = nullptr;
    }
}

// --- Extract ----------------------------------------------------------------------------------

void TCakCmArc::ExtractEntries()
{
    TCakDir2 *dir = m_directory;
    const ExtractOptionsType &options = dir->ExtractOptions;
    if (!options.ExtractAll && dir->SelectedCount() < 1)
        return;
    m_archiveFile->setFileName(dir->ArchiveName());
    m_archiveFile->Options.X = options.UseFolderNames ? 1 : 0;
    if (dir->ArchiveType == _7z) {
        if (!dir->Password.isEmpty())
            // Quoted, so that a password with blanks stays one item.
            m_archiveFile->Options.UserOptions +=
                QStringLiteral(" \"-p") + dir->Password + QLatin1Char('"');
        m_archiveFile->Options.UserOptions += QStringLiteral(" -hide");
    }
    QStringList names;
    for (const ContentType &entry : std::as_const(dir->Items))
        if (options.ExtractAll || entry.Selected)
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
        if (dir->AskOverwrite(names[i]))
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
    ReportResult(m_archiveFile->UnpackFiles(ApplicationWindow, nullptr, names, options.ExtractTo));
}

// --- Add --------------------------------------------------------------------------------------

TArchiverType TCakCmArc::ArchiverTypeFromExtension(const QString &archiveName)
{
    const QString extension = TCakDir2::extensionOf(archiveName).toUpper();
    struct Row
    {
        TArchiverType type;
        const char *extensions;
    };
    static const Row rows[] = {
        {AtZip, ".ZIP"},
        {AtLha, ".LZH .LHA"},
        {AtCab, ".CAB"},
        {AtTar, ".TAR"},
        {AtTgz, ".TAZ .TGZ .GZ .Z"},
        {AtBZ2, ".BZ2 .TB2"},
        {AtRar, ".RAR"},
        {AtBga, ".BGA .BZA .GZA"},
        {AtYz1, ".YZ1"},
        {AtBel, ".BEL"},
        {AtGCA, ".GCA"},
        {AtArj, ".ARJ"},
    };
    if (!extension.isEmpty())
        for (const Row &row : rows)
            if (QString::fromLatin1(row.extensions).split(QLatin1Char(' ')).contains(extension))
                return row.type;
    return At7z;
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
    TCakDir2 *dir = m_directory;
    AddOptionsType &add = dir->AddOptions;
    m_archiveFile->Options.A = 1;
    m_archiveFile->setFileName(dir->ArchiveName());
    m_archiveFile->setArchiverType(ArchiverTypeFromExtension(dir->ArchiveName()));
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
    TCakDir2 *dir = m_directory;
    m_archiveFile->setFileName(dir->ArchiveName());
    m_archiveFile->Options.X = dir->ExtractOptions.UseFolderNames ? 1 : 0;
    const ContentArray items = dir->Items;
    for (const ContentType &entry : items) {
        if (!entry.Selected || entry.ArchiveName != dir->ArchiveName())
            continue;
        ReportResult(m_archiveFile->RemoveItems(ApplicationWindow, nullptr,
                                                {entry.Path + entry.FileName}, entry.Path));
    }
}

// --- Self-extractor ---------------------------------------------------------------------------

void TCakCmArc::MakeSelfExtractor()
{
    TCakDir2 *dir = m_directory;
    if (dir->ArchiveType == _7z) {
        TempRoot();
        // The console 7z self-extractor module, copied there by the build.
        const QString stub = ProgramFolder() + QStringLiteral("Stub/7zC.sfx");
        JoinSelfExtractor(stub, dir->ArchiveName(),
                          RemoveExtension(dir->ArchiveName()) + QStringLiteral(".exe"),
                          QStringLiteral("The 7z self-extractor module is missing: ") + stub);
    } else {
        m_archiveFile->Options.Gw = 3;
    }
    m_archiveFile->setFileName(dir->ArchiveName());
    ReportResult(
        m_archiveFile->MakeSfx(ApplicationWindow, nullptr, ExtractFilePath(dir->ArchiveName())));
}

// --- Results and progress ---------------------------------------------------------------------

TCakCmArc::ResultMessage TCakCmArc::ResultMessageFor(int result)
{
    struct Row
    {
        int result;
        int errCode;
        MessageType type;
        const char *message;
    };
    static const Row rows[] = {
        {0x8005, 1014, MtError, "Out of Disk space"},
        {0x8006, 1020, MtError, "Read Only"},
        {0x8008, 1021, MtError, "Unknown File type"},
        {0x8009, 1005, MtError, "Method not support"},
        {0x800A, 1003, MtError, "Wrong password"},
        {0x800B, 1023, MtError, "Wrong Version"},
        {0x800C, 1016, MtError, "CRC Error"},
        {0x800D, 1018, MtError, "File Opened"},
        {0x800E, 1024, MtError, "Current file are newer"},
        {0x800F, 1002, MtError, "File not exist"},
        {0x8010, 1009, MtError, "File already exist"},
        {0x8011, 1025, MtError, "Too Many files"},
        {0x8012, 1026, MtInformation, "Require make directory"},
        {0x8013, 1015, MtError, "Cannot write"},
        {0x8014, 1027, MtError, "Huffan code"},
        {0x8015, 1028, MtError, "Problem reading comment header"},
        {0x8016, 1029, MtError, "Problem reading CRC header"},
        {0x8017, 1030, MtError, "Header broken"},
        {0x8018, 1018, MtError, "File Opened"},
        {0x8019, 1031, MtError, "Not an archive"},
        {0x801A, 1008, MtError, "Can`t Read"},
        {0x801B, 1032, MtError, "Wrong file style"},
        {0x801C, 1033, MtError, "Wrong command name"},
        {0x801D, 1034, MtError, "More heap memory"},
        {0x801E, 1011, MtError, "Not enough memory"},
        {0x801F, 1035, MtError, "Already Running"},
        {0x8021, 1036, MtError, "HARC havent opened"},
        {0x8022, 1037, MtError, "Not in search mode"},
        {0x8023, 1005, MtError, "Method not support"},
        {0x8024, 1038, MtError, "Wrong timestamp"},
        {0x8025, 1040, MtError, "Unknown error ERROR_TMP_OPEN"},
        {0x8026, 1022, MtError, "This archive type dont support long filename"},
        {0x8027, 1039, MtError, "Archive read only"},
        {0x8028, 1041, MtError, "File with same name"},
        {0x8029, 1013, MtError, "Cant find Archive file"},
        {0x802A, 1042, MtError, "Unknown error ERROR_RESPONSE_READ"},
        {0x802B, 1043, MtError, "Not valid filename"},
        {0x802C, 1044, MtError, "Unable to copy to temp"},
        {0x802D, 1045, MtError, "End of file"},
    };
    if (result == 0 || result == 1)
        return {0, 0, MtInformation, "OK"};
    if (result == 0x8007 || result == 0x8020)
        return {0, 1010, MtError, "User Skip"};
    for (const Row &row : rows)
        if (row.result == result)
            return {result, row.errCode, row.type, row.message};
    return {0, 9999, MtError, "Unknown error"};
}

void TCakCmArc::ReportResult(int result)
{
    if (!m_directory || !m_directory->OnCMessage)
        return;
    const ResultMessage message = ResultMessageFor(result);
    m_directory->OnCMessage(nullptr, message.CErrCode, message.ErrCode, message.Msgtype,
                            QString::fromLatin1(message.Message));
}

void TCakCmArc::Progress(int, const ExtractingInfoEx *info, bool &abort)
{
    EventPump::pump();
    abort = m_stop;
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
    if (m_directory)
        m_directory->RelayProgress(nullptr, ExtractFileName(name), qint64(info->FileSize), size);
}
