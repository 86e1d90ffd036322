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

    // Encodes bytes[0..n-1] in place. The first 16 list entries stay in a register across
    // bytes, where almost every byte of a sorted block is found; only a byte further down
    // goes through the list in memory.
    void EncodeInPlace(quint8 *bytes, int n)
    {
#if defined(__SSE2__)
        __m128i head = _mm_load_si128(reinterpret_cast<const __m128i *>(m_list));
        for (int i = 0; i < n; ++i) {
            const quint8 value = bytes[i];
            const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8(char(value))));
            if (hits & 1) {
                bytes[i] = 0;
                continue;
            }
            if (hits != 0) {
                const int rank = __builtin_ctz(unsigned(hits));
                const __m128i moved =
                    _mm_load_si128(reinterpret_cast<const __m128i *>(prefixMasks().lanes[rank]));
                head = _mm_or_si128(_mm_or_si128(_mm_and_si128(moved, _mm_slli_si128(head, 1)),
                                                 _mm_andnot_si128(moved, head)),
                                    _mm_cvtsi32_si128(value));
                bytes[i] = quint8(rank);
                continue;
            }
            _mm_store_si128(reinterpret_cast<__m128i *>(m_list), head);
            bytes[i] = Encode(value);
            head = _mm_load_si128(reinterpret_cast<const __m128i *>(m_list));
        }
        _mm_store_si128(reinterpret_cast<__m128i *>(m_list), head);
#else
        for (int i = 0; i < n; ++i)
            bytes[i] = Encode(bytes[i]);
#endif
    }

private:
#if defined(__SSE2__)
    // lanes[r]: 0xFF in lanes 0..r, the entries that move when rank r goes to the front.
    struct PrefixMasks
    {
        alignas(16) quint8 lanes[16][16];
    };
    static const PrefixMasks &prefixMasks()
    {
        static constexpr PrefixMasks masks = [] {
            PrefixMasks m{};
            for (int r = 0; r < 16; ++r)
                for (int k = 0; k <= r; ++k)
                    m.lanes[r][k] = 0xFF;
            return m;
        }();
        return masks;
    }
#endif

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
