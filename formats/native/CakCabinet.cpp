/*
 * Connects cabinet archives to the archiver interface by driving a reader and a writer that share
 * one file handler, all made in PrepareEngine and torn down in ReleaseEngine. Listing, extraction
 * and test each run the reader's copy pass. The reader calls back into copyFile, closeCopiedFile
 * and nextCabinet, and m_mode decides whether copyFile records an entry or lets the file be
 * written. Extraction and test first write into a fresh temporary folder; extraction then moves
 * the wanted files to the target, and both delete that folder. Adding builds a new cabinet from
 * the given files, and the writer reports each placed file through filePlaced.
 */
#include "formats/native/CakCabinet.h"

#include "platform/files/SafeReplace.h"

#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Shared text for a file handled without error: "a.txt" gives "Processing a.txt Correctly".
QString processedText(const QString &name)
{
    return QStringLiteral("Processing %1 Correctly").arg(name);
}

// Stored names separate folders with "\"; entries and paths here use "/".
QString storedToPath(const QString &stored)
{
    return SlashToBackslash(stored);
}

} // namespace

TCakCabinet::~TCakCabinet() = default;

bool TCakCabinet::CanDo(OperationType op)
{
    // Accepts every operation code that does not come after _OpDelete in the enumeration's order.
    return op <= _OpDelete && IsAvailable();
}

bool TCakCabinet::IsAvailable()
{
    return true;
}

void TCakCabinet::PrepareEngine()
{
    // Each part is made only when missing, so a second call keeps the existing reader, writer and
    // callbacks.
    if (!m_fileHandler)
        m_fileHandler = std::make_unique<TStreamCabinetFileHandler>();
    if (!m_writer) {
        m_writer = std::make_unique<TCabinetWriter>();
        // Reader and writer only borrow the handler; ReleaseEngine resets them before the handler,
        // so they never outlive it.
        m_writer->FileHandler = m_fileHandler.get();
        m_writer->OnFilePlacedEvent = [this](void *, Cabinet::CCAB &, const QString &name,
                                             long long length, bool,
                                             bool &abort) { filePlaced(name, length, abort); };
    }
    if (!m_reader) {
        m_reader = std::make_unique<TCabinetReader>();
        m_reader->FileHandler = m_fileHandler.get();
        // The reader's callbacks turn the stored DOS date and time into a TDateTime before calling
        // the member handlers, and drop the arguments these handlers do not use.
        m_reader->OnCopyFile = [this](void *, const QString &name, quint32 size, quint16 date,
                                      quint16 time, quint16, TFileCopyAction &action,
                                      Cabinet::FileHandle &handle) {
            copyFile(name, size, DosDateToDateTime(date, time), action, handle);
        };
        m_reader->OnCloseCopiedFile = [this](void *, const QString &name,
                                             Cabinet::FileHandle handle, quint16 date, quint16 time,
                                             quint16, int, bool, bool &abort) {
            closeCopiedFile(name, handle, DosDateToDateTime(date, time), abort);
        };
        m_reader->OnNextCabinet = [this](void *, const QString &name, const QString &disk,
                                         QString &path, Cabinet::FDIERROR why, bool &abort) {
            nextCabinet(name, disk, path, why, abort);
        };
    }
    m_mode = Mode::Listing;
    // Clearing the stop request here keeps a stop from the previous run from aborting the next one
    // at its first file.
    SetStop(false);
}

void TCakCabinet::ReleaseEngine()
{
    // The reader and writer go first: they hold the layer contexts; the handler closes the
    // files still open.
    m_writer.reset();
    m_reader.reset();
    m_fileHandler.reset();
}

// --- Listing --------------------------------------------------------------------------------

void TCakCabinet::List()
{
    m_mode = Mode::Listing;
    // The old listing goes first because copyFile appends one entry for each file the reader
    // reports.
    clearListing();
    // In listing mode copyFile records each file and hands back no handle, so this pass only fills
    // the listing.
    m_reader->Copy(archiveName(), TempRoot(), 2);
}

