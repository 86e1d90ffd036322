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

    TBitFile *m_file = nullptr;
    THeadAriModel m_model;
    int m_low = 0;
    int m_high = 0;
    int m_value = 0;
};
