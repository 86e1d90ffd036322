#include "formats/native/CakSqxSdk.h"

#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace {

const QString UnknownError = QStringLiteral("Unknown error");

// The dictionary code of the compression record for a dictionary size in KB. The add options
// carry no dictionary size (it is 0), which gives the smallest code.
int32_t dictionaryCode(quint32 size)
{
    switch (size) {
    case 64:
        return 4;
    case 128:
        return 5;
    case 256:
        return 6;
    case 512:
        return 7;
    case 1024:
        return 8;
    default:
        return 3; // 32 and anything else
    }
}

// The options record cleared as every operation starts from it.
SqxOptions clearedOptions()
{
    SqxOptions options{};
    options.structSize = sizeof(SqxOptions);
    options.useFolderNames = 1;
    return options;
}

// Copies text into a fixed, NUL-terminated field; false, leaving the field empty, when it does
// not fit (a cut path or password would be a different one).
template <size_t N> bool copyField(char (&field)[N], const QByteArray &text)
{
    std::memset(field, 0, N);
    if (size_t(text.size()) >= N)
        return false;
    std::memcpy(field, text.constData(), size_t(text.size()));
    return true;
}

// A name from a module's fixed field, read no further than the field.
template <size_t N> QString fieldText(const char (&field)[N])
{
    return QFile::decodeName(QByteArray(field, int(qstrnlen(field, N))));
}

// The name a stored entry is passed to the module with.
QString storedName(const ContentType &entry)
{
    return entry.Path + entry.FileName;
}

} // namespace

TCakSqxSdk::~TCakSqxSdk() = default;

QString TCakSqxSdk::moduleName()
{
    return QStringLiteral("sqx.so");
}

bool TCakSqxSdk::CanDo(OperationType op)
{
    return op <= _OpDelete && IsAvailable();
}

bool TCakSqxSdk::IsAvailable()
{
    return QFileInfo::exists(ProgramFolder() + moduleName());
}

bool TCakSqxSdk::CanEncrypt(const QString &)
{
    return true; // the password goes to the module in the compression record
}

void TCakSqxSdk::PrepareEngine()
{
    m_library.unload();
}

void TCakSqxSdk::Process(OperationType op)
{
    SetStop(false);
    m_failed = false;
    m_extracting = false;
    m_pending = nullptr;
    TCakArchiver::Process(op);
    if (op != _OpList && op <= _OpDelete)
        closingStep();
}

bool TCakSqxSdk::load()
{
    return check(m_library.load(ProgramFolder() + moduleName()));
}

bool TCakSqxSdk::check(int result)
{
    if (result == 0)
        return true;
    reportMessage(result, MsgOther, MtError, UnknownError);
    m_failed = true;
    return false;
}

void TCakSqxSdk::fail(int errCode, const QString &text)
{
    reportMessage(0, errCode, MtError, text);
    m_failed = true;
}

bool TCakSqxSdk::finish(int result)
{
    if (m_pending)
        std::rethrow_exception(std::exchange(m_pending, nullptr));
    return check(result);
}

bool TCakSqxSdk::addToFileList(const QStringList &names, SqxFileList &files)
{
    for (const QString &name : names)
        if (!check(m_library.addFileList(name, files)))
            return false;
    return true;
}

// "OK" only after an operation that succeeded; the closing progress always, so a progress
// display reaches its end either way.
void TCakSqxSdk::closingStep()
{
    if (!m_failed)
        reportMessage(0, 0, MtInformation, QStringLiteral("OK"));
    reportProgress(this, QString(), 1, operationSize());
}

// --- Steps ----------------------------------------------------------------------------------

void TCakSqxSdk::List()
{
    // An archive an add is about to create (or failed to) has nothing to list yet.
    if (!QFileInfo::exists(archiveName()))
        return;
    if (!load())
        return;
    const auto unload = qScopeGuard([this] { m_library.unload(); });
    SqxOptions options = clearedOptions();
    SqxScopedFileList files(m_library);
    if (!addToFileList({QStringLiteral("*.*")}, files.list()))
        return;
    SqxArcFileList list{};
    m_library.initArcFileList(list);
    // The nodes belong to the archive list: they are read before it is released.
    const auto doneList = qScopeGuard([&] { m_library.doneArcFileList(list); });
    SqxArchiveInfo info{};
    if (!finish(
            m_library.listFiles(archiveName(), files.list(), list, info, options, &callback, this)))
        return;
    for (const SqxArcNode *node = list.first; node; node = node->next) {
        if (node->listed != 1 || (node->attributes & SqxAttributeFolder) != 0)
            continue;
        const QString name = fieldText(node->fileName);
        TDateTime time =
            DosDateToDateTime(quint16(node->dosDateTime >> 16), quint16(node->dosDateTime));
        if (time == 0)
            time = Now();
        addListedEntry(ExtractFilePath(name), ExtractFileName(name), node->size,
                       qint64(node->packedSize), node->encrypted != 0, time,
                       QStringLiteral("FFFFFFFF"));
    }
}

