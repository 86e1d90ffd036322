/*
 * Runs ZIP and TAR operations through an in-process engine chosen by the archive's format. Each
 * operation asks engine() for a fresh engine and does nothing when none matches. PrepareEngine
 * clears the stop flag and starts the operation. GetComment and SetComment call it themselves,
 * while Process hands the work to the base class and then releases the engine.
 */
#include "adapters/zip_rar/CakAbbrevia.h"

#include "engine/Utilities.h"

#include <QDir>
#include <QFileInfo>

using namespace InProcess;

TCakAbbrevia::TCakAbbrevia(TCakDir2 *owner) : InProcessArchiver(owner)
{
    m_reportProcessed = true;
}

bool TCakAbbrevia::CanDo(OperationType op)
{
    // Only operations whose value is at most _OpDelete are offered, and only when the engine is
    // available.
    return op <= _OpDelete && IsAvailable();
}

bool TCakAbbrevia::CanEncrypt(const QString &archive)
{
    // Encryption is offered by format alone, so only archives whose name resolves to ZIP qualify.
    return formatOf(archive) == Format::Zip;
}

void TCakAbbrevia::PrepareEngine()
{
    SetStop(false);
    startOperation();
}

void TCakAbbrevia::Process(OperationType op)
{
    InProcessArchiver::Process(op);
    ReleaseEngine();
}

std::unique_ptr<Engine> TCakAbbrevia::engine() const
{
    return engineFor(formatOf(archiveName()));
}

void TCakAbbrevia::GetComment(QString &comment)
{
    // These run outside Process, so they prepare the engine themselves. The listing is done only
    // for its comment, and the items are discarded.
    PrepareEngine();
    QList<Item> items;
    comment.clear();
    if (const auto kit = engine())
        kit->list(items, comment, *this);
}

void TCakAbbrevia::SetComment(const QString &comment)
{
    PrepareEngine();
    if (const auto kit = engine())
        kit->setComment(comment, *this);
}

void TCakAbbrevia::List()
{
    if (const auto kit = engine())
        listItems(*kit, false);
}

void TCakAbbrevia::ExtractEntries()
{
    const ExtractOptionsType &options = extractOptions();
    // Asks only when the archive needs a password, none is set and asking is allowed; the answer,
    // even an empty one, replaces the password.
    if (archiveNeedsPassword() && password().isEmpty() && canAskPassword()) {
        QString answer;
        askPassword(answer, QString(), this);
        setPassword(answer);
    }
    ExtractSettings settings;
    settings.password = password();
    // A short folder ("/a") is taken as it is; a longer one ends in exactly one "/".
    settings.baseDirectory = RemoveTrailingSlash(options.ExtractTo);
    if (settings.baseDirectory.size() >= 4)
        settings.baseDirectory = AppendSlash(settings.baseDirectory);
    settings.restorePath = options.UseFolderNames;

    QStringList names;
    if (options.ExtractAll) {
        // Extracting everything passes the mask "*.*" instead of entry names.
        names << QStringLiteral("*.*");
    } else {
        for (const ContentType &entry : entries()) {
            if (!entry.Selected)
                continue;
            if (!entry.Path.isEmpty()) {
                // An entry folder is created beforehand only when SafeTargetPath yields a target
                // and it does not exist yet.
                if (const auto folder = SafeTargetPath(settings.baseDirectory, entry.Path);
                    folder && !QFileInfo::exists(*folder))
                    QDir().mkpath(*folder);
            }
            names << entry.Path + entry.FileName;
        }
    }
    // Cleared so that an overwrite answer given earlier does not carry into this extraction.
    resetOverwriteAnswer();
    if (const auto kit = engine())
        kit->extract(names, settings, *this);
}

void TCakAbbrevia::TestArchive()
{
    if (const auto kit = engine())
        kit->test({QStringLiteral("*.*")}, password(), *this);
}

void TCakAbbrevia::AddFiles()
{
    const AddOptionsType &options = addOptions();
    const std::unique_ptr<Engine> kit = engine();
    // When refuseEncryption answers true, nothing is added.
    if (!kit || refuseEncryption(*kit))
        return;
    AddSettings settings;
    if (options.Encrypt)
        settings.password = options.Password;
    // Each line's files are stored from the line's own folder.
    const QList<AddItem> items = filesToAdd([&](const QString &file, const QString &folder) {
        // With folder names, the stored name is the part of the file after its line's folder, with
        // RemoveDrive applied; for example, "/data/x/a.txt" under "/data/" gives "x/a.txt".
        // Without them, only the file name is stored.
        return options.StoreFolderNames ? RemoveDrive(file.mid(folder.size()))
                                        : ExtractFileName(file);
    });
    // An empty file list skips the engine call altogether.
    if (!items.isEmpty())
        kit->add(items, settings, *this);
}

void TCakAbbrevia::DeleteEntries()
{
    if (const auto kit = engine())
        kit->remove(selectedNames(), *this);
}
