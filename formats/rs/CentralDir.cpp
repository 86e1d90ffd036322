/*
 * Reads and writes the central directory of an .RS archive. The directory's offset is read once
 * from the file's last four bytes and cached. Load reads CFHS records from that offset until the
 * ECDR end record. SaveHeaders writes the records followed by an end record that points back at
 * their start.
 */
#include "formats/rs/CentralDir.h"

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CentralDirEndHeader.h"
#include "formats/rs/RsErrors.h"
#include "platform/ByteOrder.h"

qint64 TCentralDir::CentralDirOffset()
{
    if (m_offset == -1 && m_file->Size() > 0) {
        // The raw read goes around the buffer, so buffering is switched off, which flushes, and
        // switched back on afterwards.
        m_file->BufferingOff();
        m_file->SmartSeek(-4, 2);
        char raw[4] = {};
        // A short read leaves m_offset at -1, so the next call reads the tail again.
        if (m_file->RawRead(raw, 4) == 4)
            m_offset = qint32(ByteOrder::readLE32(raw));
        m_file->BufferingOn();
    }
    return m_offset;
}

bool TCentralDir::SeekCentralDir()
{
    const qint64 offset = CentralDirOffset();
    if (offset < 0)
        return false;
    m_file->BufferingOff();
    m_file->SmartSeek(offset, 0);
    m_file->BufferingOn();
    return true;
}

void TCentralDir::Load()
{
    m_headers.clear();
    // Clearing the cached offset makes the tail be read anew, after the archive may have changed.
    m_offset = -1;
    if (!SeekCentralDir())
        return;
    for (;;) {
        const quint32 signature = m_file->ReadLong();
        if (signature == TArchiveHeader::signatureOf("CFHS")) {
            auto header = std::make_unique<TCentralFileHeader>();
            header->ReadFields(*m_file);
            m_headers.push_back(std::move(header));
        } else if (signature == TArchiveHeader::signatureOf("ECDR")) {
            TCentralDirEndHeader end;
            end.ReadFields(*m_file);
            // BlockSize is taken only from the end record; without a directory the previous value
            // stays.
            m_blockSize = end.BlockSize;
            return;
        } else {
            // Any other signature ends the load with ESignatureWrong; the headers read so far stay
            // in m_headers.
            throw ESignatureWrong();
        }
    }
}

void TCentralDir::Save(TBufferedFileStream &stream) const
{
    std::vector<const TCentralFileHeader *> headers;
    for (const auto &header : m_headers)
        headers.push_back(header.get());
    // SaveHeaders is called with its default block size, not with m_blockSize.
    SaveHeaders(stream, headers);
}

void TCentralDir::SaveHeaders(TBufferedFileStream &stream,
                              const std::vector<const TCentralFileHeader *> &headers,
                              quint32 blockSize)
{
    TCentralDirEndHeader end;
    end.BlockSize = blockSize;
    // The offset is taken before the first header is written, so the end record points at the
    // start of the directory; it is stored as 32 bits.
    end.CentralDirOffset = quint32(stream.Position());
    for (const TCentralFileHeader *header : headers)
        header->Write(stream);
    end.Write(stream);
}

bool TCentralDir::HasName(const QString &name) const
{
    for (const auto &header : m_headers)
        if (header->FileName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
