/*
 * Drives the loaded unrar.so module through list, extract and test passes over one archive and
 * turns what it reports into events. Process and Test both go through runPass, which may first run
 * countingPass for progress totals, then opens the archive, reports its comment, reads headers one
 * by one and hands each to processOne to skip, test or extract. The static callback ignores its
 * user-data argument and reaches the component through the file-wide activeComponent, which
 * runPass sets for the length of the pass and restores after closing. StopProcessing, set from any
 * event handler, ends the loop and makes onCallback answer -1.
 */
#include "adapters/zip_rar/DFUnRar.h"

#include "engine/Utilities.h"
#include "platform/EventPump.h"
#include "platform/Prompts.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <memory>

namespace {

// The pass that is running; the module's callback reaches its component through it.
TDFUnRar *activeComponent = nullptr;

// Size of the buffer the module writes the archive comment into; runPass also uses it to cap the
// length it reads back.
constexpr unsigned CommentBufferSize = 65536;

// Copies text into a C buffer of size bytes, cutting it to size - 1 bytes and always ending it
// with a zero byte; a null buffer or a zero size writes nothing. With size 4 and text "abcdef" the
// buffer holds "abc" and the terminator.
void copyToBuffer(char *buffer, size_t size, const QByteArray &text)
{
    if (!buffer || size == 0)
        return;
    const size_t length = qMin(size - 1, size_t(text.size()));
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}

} // namespace

// The version is asked for only when the module loads; otherwise m_dllVersion stays 0 and every
// pass ends at the not-loaded error.
TDFUnRar::TDFUnRar()
{
    if (m_unrar.load(ProgramFolder() + QStringLiteral("unrar.so")))
        m_dllVersion = m_unrar->getDllVersion();
}

// Clears the process-wide reference only when it points at this object, so a later callback finds
// null and answers -1; another component's pass is left alone.
TDFUnRar::~TDFUnRar()
{
    if (activeComponent == this)
        activeComponent = nullptr;
}

