/*
 * Opens a resource archive on top of TBitFile, either reading the header of an existing file or
 * writing a fresh header and central directory. It also supplies little-endian longs,
 * NUL-terminated strings and zero runs.
 */
#include "formats/rs/ArchiveFile.h"

#include "formats/rs/ResourceArchiveHeader.h"
#include "platform/ByteOrder.h"

TArchiveFile::TArchiveFile(const QString &fileName, bool existing)
    : TBitFile(fileName, existing ? OpenMode::Read : OpenMode::Create),
      m_centralDir(std::make_unique<TCentralDir>(this))
{
    if (existing) {
        TResourceArchiveHeader().Read(*this);
    } else {
        TResourceArchiveHeader().Write(*this);
        m_centralDir->Save(*this);
        Flush();
    }
    // Reached on both paths, so the central directory is loaded after the header is read or after
    // a new one is written and flushed.
    m_centralDir->Load();
}

TArchiveFile::~TArchiveFile() = default;

quint32 TArchiveFile::ReadLong()
{
    quint8 raw[4];
    ReadBlock(raw, 4);
    return ByteOrder::readLE32(raw);
}

QByteArray TArchiveFile::ReadString()
{
    QByteArray text;
    quint8 b = 0;
    while (ReadByte(b) == 1 && b != 0)
        text.append(char(b));
    return text;
}

void TArchiveFile::WriteLong(quint32 value)
{
    TArchiveHeader::writeLong(*this, value);
}

void TArchiveFile::WriteString(const QByteArray &text)
{
    WriteBlock(text.constData(), int(text.size()));
    WriteByte(0);
}

void TArchiveFile::WriteZeros(int n)
{
    for (int i = 0; i < n; ++i)
        WriteByte(0);
}