void TCakSqxSdk::ExtractEntries()
{
    const ExtractOptionsType &extract = extractOptions();
    // The module writes the files itself: a name that would land outside the target folder is
    // not asked for at all.
    QStringList names;
    for (const ContentType &entry : entries()) {
        if (!isWanted(entry) || entry.FileName.isEmpty())
            continue;
        const QString relative = extract.UseFolderNames ? storedName(entry) : entry.FileName;
        if (!SafeTargetPath(extract.ExtractTo, relative)) {
            fail(MsgOther,
                 storedName(entry) + QStringLiteral(": name leads outside the target folder, not "
                                                    "extracted"));
            continue;
        }
        names << storedName(entry);
    }
    if (names.isEmpty())
        return; // an empty list could mean "everything" to the module

    SqxOptions options = clearedOptions();
    if (!load())
        return;
    const auto unload = qScopeGuard([this] { m_library.unload(); });
    options.extract = 1;
    options.useFolderNames = extract.UseFolderNames ? 1 : 0;
    if (!copyField(options.tempFolder, QFile::encodeName(TempRoot())) ||
        !copyField(options.targetFolder, QFile::encodeName(extract.ExtractTo))) {
        fail(MsgOther, extract.ExtractTo +
                           QStringLiteral(": folder name too long for the SQX module, nothing "
                                          "extracted"));
        return;
    }
    SqxScopedFileList files(m_library);
    if (!addToFileList(names, files.list()))
        return;
    m_extracting = true;
    const int result =
        m_library.extractFiles(archiveName(), files.list(), options, &callback, this);
    m_extracting = false;
    finish(result);
}

void TCakSqxSdk::TestArchive()
{
    // A failed load is reported, and the test call then reports -1 as well.
    load();
    const auto unload = qScopeGuard([this] { m_library.unload(); });
    finish(m_library.testFiles(archiveName(), &callback, this));
}

void TCakSqxSdk::AddFiles()
{
    if (!load())
        return;
    const auto unload = qScopeGuard([this] { m_library.unload(); });
    // An archive this add was to create is not left behind, whole or in part, when it fails.
    const bool existed = QFileInfo::exists(archiveName());
    const auto removeCreated = qScopeGuard([&] {
        if (!existed && (m_failed || std::uncaught_exceptions() > 0))
            QFile::remove(archiveName());
    });
    const AddOptionsType &add = addOptions();
    SqxCompression compression{};
    compression.structSize = sizeof(SqxCompression);
    compression.dictionary = dictionaryCode(0);
    compression.optionAt16 = 4;
    compression.optionAt32 = 1;
    if (add.Encrypt) {
        QByteArray password = add.Password.toUtf8();
        const bool fits = copyField(compression.password, password);
        password.fill('\0');
        if (!fits) {
            fail(MsgWrongPassword, archiveName() + QStringLiteral(": the password is too long "
                                                                  "for the SQX module; nothing "
                                                                  "was added"));
            return;
        }
    }
    const auto wipe =
        qScopeGuard([&] { std::memset(compression.password, 0, sizeof compression.password); });

    // Each file once, in the order first met, however many specs name it. Names are compared as
    // the file system does, with case.
    QStringList names;
    QSet<QString> seen;
    for (const QString &spec : add.Files) {
        for (const QString &file : ExpandFileList(spec, add.Recurse)) {
            const QString key = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
            if (!seen.contains(key)) {
                seen.insert(key);
                names << file;
            }
        }
    }
    if (names.isEmpty()) {
        fail(MsgFileNotExist, archiveName() + QStringLiteral(": no file to add"));
        return;
    }
    SqxScopedFileList files(m_library);
    if (!addToFileList(names, files.list()))
        return;
    finish(m_library.addFiles(archiveName(), files.list(), compression, &callback, this));
}

