/*
 * Handles ZIP archives through the in-process engine: list, extract, test, add, delete and the
 * comment. PrepareEngine gets an engine for the archive the directory has open, clears any stop
 * and starts the operation. Process then dispatches through the base class only when an engine was
 * obtained. Each operation builds settings or masks from the user's options and passes the adapter
 * itself to the engine, which reports back through it.
 */
#include "adapters/zip_rar/CakZipForge.h"

#include "engine/Utilities.h"

#include <QFileInfo>

using namespace InProcess;

bool TCakZipForge::CanDo(OperationType op)
{
    // Accepts the operations from _OpList through _OpDelete, and only while the engine is
    // available.
    return op >= _OpList && op <= _OpDelete && IsAvailable();
}

bool TCakZipForge::CanEncrypt(const QString &)
{
    return true;
}

void TCakZipForge::PrepareEngine()
{
    // The engine works on the archive the directory has open now.
    if (!m_engine || m_engine->archive() != archiveName())
        m_engine = engineFor(Format::Zip);
    // Clearing the stop here keeps a stop from an earlier operation from ending this one.
    SetStop(false);
    startOperation();
}

void TCakZipForge::Process(OperationType op)
{
    PrepareEngine();
    if (m_engine)
        InProcessArchiver::Process(op);
}

int TCakZipForge::engineLevel(int compressionLevel)
{
    // For example, level 4 gives 1, 7 gives 6, and 10 gives 9; a negative level gives 0.
    if (compressionLevel <= 2)
        return 0; // none
    if (compressionLevel <= 5)
        return 1; // fastest
    if (compressionLevel <= 8)
        return 6; // normal
    return 9;     // maximum
}

void TCakZipForge::GetComment(QString &comment)
{
    PrepareEngine();
    QList<Item> items;
    comment.clear();
    // The comment comes from a full listing, whose items are thrown away.
    if (m_engine)
        m_engine->list(items, comment, *this);
}

void TCakZipForge::SetComment(const QString &comment)
{
    PrepareEngine();
    if (m_engine)
        m_engine->setComment(comment, *this);
}

void TCakZipForge::List()
{
    listItems(*m_engine, true);
}

void TCakZipForge::ExtractEntries()
{
    const ExtractOptionsType &options = extractOptions();
    ExtractSettings settings;
    settings.baseDirectory = AppendSlash(RemoveTrailingSlash(options.ExtractTo));
    // Without folder names each entry lands in the extract folder under its own name.
    settings.restorePath = options.UseFolderNames;
    settings.password = password();
    QStringList masks;
    for (const ContentType &entry : entries()) {
        if (isWanted(entry))
            masks << entry.Path + entry.FileName;
    }
    // The remembered overwrite answer is reset, so an answer from an earlier extract is not
    // reused.
    resetOverwriteAnswer();
    m_engine->extract(masks, settings, *this);
}

void TCakZipForge::TestArchive()
{
    m_engine->test({QStringLiteral("*.*")}, password(), *this);
}

void TCakZipForge::AddFiles()
{
    const AddOptionsType &options = addOptions();
    AddSettings settings;
    settings.level = engineLevel(options.CompressionLevel);
    // A password is passed only when Encrypt is set, even if it is empty.
    if (options.Encrypt)
        settings.password = options.Password;

    // Stored paths: none without folder names; else relative to the base folder (the archive's
    // own folder when none is given) or the full path without its leading "/".
    const QString base = AppendSlash(RemoveTrailingSlash(
        options.BaseFolder.isEmpty() ? ExtractFilePath(QFileInfo(archiveName()).absoluteFilePath())
                                     : options.BaseFolder));
    const auto excluded = [&](const QString &file) {
        for (const QString &mask : options.Exclude) {
            // A mask can match either the bare name or the full path, so "*.tmp" excludes
            // "/x/a.tmp" by its name.
            if (MatchesMask(ExtractFileName(file), mask) || MatchesMask(file, mask))
                return true;
        }
        return false;
    };
    const QList<AddItem> items = filesToAdd(
        [&](const QString &file, const QString &) {
            if (!options.StoreFolderNames)
                return ExtractFileName(file);
            const QString full = QFileInfo(file).absoluteFilePath();
            // Relative names are taken only under the base, compared case-sensitively. For
            // example, base "/home/u/" and file "/home/u/docs/a.txt" give "docs/a.txt". Files
            // outside the base keep their full path without the drive.
            return options.RelativePaths && full.startsWith(base) ? full.mid(base.size())
                                                                  : RemoveDrive(full);
        },
        excluded);
    // When every file is excluded or none was given, the engine is not called.
    if (!items.isEmpty())
        m_engine->add(items, settings, *this);
}

void TCakZipForge::DeleteEntries()
{
    m_engine->remove(selectedNames(), *this);
}
