/*
 * Reads and writes one central directory record: six 32-bit fields in a fixed order, then the
 * stored name, which is split into folder and file name when read.
 */
#include "formats/rs/CentralFileHeader.h"

#include "formats/rs/ArchiveFile.h"

#include <QFile>

void TCentralFileHeader::ReadFields(TArchiveFile &file)
{
    PackedSize = file.ReadLong();
    UnpackedSize = file.ReadLong();
    NumBlocks = file.ReadLong();
    DataOffset = file.ReadLong();
    FileTime = file.ReadLong();
    Attributes = file.ReadLong();
    // The name bytes are converted with the local 8-bit file-name encoding, both when reading and
    // when writing.
    SetStoredName(QFile::decodeName(file.ReadString()));
}

void TCentralFileHeader::WriteFields(TBufferedFileStream &stream) const
{
    writeLong(stream, PackedSize);
    writeLong(stream, UnpackedSize);
    writeLong(stream, NumBlocks);
    writeLong(stream, DataOffset);
    writeLong(stream, FileTime);
    writeLong(stream, Attributes);
    const QByteArray name = QFile::encodeName(StoredName());
    stream.WriteBlock(name.constData(), int(name.size()));
    // The trailing zero ends the name for ReadString.
    stream.WriteByte(0);
}

void TCentralFileHeader::SetStoredName(const QString &name)
{
    // "/" splits too: a name made elsewhere may use it, and only the last component is ever
    // used as a file name.
    qsizetype cut = -1;
    for (QChar separator : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
        cut = std::max(cut, name.lastIndexOf(separator));
    FolderPath = name.left(cut + 1);
    FileName = name.mid(cut + 1);
}
