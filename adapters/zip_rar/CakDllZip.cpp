#include "adapters/zip_rar/CakDllZip.h"

#include "adapters/zip_rar/ZipMaster.h"
#include "engine/CakDir2.h"
#include "engine/DateTemplate.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <utility>

TCakDllZip::TCakDllZip(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakDllZip::~TCakDllZip() = default;

bool TCakDllZip::CanDo(OperationType op)
{
    // Rename (7) is accepted too: Process handles it, and the directory asks CanDo first.
    return (op <= _OpSfx || op == _OpRename) && IsAvailable();
}

bool TCakDllZip::IsAvailable()
{
    if (QFileInfo::exists(ProgramFolder() + QStringLiteral("unzdll.so")))
        return true;
    if (Dir())
        Dir()->sendMessage(nullptr, -1, MsgDllNotFound, MtError,
                           QStringLiteral("Internal error (required dll not found)"));
    return false;
}

void TCakDllZip::PrepareEngine()
{
    if (m_engine)
        return;
    m_engine = std::make_unique<TZipMaster>();
    m_engine->OnProgress = [this](TZipMaster *, int kind, const QString &file, qint64 size) {
        onProgress(kind, file, size);
    };
    m_engine->OnMessage = [this](TZipMaster *, int code, const QString &text) {
        onMessage(code, text);
    };
    m_engine->OnPasswordError = [this](TZipMaster *, bool, QString &newPassword,
                                       const QString &forFile, int &repeatCount, int &) {
        onPasswordError(newPassword, forFile, repeatCount);
    };
    m_engine->OnExtractOverwrite = [this](TZipMaster *, const QString &forFile, bool,
                                          bool &doOverwrite,
                                          int) { doOverwrite = Dir()->AskOverwrite(forFile); };
    m_engine->Unattended = true;
}

void TCakDllZip::ReleaseEngine()
{
    m_engine.reset();
}

void TCakDllZip::SetStop(bool value)
{
    TCakArchiver::SetStop(value);
    if (m_engine)
        m_engine->Cancel = value;
}

void TCakDllZip::GetComment(QString &comment)
{
    PrepareEngine();
    if (m_engine->ZipFileName() != Dir()->ArchiveName())
        m_engine->setZipFileName(Dir()->ArchiveName());
    comment = m_engine->ZipComment();
}

void TCakDllZip::SetComment(const QString &comment)
{
    PrepareEngine();
    m_engine->setZipFileName(Dir()->ArchiveName());
    m_engine->setZipComment(comment);
    m_engine->setZipFileName(QString());
    m_engine->setZipFileName(Dir()->ArchiveName());
}

void TCakDllZip::Process(OperationType op)
{
    PrepareEngine();
    m_engine->Cancel = false;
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
    case _OpAdd:
        if (Dir()->AddToDateFolder)
            addToDateFolder();
        else
            add();
        break;
    case _OpDelete:
        remove();
        break;
    case _OpSfx:
        makeSfx();
        break;
    case _OpRename:
        rename();
        break;
    default:
        reportMethodNotSupported();
        break;
    }
}

void TCakDllZip::list()
{
    TCakDir2 &dir = *Dir();
    dir.FolderSizes.clear();
    m_engine->setZipFileName(dir.ArchiveName());
    if (m_engine->ZipFileName().isEmpty())
        dir.ArchiveType = _WIT;
    dir.ArchiveNeedPassword = false;
    for (const ZipEngine::EntryRecord &entry : m_engine->ZipContents()) {
        TDateTime time = DosDateToDateTime(entry.dosDate, entry.dosTime);
        if (time == 0)
            time = Now();
        dir.AddListedEntry(dir.ArchiveName(), ExtractFilePath(entry.name),
                           ExtractFileName(entry.name), quint64(entry.size), entry.packedSize,
                           entry.encrypted, time,
                           QStringLiteral("%1").arg(entry.crc, 8, 16, QLatin1Char('0')).toUpper());
    }
}

