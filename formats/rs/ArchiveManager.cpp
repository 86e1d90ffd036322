/*
 * Drives archive operations on top of TArchiveFile and TBlockPipeline. OpenArchive normalizes the
 * name and then loads the file or creates it. AddFiles copies the old data area into a temporary
 * file beside the archive, appends newly compressed members, writes a directory covering old plus
 * new headers, then commits by rename and reopens. extractOne streams one member's blocks back
 * through expanders into a file. Per-worker compressors and expanders are grown on demand and kept
 * across calls, and progress, status and log lines leave through the optional callbacks.
 */
#include "formats/rs/ArchiveManager.h"

#include "engine/Utilities.h"
#include "formats/rs/RsErrors.h"
#include "platform/EventPump.h"
#include "platform/Prompts.h"
#include "platform/files/SafeReplace.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Bytes moved per raw read when carrying the old data area into the new archive.
constexpr qint64 CopyChunk = 256 * 1024;
// DOS-style attribute bits as kept in TCentralFileHeader::Attributes.
constexpr quint32 AttributeReadOnly = 0x01;
constexpr quint32 AttributeArchive = 0x20;

Prompts::Button ask(const QString &caption, const QString &text, Prompts::Icon icon,
                    const QList<Prompts::Button> &buttons)
{
    return Prompts::current().messageBox(caption, text, icon, buttons);
}

quint32 dosTimeOf(const QString &file)
{
    quint16 date = 0, time = 0;
    // Packs the DOS date into the high 16 bits and the time into the low 16. The result is 0 when
    // the conversion fails.
    if (!DateTimeToDosDate(FileTimeOf(file), date, time))
        return 0;
    return quint32(date) << 16 | time;
}

// Removes the file unless released: the new archive of a failed add.
class FileRemover
{
public:
    explicit FileRemover(QString file) : m_file(std::move(file)) {}
    ~FileRemover()
    {
        // After release() the name is empty and nothing is removed. The result of remove is not
        // checked.
        if (!m_file.isEmpty())
            QFile::remove(m_file);
    }
    void release() { m_file.clear(); }

private:
    QString m_file;
};

} // namespace

TArchiveManager::TArchiveManager() : m_compressor(std::make_unique<TCompressor>()) {}

// The pipeline goes first: its threads are joined before the buffers they used are freed.
TArchiveManager::~TArchiveManager()
{
    m_pipeline.reset();
}

int TArchiveManager::Workers() const
{
    // A count of 0 or below falls back to the pipeline default.
    return m_workers > 0 ? m_workers : TBlockPipeline::DefaultWorkers();
}

void TArchiveManager::SetSorter(TCompressor::Sorter sorter)
{
    m_sorter = sorter;
    m_compressor->SetSorter(sorter);
    for (const auto &c : m_moreCompressors)
        c->SetSorter(sorter);
}

void TArchiveManager::SetBlockSize(int size)
{
    // Clamped to 1..409600, so 0 becomes 1 and 500000 becomes 409600.
    m_blockSize = std::clamp(size, 1, int(TBlockMan::BlockSize));
}

TBlockPipeline &TArchiveManager::pipeline()
{
    const int workers = Workers();
    // The pipeline is rebuilt only when the wanted worker count differs from the current one, for
    // example after SetWorkers. The old pipeline is reset first, so its threads are joined before
    // the new ones start.
    if (!m_pipeline || m_pipeline->Workers() != workers) {
        m_pipeline.reset();
        m_pipeline = std::make_unique<TBlockPipeline>(workers);
    }
    return *m_pipeline;
}

// Each worker's compressor or expander, with its buffers, is made here before the workers
// start, and kept for the next member.
void TArchiveManager::prepareCompressors(int workers)
{
    // Worker 0 uses m_compressor, so workers - 1 extras are needed. The vector never shrinks, so
    // after a larger count the spares stay; new ones take the current m_sorter.
    while (int(m_moreCompressors.size()) < workers - 1)
        m_moreCompressors.push_back(std::make_unique<TCompressor>(m_sorter));
}

void TArchiveManager::prepareExpanders(int workers)
{
    while (int(m_moreExpanders.size()) < workers - 1)
        m_moreExpanders.push_back(std::make_unique<TExpander>());
}

