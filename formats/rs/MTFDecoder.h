#pragma once
// TMTFDecoder: the byte at a rank's position; then it moves to the front.

#include "formats/rs/MTFBase.h"

class TMTFDecoder : public TMTFBase
{
public:
    quint8 Decode(quint8 rank)
    {
        const quint8 value = m_list[rank];
        if (rank != 0)
            moveToFront(rank);
        return value;
    }
};
