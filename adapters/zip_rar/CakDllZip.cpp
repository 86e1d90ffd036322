/*
 * Handles ZIP archives and self-extractors through a TZipMaster engine: list, extract, test, add,
 * delete, rename, make a self-extractor, and read or write the comment. PrepareEngine builds the
 * engine once and wires its progress, message, password and overwrite callbacks to the handlers
 * below. Process makes sure the engine exists and clears Cancel, then hands off to the base class,
 * which calls the matching operation. Each operation first points the engine at the archive and
 * fills FSpecArgs, options and Password, then starts the engine action. The password is kept in
 * step between the archiver's password() and the engine's Password field.
 */
#include "adapters/zip_rar/CakDllZip.h"

#include "adapters/zip_rar/ZipMaster.h"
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

// Accepts every operation ordered up to _OpSfx, plus rename, and only while the module is present.
bool TCakDllZip::CanDo(OperationType op)
{
    // Rename (7) is accepted too: Process handles it, and the directory asks CanDo first.
    return (op <= _OpSfx || op == _OpRename) && IsAvailable();
}

bool TCakDllZip::CanEncrypt(const QString &)
{
    return true;
}

bool TCakDllZip::IsAvailable()
{
    // Availability rests on unzdll.so alone. When that file is missing, each call reports an
    // error, so every CanDo on a missing module also reports one.
    if (QFileInfo::exists(ProgramFolder() + QStringLiteral("unzdll.so")))
        return true;
    reportMessage(-1, MsgDllNotFound, MtError, messageText(MsgDllNotFound));
    return false;
}

void TCakDllZip::PrepareEngine()
{
    // Callbacks are bound only when the engine is created. Until ReleaseEngine is called, the same
    // engine and bindings are reused.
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
                                          int) { doOverwrite = askOverwrite(forFile); };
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
    // The name is set only when it differs from the archive the directory has open.
    if (m_engine->ZipFileName() != archiveName())
        m_engine->setZipFileName(archiveName());
    comment = m_engine->ZipComment();
}

void TCakDllZip::SetComment(const QString &comment)
{
    PrepareEngine();
    m_engine->setZipFileName(archiveName());
    m_engine->setZipComment(comment);
    m_engine->setZipFileName(QString());
    m_engine->setZipFileName(archiveName());
}

void TCakDllZip::Process(OperationType op)
{
    PrepareEngine();
    // Cancel is cleared first, so a stop set through SetStop during an earlier run does not cancel
    // this one.
    m_engine->Cancel = false;
    TCakArchiver::Process(op);
}

void TCakDllZip::List()
{
    setArchiveNeedsPassword(false);
    // The entries go into the directory as the module reads them: no list of them is kept on
    // the way, and a folder's text is one for all its entries.
    m_engine->OnEntry = [this](TZipMaster *, const ZipEngine::EntryRecord &entry) {
        // An entry without a readable time shows none rather than the time of listing.
        const TDateTime time = DosDateToDateTime(entry.dosDate, entry.dosTime);
        // The last slash splits each name into folder and file. For "docs/sub/", slash is 8 and
        // size is 9, so it is a folder with path "docs/sub/" and an empty file name. For "a.txt",
        // slash is -1, which gives an empty path and the whole name. An empty name also counts as
        // a folder, because -1 equals size-1.
        const qsizetype slash = entry.name.lastIndexOf(QLatin1Char('/'));
        const bool folder = slash == entry.name.size() - 1;
        // Folders get an empty CRC text; files get their CRC value.
        addListedEntry(sharedFolder(QStringView(entry.name).first(slash + 1)),
                       entry.name.mid(slash + 1), quint64(entry.size), entry.packedSize,
                       entry.encrypted, time, folder ? CrcText() : CrcText::fromValue(entry.crc));
    };
    // This guard clears OnEntry whenever List returns, including through an exception, so later
    // calls that set the archive name add no entries.
    struct Unhook
    {
        TZipMaster &engine;
        ~Unhook() { engine.OnEntry = nullptr; }
    } unhook{*m_engine};
    m_engine->setZipFileName(archiveName());
    // When the engine's name comes back empty after being set, the archive type is set to _WIT.
    if (m_engine->ZipFileName().isEmpty())
        setArchiveType(_WIT);
}

void TCakDllZip::ExtractEntries()
{
    const ExtractOptionsType &options = extractOptions();
    // The target ends up with a single trailing slash, for example "/out" becomes "/out/".
    const QString target = AppendSlash(RemoveTrailingSlash(options.ExtractTo));
    m_engine->ExtrBaseDir = target;
    // This changes the process's current directory, and the change lasts after the call returns.
    QDir::setCurrent(RemoveTrailingSlash(target));
    // When nothing is to be extracted, the method returns before the engine is pointed at the
    // archive.
    if (!options.ExtractAll && selectedCount() == 0)
        return;

    m_engine->setZipFileName(archiveName());
    m_engine->FSpecArgs.clear();
    if (options.ExtractAll) {
        m_engine->FSpecArgs << QStringLiteral("*.*");
    } else {
        for (const ContentType &entry : entries()) {
            if (!entry.Selected)
                continue;
            if (options.UseFolderNames && !entry.Path.isEmpty()) {
                // A folder is created only when SafeTargetPath gives a path inside the target. An
                // entry whose path leads outside still goes into FSpecArgs.
                if (const auto folder = SafeTargetPath(target, entry.Path))
                    QDir().mkpath(*folder);
            }
            m_engine->FSpecArgs << entry.Path + entry.FileName;
        }
    }
    m_engine->ExtrOptions =
        (options.UseFolderNames ? ExtrDirNames : 0) | (options.Overwrite ? ExtrOverWrite : 0);
    // The remembered overwrite answer is reset, so an answer given in an earlier run is not
    // reused.
    resetOverwriteAnswer();
    // The password already entered for this archive is tried first.
    m_engine->Password = password();
    m_engine->Extract();
}

