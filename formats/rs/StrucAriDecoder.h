#pragma once
// TStrucAriDecoder: the inverse of TStrucAriEncoder. It never writes past the rank buffer: a
// block that decodes to more ranks than the caller allows raises ECorruptBlock.

#include "formats/rs/BitFile.h"
#include "formats/rs/HeadAriModel.h"

class TStrucAriDecoder
{
public:
    // Decodes ranks into ranks[1..n] until the end-of-block symbol and returns n; at most
    // capacity ranks are accepted.
    int DecodeBlock(TBitFile &file, quint8 *ranks, int capacity);
    int DecodeSymbol();

private:
    // Decodes one index with model and answers the symbol offset that stood there.
    int decodeOffset(TGroupAriModel &model);

    // The bits of the current byte are kept here rather than in the bit file so that the
    // coder's loop does not reach through the file for every bit; the file still hands out
    // the bytes and applies the byte limit.
    bool getBit()
    {
        if (m_bitMask == 0) {
            m_bitByte = m_file->TakeByte();
            m_bitMask = 128;
        }
        const bool bit = (m_bitByte & m_bitMask) != 0;
        m_bitMask >>= 1;
        return bit;
    }

    TBitFile *m_file = nullptr;
    unsigned m_bitByte = 0;
    unsigned m_bitMask = 0;
    THeadAriModel m_model;
    int m_low = 0;
    int m_high = 0;
    int m_value = 0;
};