TCompressor &TArchiveManager::compressor(int worker)
{
    // The worker index must be below the count last passed to prepareCompressors; there is no
    // bounds check.
    return worker == 0 ? *m_compressor : *m_moreCompressors[size_t(worker - 1)];
}

TExpander &TArchiveManager::expander(int worker)
{
    return worker == 0 ? Expander : *m_moreExpanders[size_t(worker - 1)];
}

void TArchiveManager::DoProgress(int percent)
{
    if (OnProgress)
        OnProgress(this, percent);
}

void TArchiveManager::DoStatus(const QString &text)
{
    // Empty status text is dropped instead of logged.
    if (!text.isEmpty())
        AddLog(text);
}

void TArchiveManager::AddLog(const QString &text)
{
    if (OnAddLog)
        OnAddLog(this, QStringLiteral("ArchiveMan: ") + text);
}

void TArchiveManager::centralDirChanged()
{
    if (OnCentralDirChange)
        OnCentralDirChange(this);
}

void TArchiveManager::OpenArchive(const QString &fileName, bool askFirst)
{
    QString full = QFileInfo(fileName).absoluteFilePath();
    // A file part without a dot gets one, and any name ending in a dot then gets "rs". So "data"
    // and "data." both become "data.rs", while "data.bin" stays as it is.
    if (!QFileInfo(full).fileName().contains(QLatin1Char('.')))
        full += QLatin1Char('.');
    if (full.endsWith(QLatin1Char('.')))
        full += QStringLiteral("rs");

    // The previous archive is dropped first, so if opening throws below, no archive is open and
    // ArchiveFullName is empty.
    ArchiveFile.reset();
    ArchiveFullName.clear();
    if (QFileInfo(full).isFile()) {
        ArchiveFile = std::make_unique<TArchiveFile>(full, true);
    } else {
        if (askFirst &&
            ask(QStringLiteral("Create new archive?"),
                QStringLiteral("The archive file ") + full +
                    QStringLiteral(" does not exist. Do you want to create a new file?"),
                Prompts::Icon::Question,
                {Prompts::Button::Yes, Prompts::Button::No, Prompts::Button::Cancel}) !=
                Prompts::Button::Yes)
            throw EUserCancel(QStringLiteral("Create new archive cancelled"));
        ArchiveFile = std::make_unique<TArchiveFile>(full, false);
        // Pushes the empty archive written by the constructor out to the file.
        ArchiveFile->Flush();
    }
    ArchiveFullName = full;
    // ArchiveFolder always ends with a slash.
    ArchiveFolder = QFileInfo(full).absolutePath() + QLatin1Char('/');
    ArchiveShortName = QFileInfo(full).fileName();
    centralDirChanged();
    AddLog(QStringLiteral("Archive Opened - ") + full);
    AddLog(QStringLiteral("CentralDir Loaded"));
}

void TArchiveManager::CloseArchive()
{
    ArchiveFile.reset();
    AddLog(QStringLiteral("Archive Closed - ") + ArchiveFullName);
}