void TCakDllZip::TestArchive()
{
    // Testing uses only ExtrTest, so the user's extract options play no part.
    m_engine->ExtrOptions = ExtrTest;
    m_engine->setZipFileName(archiveName());
    m_engine->FSpecArgs = QStringList{QStringLiteral("*.*")};
    m_engine->Password = password();
    m_engine->Extract();
}

void TCakDllZip::AddFiles()
{
    // In date-folder mode each file goes through addUnderDateFolder instead of the normal add
    // below.
    if (addToDateFolder()) {
        addUnderDateFolder();
        return;
    }
    AddOptionsType &options = addOptions();
    m_engine->setZipFileName(archiveName());
    m_engine->AddCompLevel = options.CompressionLevel;

    int flags = 0;
    if (options.DosNames)
        flags |= AddForceDOS;
    if (options.IncludeHidden)
        flags |= AddHiddenFiles;
    // The add modes are exclusive, with freshen taking priority over update and update over move.
    if (options.AddMode & AddModeFreshen)
        flags |= AddFreshen;
    else if (options.AddMode & AddModeUpdate)
        flags |= AddUpdate;
    else if (options.AddMode & AddModeMove)
        flags |= AddMove;
    if (options.StoreFolderNames)
        flags |= AddDirNames;
    // Encryption needs both the Encrypt option and a non-empty password; otherwise files are added
    // unencrypted.
    if (options.Encrypt && !options.Password.isEmpty()) {
        flags |= AddEncrypt;
        if (UseTraditionalEncryption || options.TraditionalEncryption)
            flags |= AddTraditionalEncrypt;
        m_engine->Password = options.Password;
    }
    m_engine->AddOptions = flags;

    QStringList files;
    for (const QString &line : options.Files)
        files << ExpandFileList(line, options.Recurse);

    QString root = QStringLiteral("/");
    if (options.RelativePaths) {
        root = options.BaseFolder.isEmpty() ? RemoveTrailingSlash(ExtractFilePath(archiveName()))
                                            : RemoveTrailingSlash(options.BaseFolder);
        // Leading folders are taken off only when the root is longer than four characters. The
        // comparison ignores case. For example, root "/home/u/data" and file "/home/u/data/a.txt"
        // leave "/a.txt", with its slash kept.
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
    // The file list and the engine password are cleared, so the next add neither repeats these
    // files nor encrypts with this password.
    options.Files.clear();
    m_engine->Password.clear();
}

void TCakDllZip::addUnderDateFolder()
{
    AddOptionsType &options = addOptions();
    // The folder name comes from the template, or else from the locale's date and time. Slashes
    // and backslashes are then turned into "-", so the name stays one level deep.
    QString folder = dateFolderTemplate().isEmpty()
                         ? QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                               QLatin1Char(' ') +
                               QLocale().toString(QTime::currentTime(), QLocale::LongFormat)
                         : ExpandDateTemplate(dateFolderTemplate());
    folder.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));

    const QStringList lines = options.Files;
    for (const QString &file : lines) {
        PrepareEngine();
        m_engine->setZipFileName(archiveName());
        // Each file is added as a copy named with a "+" in front, in the same folder. The copy is
        // then renamed inside the archive to the date folder plus the original name, and removed
        // from disk. A "+" file that already exists is used as the copy. A file that cannot be
        // copied is skipped.
        const QString copy = ExtractFilePath(file) + QLatin1Char('+') + ExtractFileName(file);
        if (!QFileInfo::exists(copy) && !QFile::copy(file, copy))
            continue;
        m_engine->AddCompLevel = options.CompressionLevel;
        m_engine->AddOptions = options.StoreFolderNames ? AddDirNames : 0;
        m_engine->RootDir = QStringLiteral("/");
        m_engine->FSpecArgs = QStringList{copy};
        m_engine->Add();

        // The copy's stored name must match what the engine stored: the full path without its
        // drive when folder names are kept, otherwise the bare name.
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

void TCakDllZip::DeleteEntries()
{
    m_engine->setZipFileName(archiveName());
    m_engine->FSpecArgs.clear();
    for (const ContentType &entry : entries()) {
        if (entry.Selected)
            m_engine->FSpecArgs << entry.Path + entry.FileName;
    }
    if (!m_engine->FSpecArgs.isEmpty())
        m_engine->Delete();
}

void TCakDllZip::MakeSfx()
{
    const QString archive = archiveName();
    // Before converting, the archive is saved as "~name" next to it, for example "/a/b.zip"
    // becomes "/a/~b.zip", unless that file already exists. If the archive is gone afterwards, it
    // is restored from this copy, and the copy is left in place.
    const QString backup = ExtractFilePath(archive) + QLatin1Char('~') + ExtractFileName(archive);
    if (!QFileInfo::exists(backup))
        QFile::copy(archive, backup);

    const SfxOptionsType &options = sfxOptions();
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

void TCakDllZip::RenameEntry()
{
    const RenameOptionsType &options = renameOptions();
    m_engine->setZipFileName(archiveName());
    m_engine->Rename({ZipRenameRec{options.OldName, options.NewName, 0}});
    // A fresh engine with freshly bound callbacks is built after the rename, so nothing from the
    // old one carries into the next operation.
    ReleaseEngine();
    PrepareEngine();
    // The cached listing shows the old name; drop it so that the archive is listed again.
    listAgain();
}

void TCakDllZip::onProgress(int kind, const QString &fileName, qint64 size)
{
    // Block events set the current file size to the reported size. Start, item and end events
    // reset it to 0. Any other kind leaves it as it is.
    if (kind == ZipEngine::ProgressBlock)
        setCurrentFileSize(size);
    else if (kind == ZipEngine::ProgressStart || kind == ZipEngine::ProgressItem ||
             kind == ZipEngine::ProgressEnd)
        setCurrentFileSize(0);
    relayProgress(m_engine.get(), fileName, size, currentFileSize());
}

MessageReport TCakDllZip::translateMessage(int code, const QString &text)
{
    using namespace ZipEngine;
    constexpr int Result = MessageTranslation::ResultCode;
    // Rows map an engine code to a message code, a type and a fixed text. Codes that are not in
    // the table fall back to MsgOther as an error.
    static constexpr MessageTranslation rows[] = {
        {CodeInfo, 0, Result, MtInformation, nullptr},
        {CodeInternal, MsgInternalDll, Result, MtError, "Internal error (related to dll)"},
        {CodeArchiveNotFound, MsgArchiveNotFound, Result, MtError, "Cant find Archive file"},
        {CodeWrongPassword, MsgWrongPassword, Result, MtError, "Wrong password"},
        {CodeWrongPasswordAgain, MsgWrongPassword, Result, MtError, "Wrong password"},
        {CodeNotice, 0, Result, MtInformation, nullptr},
        {CodeNotExtracted, MsgCantRead, Result, MtError, nullptr},
        {CodeSfxNotice1, 0, Result, MtInformation, nullptr},
        {CodeSfxNotice2, 0, Result, MtInformation, nullptr},
        {CodeItemNotice1, 0, Result, MtInformation, nullptr},
        {CodeItemNotice2, 0, Result, MtInformation, nullptr},
        {CodeItemNotice3, 0, Result, MtInformation, nullptr},
        {CodeItemNotice4, 0, Result, MtInformation, nullptr},
        {CodeItemNotice5, 0, Result, MtInformation, nullptr},
        {CodeItemNotice6, 0, Result, MtInformation, nullptr},
        {CodeSfxHeader, MsgSfxHeader, Result, MtError, "Problem copying SFX header"},
        {CodeCantRead, MsgCantRead, Result, MtError, "Can`t Read"},
        {CodeCantList, MsgCantList, Result, MtError, "Internal error (cant list)"},
        {CodeUnzipMissing, MsgDllNotFound, Result, MtError,
         "Internal error (required dll not found)"},
        {CodeZipMissing, MsgDllNotFound, Result, MtError,
         "Internal error (required dll not found)"},
        {CodeUserSkip, MsgUserSkip, Result, MtError, "User Skip"},
    };
    return translateResult(rows, code, {0, MsgOther, Result, MtError, nullptr}, text);
}

void TCakDllZip::onMessage(int code, const QString &text)
{
    // Without a receiver the message is dropped before it is translated.
    if (!hasMessageReceiver())
        return;
    const MessageReport m = translateMessage(code, text);
    reportMessage(m.cErrCode, m.errCode, m.type, m.text, m_engine.get());
}

void TCakDllZip::onPasswordError(QString &newPassword, const QString &forFile, int &repeatCount)
{
    // A stored password is handed back with repeatCount 1, and the user is not asked.
    if (!password().isEmpty()) {
        newPassword = password();
        repeatCount = 1;
        return;
    }
    QString answer;
    // If askPassword does not supply one, a plain input box asks instead. If that is also
    // cancelled, the answer is empty, and the empty password is still stored in the engine and the
    // archiver.
    if (!askPassword(answer, forFile)) {
        answer =
            Prompts::current()
                .inputBox(QStringLiteral("Password"),
                          QStringLiteral("Please Enter password for ") + forFile, QString(), true)
                .value_or(QString());
    }
    m_engine->Password = answer;
    newPassword = answer;
    setPassword(answer);
    repeatCount = 0;
}