void TCakDllZip::extract()
{
    TCakDir2 &dir = *Dir();
    const ExtractOptionsType &options = dir.ExtractOptions;
    const QString target = AppendSlash(RemoveTrailingSlash(options.ExtractTo));
    m_engine->ExtrBaseDir = target;
    QDir::setCurrent(RemoveTrailingSlash(target));
    if (!options.ExtractAll && dir.SelectedCount() == 0)
        return;

    m_engine->setZipFileName(dir.ArchiveName());
    m_engine->FSpecArgs.clear();
    if (options.ExtractAll) {
        m_engine->FSpecArgs << QStringLiteral("*.*");
    } else {
        for (const ContentType &entry : std::as_const(dir.Items)) {
            if (!entry.Selected)
                continue;
            if (options.UseFolderNames && !entry.Path.isEmpty()) {
                if (const auto folder = SafeTargetPath(target, entry.Path))
                    QDir().mkpath(*folder);
            }
            m_engine->FSpecArgs << entry.Path + entry.FileName;
        }
    }
    m_engine->ExtrOptions =
        (options.UseFolderNames ? ExtrDirNames : 0) | (options.Overwrite ? ExtrOverWrite : 0);
    dir.OverwriteAll = 0;
    // The password already entered for this archive is tried first.
    m_engine->Password = dir.Password;
    m_engine->Extract();
}

void TCakDllZip::test()
{
    m_engine->ExtrOptions = ExtrTest;
    m_engine->setZipFileName(Dir()->ArchiveName());
    m_engine->FSpecArgs = QStringList{QStringLiteral("*.*")};
    m_engine->Password = Dir()->Password;
    m_engine->Extract();
}

void TCakDllZip::add()
{
    TCakDir2 &dir = *Dir();
    AddOptionsType &options = dir.AddOptions;
    m_engine->setZipFileName(dir.ArchiveName());
    m_engine->AddCompLevel = options.CompressionLevel;

    int flags = 0;
    if (options.DosNames)
        flags |= AddForceDOS;
    if (options.IncludeHidden)
        flags |= AddHiddenFiles;
    if (options.AddMode & AddModeFreshen)
        flags |= AddFreshen;
    else if (options.AddMode & AddModeUpdate)
        flags |= AddUpdate;
    else if (options.AddMode & AddModeMove)
        flags |= AddMove;
    if (options.StoreFolderNames)
        flags |= AddDirNames;
    if (options.Encrypt && !options.Password.isEmpty()) {
        flags |= AddEncrypt;
        if (UseTraditionalEncryption || Dir()->AddOptions.TraditionalEncryption)
            flags |= AddTraditionalEncrypt;
        m_engine->Password = options.Password;
    }
    m_engine->AddOptions = flags;

    QStringList files;
    for (const QString &line : options.Files)
        files << ExpandFileList(line, options.Recurse);

    QString root = QStringLiteral("/");
    if (options.RelativePaths) {
        root = options.BaseFolder.isEmpty()
                   ? RemoveTrailingSlash(ExtractFilePath(dir.ArchiveName()))
                   : RemoveTrailingSlash(options.BaseFolder);
        if (root.size() > 4) {
            const QString prefix = root.toUpper() + QLatin1Char('/');
            for (QString &file : files) {
                // Only whole folder names are taken off, so "/data2" is not cut by "/data".
                if (file.toUpper().startsWith(prefix))
                    file.remove(0, root.size());
            }
        }
    }
    m_engine->RootDir = root;
    m_engine->FSpecArgs = files;
    m_engine->Add();
    options.Files.clear();
    m_engine->Password.clear();
}

void TCakDllZip::addToDateFolder()
{
    TCakDir2 &dir = *Dir();
    AddOptionsType &options = dir.AddOptions;
    QString folder = dir.DateFolderTemplate.isEmpty()
                         ? QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                               QLatin1Char(' ') +
                               QLocale().toString(QTime::currentTime(), QLocale::LongFormat)
                         : ExpandDateTemplate(dir.DateFolderTemplate);
    folder.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));

    const QStringList lines = options.Files;
    for (const QString &file : lines) {
        PrepareEngine();
        m_engine->setZipFileName(dir.ArchiveName());
        const QString copy = ExtractFilePath(file) + QLatin1Char('+') + ExtractFileName(file);
        if (!QFileInfo::exists(copy) && !QFile::copy(file, copy))
            continue;
        m_engine->AddCompLevel = options.CompressionLevel;
        m_engine->AddOptions = options.StoreFolderNames ? AddDirNames : 0;
        m_engine->RootDir = QStringLiteral("/");
        m_engine->FSpecArgs = QStringList{copy};
        m_engine->Add();

        const QString storedCopy =
            options.StoreFolderNames ? RemoveDrive(copy) : ExtractFileName(copy);
        const QString wanted =
            folder + QLatin1Char('/') +
            (options.StoreFolderNames ? RemoveDrive(file) : ExtractFileName(file));
        m_engine->Rename({ZipRenameRec{storedCopy, wanted, 0}});
        QFile::remove(copy);
    }
    options.Files.clear();
}