int TArchiveManager::AddFiles(const QStringList &names, const QString &folder)
{
    // An empty list returns 0 even when no archive is open.
    if (names.isEmpty())
        return 0;
    if (!ArchiveFile)
        throw EArchiver(QStringLiteral("No archive is open"));

    // The new archive is made beside the real file (through a link), so that the final rename
    // cannot cross file systems and either leaves the old archive whole or puts the complete new
    // one in place. A later run removes the temporary of a killed one.
    const std::string realArchive =
        SafeReplace::realTarget(QFile::encodeName(ArchiveFullName).toStdString());
    QString tempName;
    {
        std::string temporary;
        // Only the temporary's name is kept: the descriptor is closed at once, and TArchiveFile
        // reopens the file by name below. A failure is reported against the archive's directory.
        const int fd = SafeReplace::createTemporary(realArchive, temporary);
        if (fd < 0)
            throw EInOutError(QString::fromStdString(
                SafeReplace::errorText(errno, realArchive.substr(0, realArchive.rfind('/')))));
        ::close(fd);
        tempName = QFile::decodeName(temporary.c_str());
    }
    // From here on, any exception removes the temporary. release() is called only after a
    // successful commit.
    FileRemover removeTemp(tempName);

    TCentralDir &oldDir = ArchiveFile->CentralDir();
    std::vector<std::unique_ptr<TCentralFileHeader>> added;
    {
        TArchiveFile target(tempName, false);
        // The old data area keeps its place, so the old members' offsets stay valid.
        const qint64 dataEnd = std::max<qint64>(TArchiveFile::DataStart, oldDir.CentralDirOffset());
        ArchiveFile->BufferingOff();
        ArchiveFile->SmartSeek(TArchiveFile::DataStart, 0);
        target.BufferingOff();
        target.SmartSeek(TArchiveFile::DataStart, 0);
        std::vector<char> chunk(CopyChunk);
        // Copies in CopyChunk pieces with buffering off on both files. For example, 600 KiB of old
        // data takes reads of 256, 256 and 88 KiB.
        for (qint64 left = dataEnd - TArchiveFile::DataStart; left > 0;) {
            const qint64 got = ArchiveFile->RawRead(chunk.data(), std::min(left, CopyChunk));
            // A source that ends before dataEnd is an error, not a shorter copy.
            if (got <= 0)
                throw EInOutError(QStringLiteral("Cannot read archive: ") + ArchiveFullName);
            target.RawWrite(chunk.data(), got);
            left -= got;
        }
        ArchiveFile->BufferingOn();
        target.BufferingOn();

        // Duplicate names are checked against the old directory and against members added earlier
        // in this call, the latter case-insensitively.
        const auto hasName = [&](const QString &name) {
            if (oldDir.HasName(name))
                return true;
            for (const auto &header : added)
                if (header->FileName.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };

        for (const QString &name : names) {
            DoStatus(QStringLiteral("Adding file - ") + name);
            // Relative names are joined to folder; absolute names, or any name when folder is
            // empty, are used as given.
            const QString path = folder.isEmpty() || QFileInfo(name).isAbsolute()
                                     ? name
                                     : QDir(folder).filePath(name);
            const QFileInfo info(path);
            if (info.isDir()) {
                ask(QStringLiteral("Error"),
                    QStringLiteral("Could not add: '") + name +
                        QStringLiteral("'. Adding of folders is not supported."),
                    Prompts::Icon::Error, {Prompts::Button::Ok});
                continue;
            }
            // Only a Yes adds a duplicate name; No skips just this file and goes on with the rest.
            if (hasName(info.fileName()) &&
                ask(QStringLiteral("Confirmation"),
                    QStringLiteral("A file of name '") + info.fileName() +
                        QStringLiteral("' already exists in the archive. Do you still want to "
                                       "add the file?"),
                    Prompts::Icon::Question,
                    {Prompts::Button::Yes, Prompts::Button::No}) != Prompts::Button::Yes)
                continue;

            QFile file(path);
            if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
                ask(QStringLiteral(" Error"),
                    QStringLiteral("Cannot open file: '") + name + QStringLiteral("'.") +
                        QLatin1Char('\r') + QStringLiteral("It will not be added."),
                    Prompts::Icon::Error, {Prompts::Button::Ok});
                continue;
            }
            // Sizes must fit the 32-bit size fields: 0xFFFFFFFF bytes is accepted, and anything
            // larger is refused.
            if (file.size() > qint64(0xFFFFFFFFu)) {
                ask(QStringLiteral(" Error"),
                    QStringLiteral("Cannot add '") + name +
                        QStringLiteral("': the archive holds files below 4 GiB only."),
                    Prompts::Icon::Error, {Prompts::Button::Ok});
                continue;
            }
            auto header = std::make_unique<TCentralFileHeader>();
            // The name as passed in names, not the joined path, goes into the header.
            header->SetStoredName(name);
            header->FileTime = dosTimeOf(path);
            // Every added member carries the archive bit, plus read-only when the source is not
            // writable, giving 0x21.
            header->Attributes = AttributeArchive | (info.isWritable() ? 0u : AttributeReadOnly);
            compressFile(file, *header, target);
            added.push_back(std::move(header));
        }

        // Old headers come first, then new ones in adding order, matching the order of their data
        // in the file.
        std::vector<const TCentralFileHeader *> all;
        for (int i = 0; i < oldDir.Count(); ++i)
            all.push_back(&oldDir[i]);
        for (const auto &header : added)
            all.push_back(header.get());
        // If the data already reaches within 64 bytes of 0x7FFFFFFF, the call fails, FileRemover
        // deletes the temporary, and the old archive is left as it was.
        if (target.Position() + 64 > qint64(0x7FFFFFFF))
            throw EArchiver(QStringLiteral("The archive would grow beyond 2 GiB; nothing was "
                                           "added."));
        // The current block size is written with the directory.
        TCentralDir::SaveHeaders(target, all, quint32(m_blockSize));
        target.Close();
    }

    // Commit: the old archive is replaced only by a complete new file, with its mode and owner.
    CloseArchive();
    // errno is saved before OpenArchive can change it. On failure the old archive is reopened, so
    // one is still open when the exception leaves.
    if (!SafeReplace::commit(QFile::encodeName(tempName).toStdString(), realArchive)) {
        const int error = errno;
        OpenArchive(ArchiveFullName, false);
        throw EInOutError(QString::fromStdString(SafeReplace::errorText(error, realArchive)));
    }
    removeTemp.release();
    OpenArchive(ArchiveFullName, false);
    centralDirChanged();
    // Skipped files, such as folders, refusals and unreadable or oversized files, are not counted.
    return int(added.size());
}