// --- Extraction and test --------------------------------------------------------------------

void TCakCabinet::makeEntryFolders(const QString &tempFolder, bool all)
{
    for (const ContentType &entry : entries()) {
        // Entries without a folder need nothing; a folder that would resolve outside tempFolder is
        // skipped here, and copyFile refuses its files later.
        if ((all || isWanted(entry)) && !entry.Path.isEmpty())
            if (const std::optional<QString> folder = SafeTargetPath(tempFolder, entry.Path))
                ForceFolder(*folder);
    }
}

void TCakCabinet::ExtractEntries()
{
    m_mode = Mode::Extracting;
    const ContentArray &shown = entries();
    // With ExtractAll off and nothing selected there is nothing to do, and no temporary folder is
    // made.
    if (!extractOptions().ExtractAll &&
        std::none_of(shown.cbegin(), shown.cend(),
                     [](const ContentType &entry) { return entry.Selected; }))
        return;

    m_tempFolder = newTempFolder();
    setCurrentFileSize(0);
    try {
        makeEntryFolders(m_tempFolder, false);
        m_reader->Copy(archiveName(), m_tempFolder, 0);
        // Releasing the engine here closes the layer's files before they are moved. After this,
        // List and the other operations need PrepareEngine again, because the reader is gone.
        ReleaseEngine();
    } catch (...) {
        // A failed copy leaves nothing of itself behind.
        ReleaseEngine();
        QDir(m_tempFolder).removeRecursively();
        throw;
    }

    const ExtractOptionsType &options = extractOptions();
    for (const ContentType &entry : shown) {
        if (!isWanted(entry))
            continue;
        const std::optional<QString> extracted =
            SafeTargetPath(m_tempFolder, entry.Path + entry.FileName);
        if (!extracted || !QFileInfo(*extracted).isFile())
            continue;
        const QString relative =
            options.UseFolderNames ? entry.Path + entry.FileName : entry.FileName;
        const std::optional<QString> target = SafeTargetPath(options.ExtractTo, relative);
        if (!target)
            continue;
        if (options.UseFolderNames && !entry.Path.isEmpty())
            ForceFolder(ExtractFilePath(*target));
        // An existing file is kept (the move refuses it). Across file systems the move is a
        // checked copy: a full disk ends with a message and no partial file.
        if (QFileInfo::exists(*target))
            continue;
        if (!SafeReplace::moveFile(QFile::encodeName(*extracted).toStdString(),
                                   QFile::encodeName(*target).toStdString())) {
            // errno is saved at once, before the reporting calls can change it.
            const int error = errno;
            reportMessage(MsgCannotWrite, error, MtError,
                          QString::fromStdString(SafeReplace::errorText(
                              error, QFile::encodeName(*target).toStdString())));
            // A full disk ends the loop, since the remaining moves would fail the same way; any
            // other error skips only that file.
            if (error == ENOSPC)
                break;
        }
    }
    // The staging folder is ours alone: whatever is left in it goes, and nothing outside it.
    QDir(m_tempFolder).removeRecursively();
}

void TCakCabinet::TestArchive()
{
    // A test covers every entry, so all are selected before copyFile filters by isWanted.
    selectAll();
    m_mode = Mode::Extracting;
    m_tempFolder = newTempFolder();
    ForceFolder(m_tempFolder);
    setCurrentFileSize(0);
    try {
        // all is true, so the folder of every entry exists, not only the folders of selected
        // entries.
        makeEntryFolders(m_tempFolder, true);
        m_reader->Copy(archiveName(), m_tempFolder, 0);
        ReleaseEngine();
    } catch (...) {
        ReleaseEngine();
        QDir(m_tempFolder).removeRecursively();
        throw;
    }
    // An entry passes when its file exists in the temporary folder after the copy; this code does
    // not compare its contents.
    if (hasMessageReceiver()) {
        for (const ContentType &entry : entries()) {
            const QString name = entry.Path + entry.FileName;
            const std::optional<QString> extracted = SafeTargetPath(m_tempFolder, name);
            if (extracted && QFileInfo(*extracted).isFile())
                reportMessage(0, MsgProcessedOk, MtInformation, processedText(name));
            else
                reportMessage(0, MsgProcessedError, MtError,
                              QStringLiteral("Processing %1 with Error").arg(name));
        }
    }
    // Removed after every copy that returns; the catch above removes it when the copy throws.
    QDir(m_tempFolder).removeRecursively();
}

