#pragma once
// TBitFile: bit-level access on a buffered file. Bits fill a byte from its most significant bit
// down. Reading can be fenced with a byte limit: a block's decoder may take up to 20 zero bytes
// past its packed size, and asking for more means the block is corrupt.

#include "formats/rs/BufferedFileStream.h"
#include "formats/rs/RsErrors.h"

class TBitFile : public TBufferedFileStream
{
public:
    static constexpr int BufferSize = 65536;
    static constexpr qint64 NoLimit = 2147483647;
    static constexpr qint64 ZeroBytesPastLimit = 20;

    TBitFile(const QString &fileName, OpenMode mode);
    ~TBitFile() override;

    void PutBit(bool bit)
    {
        if (bit)
            m_byte |= m_mask;
        m_mask >>= 1;
        if (m_mask == 0) {
            WriteByte(quint8(m_byte));
            m_byte = 0;
            m_mask = 128;
        }
    }
    void PutBits(quint32 value, int count);
    void FlushBits();
    void ResetBits()
    {
        m_mask = 128;
        m_byte = 0;
    }

    bool GetBit()
    {
        if (m_mask == 128)
            takeByte();
        const bool bit = (m_byte & m_mask) != 0;
        m_mask >>= 1;
        if (m_mask == 0)
            m_mask = 128;
        return bit;
    }
    quint32 GetBits(int count);
    // The next byte for reading bits, under the byte limit: what GetBit takes when its byte is
    // used up. For readers that keep the bits of the current byte themselves.
    quint8 TakeByte()
    {
        takeByte();
        return quint8(m_byte);
    }

    void SetByteLimit(qint64 limit)
    {
        m_limit = limit;
        m_taken = 0;
    }

    void Close() override;

private:
    void takeByte()
    {
        quint8 b = 0;
        if (m_taken < m_limit)
            ReadByte(b);
        else if (m_taken - m_limit >= ZeroBytesPastLimit)
            throw ECorruptBlock(QStringLiteral("Too many bytes read in bit mode."));
        ++m_taken;
        m_byte = b;
    }

    unsigned m_mask = 128;
    unsigned m_byte = 0;
    bool m_readOnly;
    qint64 m_limit = NoLimit;
    qint64 m_taken = 0;
};
