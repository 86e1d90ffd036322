#include "formats/native/CakDescentHog.h"

#include "engine/Utilities.h"
#include "formats/native/ContainerCopy.h"

namespace {

constexpr int nameWidth = 13;
constexpr int headerSize = nameWidth + 4; // name, then the 32-bit data length

} // namespace

void TCakDescentHog::List()
{
    clearListing();

    QFile archive;
    ContainerCopy::openArchive(archive, archiveName());
    const quint64 fileSize = quint64(archive.size());
    if (archive.read(3) != "DHF")
        return;

    // There is no directory: walk the entry headers from front to back. A header cut short by
    // the end of the file ends the walk; a length running past the end lists its entry (whose
    // extraction then stops at the end of the file) and ends the walk too.
    quint64 position = 3;
    char header[headerSize];
    ListedEntry entry;
    entry.CRC = QStringLiteral("FFFFFFFF");
    while (position < fileSize && fileSize - position >= quint64(headerSize)) {
        if (!archive.seek(qint64(position)) || archive.read(header, headerSize) != headerSize)
            break;
        entry.Name = ContainerCopy::fieldName(header, nameWidth);
        entry.DataOffset = position + headerSize;
        entry.Size = ContainerCopy::readU32(header + nameWidth);
        entry.Time = Now();
        position = entry.DataOffset + entry.Size;
        appendEntry(entry, 0);
    }
}

void TCakDescentHog::ExtractEntries()
{
    const QString &archiveName = this->archiveName();
    QFile archive;
    ContainerCopy::openArchive(archive, archiveName);

    // HOG files have no folders: every entry goes into the target folder itself, whatever
    // UseFolderNames says, and keeps the time it was written at.
    const ContentArray &shown = entries();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ContentType entry = shown.at(i);
        if (!entry.Selected || entry.ArchiveName != archiveName)
            continue;
        const std::optional<QString> target = targetFor(entry.FileName);
        if (!target)
            continue;
        ContainerCopy::copyEntry(archive, entry.DataOffset, entry.Size, *target);
    }
}
