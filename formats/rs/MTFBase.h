#pragma once
// TMTFBase: the move-to-front list of the 256 byte values, the identity at the start of
// every block.

#include <QtGlobal>
#include <cstring>
#include <numeric>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TMTFBase
{
public:
    TMTFBase() { Reset(); }
    void Reset() { std::iota(m_list, m_list + 256, 0); }

protected:
    // Moves the value at position rank to the front. After a block sort almost every rank is
    // small, so ranks below 16 shift inside one 16-byte register instead of calling memmove.
    void moveToFront(int rank)
    {
        const quint8 value = m_list[rank];
#if defined(__SSE2__)
        if (rank < 16) {
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_list));
            const __m128i shifted = _mm_slli_si128(old, 1);
            const __m128i positions =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            // Positions 0..rank take their left neighbour; the rest keep their byte.
            const __m128i moved = _mm_cmplt_epi8(positions, _mm_set1_epi8(char(rank + 1)));
            // The value goes into lane 0 (which the shift left empty) in the register: a byte
            // stored over the vector would stop the next search's load from being forwarded.
            const __m128i result = _mm_or_si128(
                _mm_or_si128(_mm_and_si128(moved, shifted), _mm_andnot_si128(moved, old)),
                _mm_cvtsi32_si128(value));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(m_list), result);
            return;
        }
#endif
        std::memmove(m_list + 1, m_list, size_t(rank));
        m_list[0] = value;
    }

    alignas(16) quint8 m_list[256];
};
