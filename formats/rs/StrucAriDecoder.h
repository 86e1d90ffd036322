#pragma once
// TStrucAriDecoder: the inverse of TStrucAriEncoder. It never writes past the rank buffer: a
// block that decodes to more ranks than the caller allows raises ECorruptBlock.

#include "formats/rs/BitFile.h"
#include "formats/rs/HeadAriModel.h"

class TStrucAriDecoder
{
public:
    // Decodes ranks into ranks[1..n] until the end-of-block symbol and returns n; at most
    // capacity ranks are accepted. The bits come from the bit file, under its byte limit.
    int DecodeBlock(TBitFile &file, quint8 *ranks, int capacity);
    // The same from a block's size packed bytes in memory; as from the bit file, up to
    // TBitFile::ZeroBytesPastLimit zero bytes are taken past the end and asking for more raises
    // ECorruptBlock. Touches no file, so that worker threads can decode blocks side by side.
    int DecodeBlock(const quint8 *packed, qint64 size, quint8 *ranks, int capacity);

    // The decoder's registers, kept apart from the object so that the block loop can hold them
    // in locals.
    struct State
    {
        int low = 0;
        int high = 0;
        int value = 0;
        // Input bits not yet used, from the top bit down; avail of them are valid. The bytes
        // come from the bit file, which applies the block's byte limit.
        quint64 bits = 0;
        int avail = 0;
    };

private:
    THeadAriModel m_model;
};