void TCakSqxSdk::DeleteEntries()
{
    QStringList names;
    for (const ContentType &entry : entries())
        if (isWanted(entry) && !entry.FileName.isEmpty())
            names << storedName(entry);
    if (names.isEmpty())
        return; // an empty list could mean "everything" to the module

    // A failed load does not stop: the calls that follow report -1.
    load();
    const auto unload = qScopeGuard([this] { m_library.unload(); });
    SqxScopedFileList files(m_library);
    SqxOptions options = clearedOptions();
    if (!addToFileList(names, files.list()))
        return;
    finish(m_library.deleteFiles(archiveName(), files.list(), options, &callback, this));
}

// --- The module's callback -------------------------------------------------------------------

int32_t TCakSqxSdk::callback(void *parameter, SqxCallbackInfo *info)
{
    auto *self = static_cast<TCakSqxSdk *>(parameter);
    if (!self || !info)
        return SqxAnswerStop;
    // Nothing may unwind through the module's frames: what a handler throws waits until the
    // module has returned, and the module is told to stop.
    try {
        return self->onCallback(*info);
    } catch (...) {
        if (!self->m_pending)
            self->m_pending = std::current_exception();
        return SqxAnswerStop;
    }
}

int32_t TCakSqxSdk::onCallback(SqxCallbackInfo &info)
{
    if (Stop() || m_pending)
        return SqxAnswerStop;
    EventPump::pump();
    if (Stop())
        return SqxAnswerStop;
    const QString fileName = ExtractFileName(fieldText(info.fileName));
    switch (info.reason) {
    case SqxReasonProgress: {
        const qint64 size = operationSize();
        reportProgress(this, QString(), size, size / 100 * std::clamp(info.percent, 0, 100));
        return SqxAnswerGoOn;
    }
    case SqxReasonFileExists:
        return answerOverwrite(info.overwrite);
    case SqxReasonPassword:
        return answerPassword(info);
    case SqxReasonCompressing:
        if (hasMessageReceiver()) {
            const QString text = info.detail == SqxDetailNewFile
                                     ? QStringLiteral("Compressing %1")
                                     : QStringLiteral("Re-Compressing %1");
            reportMessage(0, MsgCompressing, MtInformation, text.arg(fileName));
        }
        EventPump::pump();
        return SqxAnswerGoOn;
    case SqxReasonExtracting:
        if (hasMessageReceiver()) {
            if (info.detail == SqxDetailExtract)
                reportMessage(0, MsgEntryOk, MtInformation,
                              QStringLiteral("Extracting %1").arg(fileName));
            else
                reportMessage(0, MsgTesting, MtInformation,
                              QStringLiteral("Testing %1").arg(fileName));
        }
        EventPump::pump();
        return SqxAnswerGoOn;
    case SqxReasonDeleting:
        reportMessage(0, MsgDeleting, MtInformation, QStringLiteral("Deleting %1").arg(fileName));
        reportProgress(this, QString(), 1, 1);
        EventPump::pump();
        return SqxAnswerGoOn;
    default:
        return SqxAnswerGoOn;
    }
}

int32_t TCakSqxSdk::answerOverwrite(const SqxOverwriteInfo *overwrite)
{
    if (!overwrite)
        return SqxAnswerGoOn;
    const QString name = fieldText(overwrite->fileName);
    if (!m_extracting)
        return askOverwrite(name) ? SqxAnswerOverwrite : SqxAnswerGoOn;
    // The module names the file it would replace; it is replaced only below the target folder.
    const QString target = extractOptions().ExtractTo;
    QString relative = name;
    if (QDir::isAbsolutePath(name)) {
        const QString base = AppendSlash(QDir::cleanPath(target));
        const QString clean = QDir::cleanPath(name);
        relative = clean.startsWith(base) ? clean.mid(base.size()) : QString();
    }
    const std::optional<QString> path =
        relative.isEmpty() ? std::nullopt : SafeTargetPath(target, relative);
    if (!path) {
        fail(MsgOther,
             name + QStringLiteral(": name leads outside the target folder, not extracted"));
        return SqxAnswerGoOn;
    }
    return askOverwrite(*path) ? SqxAnswerOverwrite : SqxAnswerGoOn;
}

int32_t TCakSqxSdk::answerPassword(SqxCallbackInfo &info)
{
    QString answer;
    if (!askPassword(answer, QString(), this) || answer.isEmpty())
        return SqxAnswerStop;
    QByteArray utf8 = answer.toUtf8();
    const bool fits = copyField(info.password, utf8);
    utf8.fill('\0');
    if (!fits) {
        fail(MsgWrongPassword, archiveName() + QStringLiteral(": the password is too long for "
                                                              "the SQX module"));
        return SqxAnswerStop;
    }
    return SqxAnswerGoOn;
}
