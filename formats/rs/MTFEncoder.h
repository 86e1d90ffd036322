#pragma once
// TMTFEncoder: a byte's rank is its position in the list; then it moves to the front.

#include "formats/rs/MTFBase.h"

class TMTFEncoder : public TMTFBase
{
public:
    quint8 Encode(quint8 value)
    {
        int rank = 0;
        while (m_list[rank] != value)
            ++rank;
        moveToFront(rank);
        return quint8(rank);
    }
};
