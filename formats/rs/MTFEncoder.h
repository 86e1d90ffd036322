#pragma once
// TMTFEncoder: a byte's rank is its position in the list; then it moves to the front.

#include "formats/rs/MTFBase.h"

class TMTFEncoder : public TMTFBase
{
public:
    quint8 Encode(quint8 value)
    {
        // Runs of one byte are the common case after a block sort.
        if (m_list[0] == value)
            return 0;
        const int rank = find(value);
        moveToFront(rank);
        return quint8(rank);
    }

private:
    int find(quint8 value) const
    {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(char(value));
        for (int base = 0;; base += 16) {
            const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i *>(m_list + base));
            const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted));
            if (hits != 0)
                return base + __builtin_ctz(unsigned(hits));
        }
#else
        int rank = 0;
        while (m_list[rank] != value)
            ++rank;
        return rank;
#endif
    }
};
