/*
 * Implements the multi-bit reads and writes, most significant bit first, and the flush that writes
 * out a partly filled last byte.
 */
#include "formats/rs/BitFile.h"

TBitFile::TBitFile(const QString &fileName, OpenMode mode)
    : TBufferedFileStream(fileName, BufferSize, mode), m_readOnly(mode == OpenMode::Read)
{
}

TBitFile::~TBitFile()
{
    try {
        FlushBits();
    } catch (const KestraError &) {
        // Reported by Close() for callers that need to know.
    }
}

void TBitFile::Close()
{
    FlushBits();
    TBufferedFileStream::Close();
}

void TBitFile::PutBits(quint32 value, int count)
{
    for (int k = count - 1; k >= 0; --k)
        PutBit((value >> k) & 1);
}

void TBitFile::FlushBits()
{
    // A mask still at 128 means no bit is pending; a file opened for reading never writes.
    if (!m_readOnly && m_mask != 128)
        WriteByte(quint8(m_byte));
    ResetBits();
}

quint32 TBitFile::GetBits(int count)
{
    quint32 value = 0;
    for (int k = 0; k < count; ++k)
        value = (value << 1) | (GetBit() ? 1 : 0);
    return value;
}