void TArchiveManager::compressFile(QFile &file, TCentralFileHeader &header, TArchiveFile &target)
{
    const qint64 size = file.size();
    LastFileSize = size;
    // Ceiling division: 1,000,000 bytes in 409,600-byte blocks gives 3 blocks, and an empty file
    // gives 0.
    const qint64 blocks = (size + m_blockSize - 1) / m_blockSize;
    AddLog(QStringLiteral("File size = %1 bytes  (Num blocks=%2)").arg(size).arg(blocks));
    // The member's data starts at the current end of the new archive, stored as 32 bits.
    header.DataOffset = quint32(target.Position());
    // Blocks are read and written here, in order; the workers pack them in between.
    TBlockPipeline &workers = pipeline();
    prepareCompressors(workers.Workers());
    workers.Run(
        [&](TBlockJob &job) {
            job.Bytes.resize(size_t(m_blockSize));
            const qint64 got = file.read(reinterpret_cast<char *>(job.Bytes.data()), m_blockSize);
            if (got < 0)
                throw EInOutError(QStringLiteral("Cannot read file: ") + file.fileName());
            job.Bytes.resize(size_t(got));
            return got > 0;
        },
        [this](TBlockJob &job, int worker) { compressor(worker).PackBlock(job); },
        [&](TBlockJob &job) {
            job.Header.Write(target);
            target.WriteBlock(job.Bits.data(), int(job.Bits.size()));
            ++header.NumBlocks;
            header.PackedSize += job.Header.PackedSize;
            header.UnpackedSize += quint32(job.Bytes.size());
            AddLog(QStringLiteral("Block %1 OK, (Raw size=%2 Compressed= %3)")
                       .arg(header.NumBlocks - 1)
                       .arg(job.Bytes.size())
                       .arg(job.Header.PackedSize));
            // Events are pumped after each block is written.
            EventPump::pump();
        });
}

void TArchiveManager::ExtractFiles(const std::vector<const TCentralFileHeader *> &headers,
                                   int &count, qint64 &bytes)
{
    // count and bytes are raised only after a member fully succeeds.
    count = 0;
    bytes = 0;
    for (const TCentralFileHeader *header : headers) {
        // Only EFileNotExtracted is caught and logged per member. EUserCancel, EInOutError and the
        // like end the whole run.
        try {
            extractOne(*header);
            ++count;
            bytes += header->UnpackedSize;
        } catch (const EFileNotExtracted &e) {
            AddLog(e.message());
        }
    }
}