void TCakCabinet::copyFile(const QString &fileName, quint32 size, TDateTime time,
                           TFileCopyAction &action, Cabinet::FileHandle &handle)
{
    const QString stored = storedToPath(fileName);
    if (m_mode == Mode::Listing) {
        // The time the cabinet stores for the file (0 when it stores none).
        addListedEntry(ExtractFilePath(stored), ExtractFileName(stored), size, size, false, time,
                       QStringLiteral("FFFFFF"));
        action = fcaExtract; // with no handle: the file is skipped, nothing is written
        handle = 0;
        return;
    }
    action = fcaSkip;
    const int index = indexOfEntry(stored);
    // A file that is not in the listing, or is not wanted, keeps fcaSkip, so the reader leaves it
    // out.
    if (index < 0 || !isWanted(entries().at(index)))
        return;
    if (!SafeTargetPath(m_tempFolder, stored)) {
        reportMessage(0, MsgCannotCreate, MtError,
                      QStringLiteral("Cannot Create %1: it would be written outside the target "
                                     "folder")
                          .arg(stored));
        return;
    }
    // The running size grows by each accepted file before it is written, and feeds the progress
    // report.
    setCurrentFileSize(currentFileSize() + size);
    relayProgress(nullptr, stored, size, size);
    // Only this path asks the reader to extract; every earlier return leaves the file skipped.
    action = fcaDefaultExtract;
}

void TCakCabinet::closeCopiedFile(const QString &fileName, Cabinet::FileHandle handle,
                                  TDateTime time, bool &abort)
{
    // Closed at once rather than when the engine is released: a large cabinet would otherwise
    // hold one descriptor per file.
    int error = 0;
    m_fileHandler->Close(handle, error);
    const QString stored = storedToPath(fileName);
    // The file keeps the time the cabinet stores for it.
    if (time != 0) {
        // The path is checked again as copyFile checked it. A file that cannot be opened keeps the
        // time it was written at.
        if (const std::optional<QString> written = SafeTargetPath(m_tempFolder, stored)) {
            QFile file(*written);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(DateTimeToQt(time), QFileDevice::FileModificationTime);
        }
    }
    relayProgress(m_reader.get(), stored, 0, 0);
    reportMessage(0, MsgProcessedOk, MtInformation, processedText(stored));
    // Passing Stop() back as abort lets a stop request end the reader after the current file.
    abort = Stop();
}

void TCakCabinet::nextCabinet(const QString &name, const QString &disk, QString &cabinetPath,
                              Cabinet::FDIERROR why, bool &abort)
{
    // The set's next member beside the current one is taken without asking.
    if (why == Cabinet::FDIERROR_NONE && QFileInfo(AppendSlash(cabinetPath) + name).isFile())
        return;
    // Reached when the reader reports an error or the next member is not in cabinetPath; the user
    // is asked where it is.
    const std::optional<QString> picked =
        Prompts::current().openFile(QStringLiteral("Please locate %1 (%2)").arg(name, disk),
                                    cabinetPath, QStringLiteral("Cabinet (*.cab)"));
    if (!picked) {
        // No answer, or a cancelled dialog, aborts the whole copy.
        abort = true;
        return;
    }
    // Only the folder of the chosen file goes back to the reader, in cabinetPath.
    cabinetPath = ExtractFilePath(QFileInfo(*picked).absoluteFilePath());
}

// --- Creation -----------------------------------------------------------------------------

void TCakCabinet::DeleteEntries() {}

