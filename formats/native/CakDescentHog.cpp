#include "formats/native/CakDescentHog.h"

#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "formats/native/ContainerCopy.h"

namespace {

constexpr int nameWidth = 13;
constexpr int headerSize = nameWidth + 4; // name, then the 32-bit data length

} // namespace

void TCakDescentHog::listContents()
{
    TCakDir2 *dir = Dir();
    dir->Items.clear();

    const QString archiveName = dir->ArchiveName();
    QFile archive;
    ContainerCopy::openArchive(archive, archiveName);
    const quint64 fileSize = quint64(archive.size());
    if (archive.read(3) != "DHF")
        return;

    // There is no directory: walk the entry headers from front to back. A header cut short by
    // the end of the file ends the walk; a length running past the end lists its entry (whose
    // extraction then stops at the end of the file) and ends the walk too.
    quint64 position = 3;
    char header[headerSize];
    while (position < fileSize && fileSize - position >= quint64(headerSize)) {
        if (!archive.seek(qint64(position)) || archive.read(header, headerSize) != headerSize)
            break;
        ContentType entry;
        entry.FileName = ContainerCopy::fieldName(header, nameWidth);
        entry.IconIndex = quint16(dir->GetIconIndex(entry.FileName));
        entry.TypeName = dir->TypeNames.value(entry.IconIndex);
        entry.DataOffset = position + headerSize;
        entry.Size = ContainerCopy::readU32(header + nameWidth);
        entry.Time = Now();
        entry.CRC = QStringLiteral("FFFFFFFF");
        entry.ArchiveName = archiveName;
        position = entry.DataOffset + entry.Size;
        dir->Items.append(std::move(entry));
    }
}

void TCakDescentHog::extractSelected()
{
    TCakDir2 *dir = Dir();
    const QString archiveName = dir->ArchiveName();
    QFile archive;
    ContainerCopy::openArchive(archive, archiveName);

    // HOG files have no folders: every entry goes into the target folder itself, whatever
    // UseFolderNames says, and keeps the time it was written at.
    for (int i = 0; i < dir->Count(); ++i) {
        const ContentType entry = dir->Items.at(i);
        if (!entry.Selected || entry.ArchiveName != archiveName)
            continue;
        const std::optional<QString> target = ContainerCopy::targetFor(dir, entry.FileName);
        if (!target)
            continue;
        ContainerCopy::copyEntry(archive, entry.DataOffset, entry.Size, *target);
    }
}
