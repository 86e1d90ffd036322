#include "formats/native/CakQuakePak.h"

#include "engine/Utilities.h"
#include "formats/native/ContainerCopy.h"

#include <QFileInfo>
#include <algorithm>

using ContainerCopy::readI32;
using ContainerCopy::readU32;

namespace {

// Where the fields of one directory entry sit, per layout.
struct EntryLayout
{
    int entrySize;
    int nameAt;
    int nameWidth;
    int offsetAt;
    int lengthAt;
    bool sumFolderSizes; // PACK/SPAK add folders with 0; the others keep a running total of Size
};

constexpr EntryLayout packLayout{64, 0, 56, 56, 60, false};
constexpr EntryLayout spakLayout{128, 0, 120, 120, 124, false};
constexpr EntryLayout wadTextureLayout{32, 16, 16, 0, 4, true}; // WAD2, WAD3: stored length
constexpr EntryLayout wadLevelLayout{16, 8, 8, 0, 4, true};     // IWAD, PWAD
constexpr EntryLayout pffLayout{32, 16, 16, 4, 8, true};

// The directory as the header describes it.
struct DirectoryPlan
{
    const EntryLayout *layout = nullptr;
    quint32 offset = 0;
    qint64 count = 0;
    qint64 extentStride = 0; // bytes from one entry to the next
};

// Reads the header and chooses the layout; no layout means the file lists no entries.
DirectoryPlan planDirectory(const QByteArray &header)
{
    DirectoryPlan plan;
    if (header.size() < 12)
        return plan;
    const char *h = header.constData();
    const QByteArray signature = header.left(4);
    if (signature == "PACK" || signature == "SPAK") {
        plan.layout = signature == "PACK" ? &packLayout : &spakLayout;
        plan.offset = readU32(h + 4);
        const qint32 length = readI32(h + 8);
        plan.count = length > 0 ? length / plan.layout->entrySize : 0;
    } else if (signature == "WAD2" || signature == "WAD3" || signature == "IWAD" ||
               signature == "PWAD") {
        plan.layout = signature.startsWith("WAD") ? &wadTextureLayout : &wadLevelLayout;
        plan.count = readI32(h + 4);
        plan.offset = readU32(h + 8);
    } else {
        if (header.size() < 20 || header.mid(4, 3) != "PFF")
            return plan;
        plan.layout = &pffLayout;
        // The entry-count field is read as a number of entries (which is what the files
        // written by the game tools hold). Entries stand one record size apart and the first
        // 32 bytes of each are read, so files with longer records (36 bytes) list correctly;
        // a record size below 32 counts as 32, so no read runs past the checked extent.
        plan.count = readI32(h + 8);
        plan.extentStride = std::max<qint64>(readI32(h + 12), pffLayout.entrySize);
        plan.offset = readU32(h + 16);
    }
    if (plan.extentStride == 0)
        plan.extentStride = plan.layout->entrySize;
    return plan;
}

} // namespace

void TCakQuakePak::List()
{
    clearListing();

    const QString &archiveName = this->archiveName();
    QFile archive;
    ContainerCopy::openArchive(archive, archiveName);
    const qint64 fileSize = archive.size();
    const TDateTime archiveTime = FileTimeOf(archiveName);

    const DirectoryPlan plan = planDirectory(archive.read(20));
    if (!plan.layout || plan.count <= 0)
        return;
    // 64-bit: offset < 2^32, count < 2^31 and stride < 2^31 cannot overflow.
    if (qint64(plan.offset) + plan.count * plan.extentStride > fileSize)
        return;
    if (!archive.seek(plan.offset))
        return;

    const EntryLayout &layout = *plan.layout;
    reserveEntries(plan.count);
    qint64 filled = 0;
    // The whole directory in one read; very large directories in blocks of whole entries.
    const qint64 stride = plan.extentStride;
    const qint64 entriesPerBlock = (qint64(64) << 20) / stride;
    ListedEntry entry;
    entry.Time = archiveTime;
    while (filled < plan.count) {
        const qint64 want = std::min(plan.count - filled, entriesPerBlock);
        const QByteArray block = archive.read(want * stride);
        const qint64 got = block.size() / stride;
        for (qint64 i = 0; i < got; ++i) {
            const char *raw = block.constData() + i * stride;
            QString stored = ContainerCopy::fieldName(raw + layout.nameAt, layout.nameWidth);
            stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')),
                                           stored.lastIndexOf(QLatin1Char(':')));
            entry.Name = stored.mid(cut + 1);
            entry.Folder = stored.left(cut + 1);
            entry.DataOffset = readU32(raw + layout.offsetAt);
            entry.Size = readU32(raw + layout.lengthAt);
            // PACK and SPAK add their folders with a total of 0; the others sum the sizes.
            appendEntry(entry, layout.sumFolderSizes ? qint64(entry.Size) : 0);
        }
        filled += got;
        if (got < want)
            break; // the file shrank under us: keep the entries read completely
    }
}

void TCakQuakePak::ExtractEntries()
{
    const QString &archiveName = this->archiveName();
    QFile archive;
    ContainerCopy::openArchive(archive, archiveName);
    const TDateTime archiveTime = FileTimeOf(archiveName);
    const bool useFolderNames = extractOptions().UseFolderNames;

    const ContentArray &shown = entries();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ContentType entry = shown.at(i);
        if (!entry.Selected || entry.ArchiveName != archiveName)
            continue;
        const QString relative = useFolderNames ? entry.Path + entry.FileName : entry.FileName;
        const std::optional<QString> target = targetFor(relative);
        if (!target)
            continue;
        if (useFolderNames && !entry.Path.isEmpty())
            ForceFolder(QFileInfo(*target).absolutePath());
        ContainerCopy::copyEntry(archive, entry.DataOffset, entry.Size, *target);
        SetFileTime(*target, archiveTime); // a file whose time cannot be set keeps its data
    }
}