void TArchiveManager::extractOne(const TCentralFileHeader &header)
{
    if (!ArchiveFile)
        throw EArchiver(QStringLiteral("No archive is open"));
    DoProgress(0);
    // Only the last component of a stored name is used: names with "..", folders or an
    // absolute form land inside the target folder.
    QString relative = header.FileName;
    // With stored folders, backslashes in FolderPath become slashes before it is prefixed: "a\b\"
    // with "x.txt" gives "a/b/x.txt".
    if (UseStoredFolders)
        relative =
            QString(header.FolderPath).replace(QLatin1Char('\\'), QLatin1Char('/')) + relative;
    std::optional<QString> target = SafeTargetPath(ExtractFolder, relative);
    // If the folder form is refused, the bare file name is tried instead.
    if (!target && UseStoredFolders)
        target = SafeTargetPath(ExtractFolder, header.FileName);
    // The bare names "." and ".." are refused even when a target path was produced.
    if (!target || header.FileName == QLatin1String(".") || header.FileName == QLatin1String(".."))
        throw EFileNotExtracted(QStringLiteral("Unusable file name '") + header.StoredName() +
                                QStringLiteral("'. File not extracted."));
    const QString destination = *target;
    if (UseStoredFolders)
        ForceFolder(QFileInfo(destination).absolutePath());

    // Yes makes the existing file owner-writable so it can be truncated; No skips only this
    // member; Cancel ends the whole extraction.
    if (QFileInfo::exists(destination)) {
        const Prompts::Button answer =
            ask(QStringLiteral("Warning"),
                QStringLiteral("The file ") + destination +
                    QStringLiteral(" exists. Do you want to overwrite the file?"),
                Prompts::Icon::Warning,
                {Prompts::Button::Yes, Prompts::Button::No, Prompts::Button::Cancel});
        if (answer == Prompts::Button::Yes) {
            if (!QFile::setPermissions(destination,
                                       QFile::permissions(destination) | QFile::WriteOwner))
                throw EInOutError(QStringLiteral("Cannot clear dest file attributes"));
        } else if (answer == Prompts::Button::No) {
            throw EFileNotExtracted(QStringLiteral("Destination file exists. File not extracted."));
        } else {
            throw EUserCancel(QStringLiteral("Extract operation cancelled"));
        }
    }

    DoStatus(QStringLiteral("Extracting ") + destination);
    AddLog(QStringLiteral("Total number of blocks - %1").arg(header.NumBlocks));
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create file: ") + destination);

    // Time and attributes are set whatever happens once the file exists.
    struct Finish
    {
        QFile &out;
        const TCentralFileHeader &header;
        ~Finish()
        {
            out.close();
            const TDateTime time =
                DosDateToDateTime(quint16(header.FileTime >> 16), quint16(header.FileTime));
            if (time != 0)
                SetFileTime(out.fileName(), time);
            if (header.Attributes & AttributeReadOnly)
                QFile::setPermissions(out.fileName(), QFile::permissions(out.fileName()) &
                                                          ~(QFile::WriteOwner | QFile::WriteUser |
                                                            QFile::WriteGroup | QFile::WriteOther));
        }
    } finish{out, header};

    // Blocks are read one after another from DataOffset. The producer runs on the calling thread,
    // so ArchiveFile is read only from here.
    ArchiveFile->SmartSeek(header.DataOffset, 0);
    quint32 read = 0;
    quint32 k = 0;
    TBlockPipeline &workers = pipeline();
    prepareExpanders(workers.Workers());
    workers.Run(
        [&](TBlockJob &job) {
            // NumBlocks bounds the reading; a member with 0 blocks yields an empty file.
            if (read == header.NumBlocks)
                return false;
            TExpander::ReadBlock(*ArchiveFile, job);
            ++read;
            return true;
        },
        [this](TBlockJob &job, int worker) { expander(worker).UnpackBlock(job); },
        [&](TBlockJob &job) {
            try {
                TExpander::WriteBlock(out, job);
            } catch (const EInOutError &) {
                // A file that could not be written whole (a full disk) is not left behind.
                out.close();
                QFile::remove(destination);
                throw;
            }
            // A CRC mismatch is reported, but the block's bytes are already written and extraction
            // goes on.
            if (!job.CRCOk)
                ask(Prompts::mainCaption(), QStringLiteral("CRC does not match!"),
                    Prompts::Icon::Error, {Prompts::Button::Ok});
            AddLog(job.CRCOk ? QStringLiteral("Block %1 Expand and CRC32 Check OK.").arg(k)
                             : QStringLiteral("Block %1 Expand Error.").arg(k));
            ++k;
            // k counts consumed blocks: with 3 blocks the steps are 33, 66 and 100. Here NumBlocks
            // is at least 1, since consume runs only after a block was read.
            DoProgress(int(qint64(k) * 100 / header.NumBlocks));
            EventPump::pump();
        });
}