void TCakCabinet::AddFiles()
{
    AddOptionsType &options = addOptions();
    // Only a cabinet that already lists entries needs confirmation, because the writer builds a
    // new cabinet rather than adding to the old one.
    if (!entries().isEmpty() &&
        Prompts::current().messageBox(Prompts::mainCaption(),
                                      QStringLiteral("Are you sure? Origional Cab content will be "
                                                     "removed!"),
                                      Prompts::Icon::Warning,
                                      {Prompts::Button::Yes, Prompts::Button::No}) !=
            Prompts::Button::Yes) {
        // Declined, or nobody to ask: nothing was added, which is no success.
        reportMessage(MsgOther, 0, MtError,
                      archiveName() + QStringLiteral(": nothing was added: adding to a cabinet "
                                                     "replaces its contents, and that was not "
                                                     "confirmed"));
        return;
    }

    QStringList files;
    for (const QString &spec : options.Files)
        files << ExpandFileList(spec, options.Recurse);
    // Exclusion matches whole expanded paths and ignores case.
    files.removeIf([&options](const QString &file) {
        return options.Exclude.contains(file, Qt::CaseInsensitive);
    });
    // options.Files is left holding the expanded and filtered list.
    options.Files = files;

    m_writer->Open(archiveName(), QStringLiteral("Disk"), 60, 0, 900000);
    bool substitutionReported = false;
    for (const QString &file : files) {
        // With DosNames the short form of the file name is stored.
        QString stored = ExtractFileName(options.DosNames ? ShortNameOf(file) : file);
        if (options.StoreFolderNames) {
            // Relative to the base folder when asked and the file lies below it, as the other
            // kinds store them; the full folder otherwise.
            const QString base = AppendSlash(options.BaseFolder);
            const QString folder = ExtractFilePath(file);
            // Example: with BaseFolder "C:/data", a file in C:/data/sub is stored under "sub",
            // while a file outside that folder keeps its whole folder without the drive.
            if (options.RelativePaths && !options.BaseFolder.isEmpty() && folder.startsWith(base))
                stored = folder.mid(base.size()) + stored;
            else
                stored = RemoveDrive(folder) + stored;
        }
        // Folders inside a cabinet are separated by "\".
        stored.replace(QLatin1Char('/'), QLatin1Char('\\'));

        const int level = options.CompressionLevel;
        Cabinet::TCOMP code;
        // Level 0 stores without compression. Levels 1 and 2 use MSZIP, and so does any negative
        // level. Levels 3 to 9 map to an LZX value of level + 12, so 3 gives 15 and 9 gives 21. A
        // level above 9 leaves the file out of the cabinet.
        if (level == 0)
            code = Cabinet::tcompTYPE_NONE;
        else if (level <= 2)
            code = Cabinet::tcompTYPE_MSZIP;
        else if (level <= 9)
            code = Cabinet::lzxCompression(level + 12);
        else
            continue;
        // The layer may write another compression than the one asked for; the first such
        // substitution is reported once for the whole run.
        if (!substitutionReported &&
            Cabinet::writtenCompression(code) != Cabinet::compressionType(code)) {
            substitutionReported = true;
            reportMessage(0, MsgOther, MtInformation,
                          QStringLiteral("LZX compression is not available: MSZIP used"));
        }
        m_writer->AddFile(file, stored, code, false);
    }
    try {
        m_writer->FlushCabinet(true);
    } catch (const ECabinetError &error) {
        // The layer keeps the system's error of a failed write: say it as the system does.
        if (error.ErrorType == ENOSPC)
            throw KestraError(QStringLiteral("No space left on device: ") + archiveName());
        // Only a full disk is turned into a plain message; every other cabinet error propagates
        // unchanged.
        throw;
    }
    m_writer->Close();
}

void TCakCabinet::filePlaced(const QString &fileName, long long length, bool &abort)
{
    const QString name = storedToPath(fileName);
    // Sizes add up over all placed files, giving the running total that progress shows.
    setCurrentFileSize(currentFileSize() + length);
    reportMessage(0, MsgProcessedOk, MtInformation, processedText(name));
    relayProgress(nullptr, name, length, length);
    // A stop request becomes abort, which ends the writer after the current file.
    abort = Stop();
}
