/*
 * Reads RAR archives (list, extract and test) by driving a TDFUnRar engine for the TCakArchiver
 * framework. PrepareEngine creates the engine once but rebinds all of its callbacks on every call:
 * status and errors go to reportMessage, password requests to askPassword, per-file headers to
 * addListedEntry, and overwrite questions to askOverwrite. List, ExtractEntries and TestArchive
 * set the archive name and mode on the engine and then run it, so PrepareEngine must have run
 * first. The m_listing flag is true only while List runs, so headers reported during an extract
 * are not added as entries.
 */
#include "adapters/zip_rar/CakDfUnRar.h"

#include "adapters/zip_rar/DFUnRar.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"

#include <QFileInfo>
#include <utility>

TCakDfUnRar::TCakDfUnRar(TCakDir2 *owner) : TCakArchiver(owner) {}

TCakDfUnRar::~TCakDfUnRar() = default;

bool TCakDfUnRar::CanDo(OperationType op)
{
    // Accepts only operations ordered up to _OpTest, and only while the module file is present.
    return op <= _OpTest && IsAvailable();
}

bool TCakDfUnRar::IsAvailable()
{
    // Availability rests only on the module file existing in the program folder; whether it loads
    // is not checked.
    return QFileInfo::exists(ProgramFolder() + QStringLiteral("unrar.so"));
}

void TCakDfUnRar::SetStop(bool value)
{
    TCakArchiver::SetStop(value);
    // Before PrepareEngine has run there is no engine, so only the base flag is set.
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
    // The callbacks are reassigned even when the engine already exists, so each one always
    // captures this adapter.
    e.OnRarStatus = [this](TDFUnRar *sender, const QString &message, int) {
        reportMessage(-1, -1, MtStatus, message, sender);
    };
    e.OnComment = [](TDFUnRar *, const QString &) {
        // The RAR adapters keep no archive comment.
    };
    e.OnError = [this](TDFUnRar *sender, const QString &message, int id) {
        reportMessage(id, -1, MtError, message, sender);
    };
    // The prompt starts from the stored password. If the user cancels, the stored password is
    // kept, and it may be empty. Whatever is stored is both returned and copied into the engine,
    // so later files reuse it.
    e.OnPassword = [this](TDFUnRar *sender, QString &answer) {
        QString entered = password();
        if (askPassword(entered, QString(), sender))
            setPassword(entered);
        answer = password();
        m_engine->Password = password();
    };
    e.OnFileProcessing = [this](TDFUnRar *, const TDFRarHeaderData &header, int) {
        // The same header callback also fires while extracting; it adds entries only while List
        // runs.
        if (!m_listing)
            return;
        addListedEntry(ExtractFilePath(header.FileName), ExtractFileName(header.FileName),
                       quint64(header.UnpSize), header.PackSize, header.Encrypted, header.FileTime,
                       header.CRC);
    };
    e.OnProgress = [this](TDFUnRar *sender, qint64 filesProcessed, qint64 fileCount, qint64,
                          qint64) { relayProgress(sender, QString(), fileCount, filesProcessed); };
    e.OnVolChange = [this](TDFUnRar *sender, const QString &volume, int) {
        // The text starts with the volume name and a colon. The %s in the message template is then
        // replaced by the same name.
        reportMessage(-1, MsgVolumeChange, MtInformation,
                      volume + QLatin1Char(':') +
                          messageText(MsgVolumeChange).replace(QLatin1String("%s"), volume),
                      sender);
    };
    e.OnOverride = [this](TDFUnRar *, const QString &fileName, bool &canOverride) {
        canOverride = askOverwrite(fileName);
    };
    e.OverrideEvent = OR_EVENT;
    e.StopProcessing = false;
    e.PromptForPass = true;
}

void TCakDfUnRar::List()
{
    TDFUnRar &e = *m_engine;
    e.FileName = archiveName();
    e.Mode = DFRAR_LIST;
    e.CanProgress = false;
    e.OverrideEvent = OR_EVENT;
    m_listing = true;
    e.Process();
    m_listing = false;
}

void TCakDfUnRar::ExtractEntries()
{
    TDFUnRar &e = *m_engine;
    e.FileName = archiveName();
    e.FileList.clear();
    const QString folder = AppendSlash(extractOptions().ExtractTo);
    if (selectedCount() > 0) {
        for (const ContentType &entry : entries()) {
            // Each selected entry is named by its full target path. For example, "/out/" + "docs/"
            // + "a.txt" gives "/out/docs/a.txt". When nothing is selected, FileList stays empty.
            if (entry.Selected)
                e.FileList << folder + entry.Path + entry.FileName;
        }
    }
    // Stored folders are always recreated: the module writes every name with its folder.
    e.Directory = RemoveTrailingSlash(folder);
    e.Mode = DFRAR_EXTRACT;
    e.CanProgress = false;
    // Any password is put into the engine before Process starts, so the engine does not have to
    // ask for it.
    preparePassword();
    e.Process();
}

void TCakDfUnRar::TestArchive()
{
    TDFUnRar &e = *m_engine;
    e.FileName = archiveName();
    e.CanProgress = false;
    // Testing sets the extract mode but runs Test instead of Process.
    e.Mode = DFRAR_EXTRACT;
    preparePassword();
    e.Test();
}

void TCakDfUnRar::preparePassword()
{
    // Nothing is done when the archive is not flagged as needing a password, or when the engine
    // already holds one. The user is asked only when no password is stored. For example, a stored
    // "abc" goes straight to the engine, while a cancelled prompt leaves the engine without a
    // password.
    if (!archiveNeedsPassword() || !m_engine->Password.isEmpty())
        return;
    if (password().isEmpty()) {
        QString entered = password();
        if (!askPassword(entered))
            return;
        setPassword(entered);
    }
    m_engine->Password = password();
}