void TCakDllZip::remove()
{
    m_engine->setZipFileName(Dir()->ArchiveName());
    m_engine->FSpecArgs.clear();
    for (const ContentType &entry : std::as_const(Dir()->Items)) {
        if (entry.Selected)
            m_engine->FSpecArgs << entry.Path + entry.FileName;
    }
    if (!m_engine->FSpecArgs.isEmpty())
        m_engine->Delete();
}

void TCakDllZip::makeSfx()
{
    TCakDir2 &dir = *Dir();
    const QString archive = dir.ArchiveName();
    const QString backup = ExtractFilePath(archive) + QLatin1Char('~') + ExtractFileName(archive);
    if (!QFileInfo::exists(backup))
        QFile::copy(archive, backup);

    const SfxOptionsType &options = dir.SfxOptions;
    m_engine->setZipFileName(archive);
    m_engine->SFXMessage = options.SfxMessage;
    m_engine->SFXCaption = options.SfxCaption;
    m_engine->SFXCommandLine = options.SfxCommandLine;
    m_engine->SFXPath = ProgramFolder() + QStringLiteral("ZipSFX.bin");
    m_engine->SFXOptions = options.SfxAutoRun ? SFXAutoRun : 0;
    m_engine->SFXOverWriteMode = options.SfxOverwrite ? OvrAlways : OvrConfirm;
    m_engine->SFXDefaultDir = options.SfxDefaultFolder;
    m_engine->ConvertSFX();

    if (!QFileInfo::exists(archive))
        QFile::copy(backup, archive);
}

void TCakDllZip::rename()
{
    const RenameOptionsType &options = Dir()->RenameOptions;
    m_engine->setZipFileName(Dir()->ArchiveName());
    m_engine->Rename({ZipRenameRec{options.OldName, options.NewName, 0}});
    ReleaseEngine();
    PrepareEngine();
    // The cached listing shows the old name; drop it so that the archive is listed again.
    Dir()->FullItems.clear();
    Dir()->LoadContents();
}

void TCakDllZip::onProgress(int kind, const QString &fileName, qint64 size)
{
    TCakDir2 &dir = *Dir();
    if (kind == ZipEngine::ProgressBlock)
        dir.CurrentFileSize = size;
    else if (kind == ZipEngine::ProgressStart || kind == ZipEngine::ProgressItem ||
             kind == ZipEngine::ProgressEnd)
        dir.CurrentFileSize = 0;
    dir.RelayProgress(m_engine.get(), fileName, size, dir.CurrentFileSize);
}

TCakDllZip::Translation TCakDllZip::translateMessage(int code, const QString &text)
{
    switch (code) {
    case 0:
        return {0, MtInformation, text};
    case 10101:
        return {MsgInternalDll, MtError, QStringLiteral("Internal error (related to dll)")};
    case 10102:
        return {MsgArchiveNotFound, MtError, QStringLiteral("Cant find Archive file")};
    case 10104:
    case 10151:
        return {MsgWrongPassword, MtError, QStringLiteral("Wrong password")};
    case 10105:
    case 10142:
    case 10143:
    case 10181:
    case 10182:
    case 10183:
    case 10184:
    case 10185:
    case 10186:
        return {0, MtInformation, text};
    case 10140:
        return {MsgSfxHeader, MtError, QStringLiteral("Problem copying SFX header")};
    case 10201:
        return {MsgCantRead, MtError, QStringLiteral("Can`t Read")};
    case 10202:
        return {MsgCantList, MtError, QStringLiteral("Internal error (cant list)")};
    case 10604:
    case 10703:
        return {MsgDllNotFound, MtError, QStringLiteral("Internal error (required dll not found)")};
    case 11007:
        return {MsgUserSkip, MtError, QStringLiteral("User Skip")};
    default:
        return {MsgOther, MtError, text};
    }
}

void TCakDllZip::onMessage(int code, const QString &text)
{
    if (!Dir() || !Dir()->OnCMessage)
        return;
    const Translation t = translateMessage(code, text);
    Dir()->sendMessage(m_engine.get(), t.cErrCode, code, t.type, t.text);
}

void TCakDllZip::onPasswordError(QString &newPassword, const QString &forFile, int &repeatCount)
{
    TCakDir2 &dir = *Dir();
    if (!dir.Password.isEmpty()) {
        newPassword = dir.Password;
        repeatCount = 1;
        return;
    }
    QString answer;
    if (!dir.askPassword(nullptr, forFile, answer)) {
        answer =
            Prompts::current()
                .inputBox(QStringLiteral("Password"),
                          QStringLiteral("Please Enter password for ") + forFile, QString(), true)
                .value_or(QString());
    }
    m_engine->Password = answer;
    newPassword = answer;
    dir.Password = answer;
    repeatCount = 0;
}