// Runs the raw header through decodeUnRarHeader, then maps flag bits, the host index, the version,
// the method and the attribute bits to display fields. A host value of 4 or more gives an empty
// HostOS, and a method outside 0x30 to 0x35 leaves Method empty.
TDFRarHeaderData TDFUnRar::decodeHeader(const RARHeaderDataEx &raw)
{
    const UnRarHeader header = decodeUnRarHeader(raw);
    TDFRarHeaderData d;
    d.ArchiveName = header.ArchiveName;
    d.FileName = header.FileName;
    d.ContinuedOnNext = header.Flags & 0x02;
    d.ContinuedFromPrev = header.Flags & 0x01;
    d.Encrypted = header.Flags & 0x04;
    d.Directory = (header.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY;
    d.DictionarySize = ((header.Flags & RHDF_DIRECTORY) >> 5) << 16;
    d.PackSize = header.PackSize;
    d.UnpSize = header.UnpSize;
    static const char *const hosts[] = {"DOS", "IBM OS/2", "Windows", "Unix"};
    d.HostOS = header.HostOS < 4 ? QString::fromLatin1(hosts[header.HostOS]) : QString();
    // Eight hex digits, as every other kind shows its CRC; folders have none.
    d.CRC = d.Directory
                ? QString()
                : QStringLiteral("%1").arg(header.FileCRC, 8, 16, QLatin1Char('0')).toUpper();
    // FileTime carries the DOS date in its high 16 bits and the DOS time in its low 16 bits.
    d.FileTime = DosDateToDateTime(quint16(header.FileTime >> 16), quint16(header.FileTime));
    // UnpVer is packed as major * 10 + minor: 29 gives 2 and 9.
    d.UnpVerMajor = int(header.UnpVer / 10);
    d.UnpVerMinor = int(header.UnpVer % 10);
    static const char *const methods[] = {"speichern", "sehr schnell", "schnell",
                                          "normal",    "gut",          "sehr gut"};
    // The method code is offset from 0x30: 0x33 - 0x30 = 3 selects "normal".
    if (header.Method >= 0x30 && header.Method <= 0x35)
        d.Method = QString::fromLatin1(methods[header.Method - 0x30]);
    const quint32 a = header.FileAttr;
    d.AttrArchive = a & (1u << 5);
    d.AttrCompressed = a & (1u << 11);
    d.AttrDirectory = a & (1u << 4);
    d.AttrHidden = a & (1u << 1);
    d.AttrNormal = a & (1u << 7);
    d.AttrOffline = a & (1u << 12);
    d.AttrReadOnly = a & (1u << 0);
    d.AttrSystem = a & (1u << 2);
    d.AttrTemporary = a & (1u << 8);
    return d;
}

// Maps the module's processing error codes to messages; any other code, success included, gives an
// empty string, which callers either replace with a fallback or leave unreported.
QString TDFUnRar::processingErrorText(int result)
{
    switch (result) {
    case ERAR_BAD_DATA:
        return QStringLiteral("Fehlerhafte Daten");
    case ERAR_BAD_ARCHIVE:
        return QStringLiteral("Fehlerhaftes Archiv");
    case ERAR_UNKNOWN_FORMAT:
        return QStringLiteral("Unbekanntes Datenformat");
    case ERAR_EOPEN:
        return QStringLiteral("Volumn-Fehler");
    case ERAR_ECREATE:
        return QStringLiteral("Fehler beim Erstellen der Datei");
    case ERAR_ECLOSE:
        return QStringLiteral("Fehler beim Schließen der Datei");
    case ERAR_EREAD:
        return QStringLiteral("Lesefehler");
    case ERAR_EWRITE:
        return QStringLiteral("Schreibfehler");
    default:
        return QString();
    }
}

void TDFUnRar::error(const QString &message, int id)
{
    if (OnError)
        OnError(this, message, id);
}

void TDFUnRar::status(const QString &message, int state)
{
    if (OnRarStatus)
        OnRarStatus(this, message, state);
}

// A list or extract pass according to Mode; FileList and OverrideEvent matter only when
// extracting.
void TDFUnRar::Process()
{
    runPass(false);
}

void TDFUnRar::Test()
{
    // Mode is set so the archive opens in extract mode, and it stays DFRAR_EXTRACT after the test.
    Mode = DFRAR_EXTRACT;
    runPass(true);
}

// Walks every header once, skipping each file, to fill m_fileCount and m_sizeCount for OnProgress.
// Headers continued from an earlier volume are not counted again, so a file split over three
// volumes counts once. A failed open leaves both totals at 0, and a failed skip ends the walk with
// the totals so far.
void TDFUnRar::countingPass()
{
    QByteArray name = QFile::encodeName(FileName);
    RAROpenArchiveDataEx data{};
    data.ArcName = name.constData();
    data.OpenMode = RAR_OM_EXTRACT;
    void *handle = m_unrar->openArchiveEx(&data);
    if (!handle)
        return;
    auto header = std::make_unique<RARHeaderDataEx>();
    while (m_unrar->readHeaderEx(handle, header.get()) == ERAR_SUCCESS) {
        if (!(header->Flags & RHDF_SPLITBEFORE)) {
            ++m_fileCount;
            m_sizeCount += qint64(header->UnpSize);
        }
        if (m_unrar->processFile(handle, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS)
            break;
    }
    m_unrar->closeArchive(handle);
}

// Resets StopProcessing and the counters, rebuilds m_fileListKeys from FileList, counts if asked,
// then opens the archive with a comment buffer and processes header after header. List mode opens
// with RAR_OM_LIST only outside a test pass, since testing needs extract mode.
void TDFUnRar::runPass(bool testPass)
{
    StopProcessing = false;
    if (!m_unrar.isLoaded()) {
        error(QStringLiteral("UnRar.Dll nicht geladen"), 0);
        return;
    }
    // Reset before countingPass, so its totals start from zero on every pass.
    m_filesDone = m_sizeDone = m_fileCount = m_sizeCount = 0;
    m_fileListKeys.clear();
    for (const QString &name : FileList)
        m_fileListKeys.insert(name.toCaseFolded());
    if (CanProgress)
        countingPass();

    // name must live until openArchiveEx returns, since ArcName points into its data.
    QByteArray name = QFile::encodeName(FileName);
    // Not cleared beforehand: the module ends a comment it writes with a zero byte, and clearing
    // 64 KB touched sixteen pages at every open.
    std::unique_ptr<char[]> comment(new char[CommentBufferSize]);
    // Makes the buffer read as empty if the module writes no comment.
    comment[0] = '\0';
    RAROpenArchiveDataEx data{};
    data.ArcName = name.constData();
    data.OpenMode = (Mode == DFRAR_LIST && !testPass) ? RAR_OM_LIST : RAR_OM_EXTRACT;
    data.CmtBuf = comment.get();
    data.CmtBufSize = CommentBufferSize;
    status(QString(), 1);
    void *handle = m_unrar->openArchiveEx(&data);
    status(QString(), 0);
    // Taken even when the open fails, because the failure text below checks ROADF_ENCHEADERS.
    m_archiveFlags = data.Flags;
    m_comment.clear();
    if (!handle) {
        // The open itself failed: say why rather than end without a word.
        QString text = processingErrorText(int(data.OpenResult));
        if (data.Flags & ROADF_ENCHEADERS)
            text += QStringLiteral(": encrypted RAR archives cannot be read");
        // An open result with no text of its own is reported as "Fehlerhaftes Archiv", with the
        // raw open result as id.
        error(text.isEmpty() ? QStringLiteral("Fehlerhaftes Archiv") : text, int(data.OpenResult));
        return;
    }
    // State 1 is handled as a comment that was read; the error states are reported, but the pass
    // still goes on.
    switch (data.CmtState) {
    case 1:
        // The length is bounded both by CmtSize, capped at the buffer size, and by the first zero
        // byte, so a larger CmtSize never reads past the terminator.
        m_comment = QString::fromLocal8Bit(
            comment.get(), qstrnlen(comment.get(), qMin(data.CmtSize, CommentBufferSize)));
        if (OnComment)
            OnComment(this, m_comment);
        break;
    case ERAR_NO_MEMORY:
        error(QStringLiteral("Kein Speicher"), ERAR_NO_MEMORY);
        break;
    case ERAR_BAD_DATA:
        error(QStringLiteral("Fehlerhafte Daten"), ERAR_BAD_DATA);
        break;
    case ERAR_UNKNOWN_FORMAT:
        error(QStringLiteral("Unbekanntes Datenformat"), ERAR_UNKNOWN_FORMAT);
        break;
    case ERAR_SMALL_BUF:
        error(QStringLiteral("Buffer zu klein"), ERAR_SMALL_BUF);
        break;
    default:
        break;
    }

    // The previous reference is kept and put back after the close, so a nested pass hands the
    // callback back to the outer one when it ends.
    TDFUnRar *previous = activeComponent;
    activeComponent = this;
    // An OnComment handler may already have set StopProcessing; then no callback or password is
    // installed and the loop below does not run.
    if (!StopProcessing) {
        m_unrar->setCallback(handle, &TDFUnRar::callback, reinterpret_cast<intptr_t>(this));
        if (!Password.isEmpty())
            m_unrar->setPassword(handle, Password.toUtf8().constData());
    }
    auto header = std::make_unique<RARHeaderDataEx>();
    while (!StopProcessing) {
        const int read = m_unrar->readHeaderEx(handle, header.get());
        if (read == ERAR_END_ARCHIVE)
            break;
        if (read == ERAR_BAD_DATA) {
            error(QStringLiteral("Datei-Header defekt"), ERAR_BAD_DATA);
            break;
        }
        if (read != ERAR_SUCCESS) {
            // Any other failure ends the pass too, so that it never reads on forever.
            error(processingErrorText(read), read);
            break;
        }
        const QString storedName = QString::fromUtf8(header->FileName);
        m_currentFile = storedName;
        // Headers are decoded only when a handler needs them, so m_filesDone and m_sizeDone
        // advance only while OnFileProcessing or OnProgress is set.
        if (OnFileProcessing || OnProgress) {
            const TDFRarHeaderData decoded = decodeHeader(*header);
            if (OnFileProcessing)
                OnFileProcessing(this, decoded, read);
            ++m_filesDone;
            m_sizeDone += decoded.UnpSize;
            if (OnProgress)
                OnProgress(this, m_filesDone, m_fileCount, m_sizeDone, m_sizeCount);
        }
        // Checked again because those handlers may ask to stop; the current file is then neither
        // skipped nor processed.
        if (StopProcessing)
            break;
        // The first file that fails ends the pass; the files after it are not tried.
        const int result = processOne(handle, *header, testPass, storedName);
        if (result != ERAR_SUCCESS) {
            QString text = processingErrorText(result);
            // Data the module cannot decode is either encrypted or, without the unar program,
            // solid RAR 4 or RAR 2.0 data.
            if (result == ERAR_UNKNOWN_FORMAT && (header->Flags & RHDF_ENCRYPTED))
                text = storedName + QStringLiteral(": ") + text +
                       QStringLiteral(": encrypted RAR archives cannot be read");
            else if (result == ERAR_UNKNOWN_FORMAT)
                text = storedName + QStringLiteral(": ") + text +
                       QStringLiteral(": solid RAR 4 and RAR 2.0 data need the unar program");
            if (!text.isEmpty())
                error(text, result);
            break;
        }
    }
    // Of the close results, only ERAR_ECLOSE is reported.
    if (m_unrar->closeArchive(handle) == ERAR_ECLOSE)
        error(QStringLiteral("Fehler beim Schließen"), ERAR_ECLOSE);
    activeComponent = previous;
    status(QString(), 2);
}

// Decides how the module treats one header. Test and list passes go straight to RAR_TEST;
// extraction first filters by FileList and the overwrite policy, then resolves the destination
// through SafeTargetPath.
int TDFUnRar::processOne(void *handle, const RARHeaderDataEx &header, bool testPass,
                         const QString &storedName)
{
    if (testPass)
        return m_unrar->processFile(handle, RAR_TEST, nullptr, nullptr);
    const int operation = Mode == DFRAR_LIST ? RAR_TEST : RAR_EXTRACT;
    if (operation != RAR_EXTRACT)
        return m_unrar->processFile(handle, operation, nullptr, nullptr);

    // target serves only the FileList match and the exists check; the file actually written is the
    // path SafeTargetPath returns.
    const QString target = Directory + QLatin1Char('/') + storedName;
    const bool directory = (header.Flags & RHDF_DIRECTORY) == RHDF_DIRECTORY;
    bool carryOut = true;
    // With OR_ALWAYS neither FileList nor existing files are looked at, so every entry is
    // extracted.
    if (OverrideEvent != OR_ALWAYS) {
        // FileList entries are matched case-insensitively against the full Directory + '/' +
        // stored name, so they must be given in that form.
        if (!FileList.isEmpty() && !m_fileListKeys.contains(target.toCaseFolded())) {
            carryOut = false;
        } else if (!directory && QFileInfo::exists(target)) {
            if (OverrideEvent == OR_NEVER) {
                carryOut = false;
            } else {
                bool canOverride = false;
                // With OR_EVENT and no OnOverride handler, canOverride stays false and the
                // existing file is kept.
                if (OnOverride)
                    OnOverride(this, target, canOverride);
                carryOut = canOverride;
            }
        }
    }
    if (!carryOut)
        return m_unrar->processFile(handle, RAR_SKIP, nullptr, nullptr);
    // The file written is decided here, through the one check that refuses escapes.
    const std::optional<QString> safe = SafeTargetPath(Directory, storedName);
    // A name that would leave Directory is reported with ERAR_ECREATE and skipped, so the pass
    // goes on with the next file unless the skip fails.
    if (!safe) {
        error(storedName + QStringLiteral(": name leads outside the target folder, not extracted"),
              ERAR_ECREATE);
        return m_unrar->processFile(handle, RAR_SKIP, nullptr, nullptr);
    }
    const QByteArray destName = QFile::encodeName(*safe);
    // The destination goes as the full path in the name argument, with no separate folder
    // argument.
    return m_unrar->processFile(handle, RAR_EXTRACT, nullptr, destName.constData());
}

// Relays to whichever component runPass made active; with none, -1 tells the module to stop.
int TDFUnRar::callback(unsigned msg, intptr_t, intptr_t p1, intptr_t p2)
{
    return activeComponent ? activeComponent->onCallback(msg, p1, p2) : -1;
}

int TDFUnRar::onCallback(unsigned msg, intptr_t p1, intptr_t p2)
{
    switch (msg) {
    // p1 is the module's volume-name buffer and p2 the mode. OnVolChange takes precedence; the
    // prompt appears only when PromptForVolumn is set and the module is asking (RAR_VOL_ASK).
    case UCM_CHANGEVOLUME: {
        auto *buffer = reinterpret_cast<char *>(p1);
        const QString name = QFile::decodeName(buffer);
        if (OnVolChange) {
            OnVolChange(this, name, int(p2));
        } else if (PromptForVolumn && p2 == RAR_VOL_ASK) {
            const std::optional<QString> answer =
                Prompts::current().inputBox(QStringLiteral("Nächstes Archiv: ") + name,
                                            QStringLiteral("Nächstes Archiv:"), name, false);
            // A cancelled, empty or unchanged answer returns -1, stopping instead of retrying the
            // same volume.
            if (!answer || answer->isEmpty() || *answer == name)
                return -1;
            // The new name is written back into the module's buffer, limited to RarNameSize bytes
            // with its terminator.
            copyToBuffer(buffer, RarNameSize, QFile::encodeName(*answer));
        }
        break;
    }
    case UCM_PROCESSDATA:
        // Each data block lets queued events run, so StopProcessing can be set while a long file
        // is worked on.
        EventPump::pump();
        break;
    case UCM_NEEDPASSWORD: {
        // Starts from the stored Password, so an OnPassword handler may keep or replace it.
        QString password = Password;
        if (OnPassword) {
            OnPassword(this, password);
        } else if (PromptForPass) {
            const std::optional<QString> answer =
                Prompts::current().inputBox(QStringLiteral("Passwort: ") + m_currentFile,
                                            QStringLiteral("Passwort:"), QString(), true);
            if (!answer)
                return -1;
            // Cut to 120 characters before it is encoded.
            password = answer->left(120);
        } else {
            // With neither a handler nor a prompt, the stored Password is still passed on after
            // the error.
            error(QStringLiteral("Kein Passwort angegeben!"), 0);
        }
        // p1 and p2 are the module's password buffer and its size; copyToBuffer cuts and
        // terminates the UTF-8 text.
        copyToBuffer(reinterpret_cast<char *>(p1), size_t(p2), password.toUtf8());
        status(QStringLiteral("Verwendetes Passwort: "), 3);
        break;
    }
    default:
        break;
    }
    // Every handled message ends here, so a stop asked for in any handler is answered with -1.
    return StopProcessing ? -1 : 0;
}
