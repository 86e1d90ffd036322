#pragma once
// TGroupAriModel: an adaptive frequency model over the symbols lo..hi. Indexes are kept in
// order of (roughly) decreasing frequency so that the frequent symbols are found and updated
// after a short walk. Index N + 1 belongs to no symbol; its frequency only counts in the total.

#include <QtGlobal>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TGroupAriModel
{
public:
    static constexpr int MaxSymbols = 130; // group 8: symbols 128..257

    void Reset(int lo, int hi, int maxTotal, int increment);
    int Total() const { return CumFreq[0]; }
    // Halves when the total has reached the maximum, moves the symbol at index i to the lowest
    // index of its run of equal frequencies and adds the increment to it. Inline: the coders
    // call it for every index they code.
    void Update(int i)
    {
        if (CumFreq[0] >= MaxTotal)
            halve();
        // Only the run of equal frequencies directly below i counts: with increments above 1
        // the frequencies are not always in decreasing order, and an equal frequency further
        // down must not be taken. Freq[0] = 0 ends the walk at index 1.
        const int f = Freq[size_t(i)];
        int j = i;
        while (Freq[size_t(j - 1)] == f)
            --j;
        if (j < i) {
            const int symbolI = SymbolAtIndex[size_t(i)];
            const int symbolJ = SymbolAtIndex[size_t(j)];
            SymbolAtIndex[size_t(i)] = symbolJ;
            SymbolAtIndex[size_t(j)] = symbolI;
            IndexOfSymbol[size_t(symbolI)] = j;
            IndexOfSymbol[size_t(symbolJ)] = i;
        }
        Freq[size_t(j)] = f + Increment;
        addBelow(j);
    }

    // The smallest index i >= 1 with CumFreq[i] * range <= limit (CumFreq[N + 1] = 0, so there
    // is one). CumFreq falls with the index, so the indexes that fail the test come first and
    // their count is the answer - 1. Eight of them are tested at once without a branch (the
    // loop's exit would be mispredicted for a large share of the indexes); only when all eight
    // fail does the search go on. The products stay below 2^30.
    int FindIndex(int range, int limit) const
    {
#if defined(__SSE2__)
        const __m128i ranges = _mm_set1_epi32(range);
        const __m128i limits = _mm_set1_epi32(limit);
        auto failing = [&](int base) {
            const __m128i cum =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(CumFreq.data() + base));
            const __m128i even = _mm_mul_epu32(cum, ranges);
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(cum, 32), ranges);
            const __m128i products = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
            return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(products, limits))));
        };
        for (int base = 1;; base += 8) {
            const unsigned fail = failing(base) | failing(base + 4) << 4;
            if (fail != 0xFF)
                return base + __builtin_ctz(~fail);
        }
#else
        int index = 1;
        while (CumFreq[size_t(index)] * range > limit)
            ++index;
        return index;
#endif
    }

    // range * cumulative / total, exactly as the integer division gives it, for range <= 65536
    // and cumulative <= total: a multiplication by a tabled reciprocal of the total instead of
    // a division, twice per coded index.
    static int Scale(int range, int cumulative, int total)
    {
        const quint64 product = quint64(range) * quint64(cumulative);
        if (total >= ReciprocalEntries)
            return int(product / quint64(total));
        return int((product * ReciprocalTable[size_t(total)]) >> ReciprocalShift);
    }
    // The same quotient with the reciprocal looked up once for both ends of an interval; for
    // totals the models reach (below ReciprocalEntries).
    static quint64 Reciprocal(int total)
    {
        return ReciprocalTable[size_t(total)];
    }
    static int ScaleBy(int range, int cumulative, quint64 reciprocal)
    {
        return int((quint64(range) * quint64(cumulative) * reciprocal) >> ReciprocalShift);
    }

    int Lo = 0;
    int N = 0;
    int MaxTotal = 0;
    int Increment = 0;
    // Entries past N + 1 stay 0: the search below reads eight at a time from index 1, the
    // update adds to whole groups of four.
    static constexpr int Entries = MaxSymbols + 2 + 8;
    std::array<int, Entries> Freq{};
    std::array<int, Entries> CumFreq{}; // sum of Freq above the index
    std::array<int, Entries> SymbolAtIndex{};
    std::array<int, MaxSymbols> IndexOfSymbol{};

    // Totals stay below the largest maximum total (8192) plus the largest increment (32).
    static constexpr int ReciprocalEntries = 8192 + 64;
    // ceil(2^44 / d): with product < 2^30 the error of the multiplication stays below 1/d, so
    // the quotient is exact; product < 2^16 * d keeps product * reciprocal below 2^61.
    static constexpr int ReciprocalShift = 44;
    static const std::array<quint64, ReciprocalEntries> ReciprocalTable;

private:
    void halve();
    // CumFreq[k] += Increment for every k < j. Four entries at a time with the entries from j
    // on masked out. j is mostly below 8: the first eight entries are done without a test, so
    // that the loop, whose exit would be mispredicted often, is entered only for larger j.
    void addBelow(int j)
    {
#if defined(__SSE2__)
        static_assert(Entries % 4 == 0 && Entries >= 8);
        const __m128i limit = _mm_set1_epi32(j);
        const __m128i increment = _mm_set1_epi32(Increment);
        auto addTo = [&](int k) {
            auto *at = reinterpret_cast<__m128i *>(CumFreq.data() + k);
            const __m128i below = _mm_cmpgt_epi32(
                limit, _mm_add_epi32(_mm_set1_epi32(k), _mm_setr_epi32(0, 1, 2, 3)));
            _mm_storeu_si128(at,
                             _mm_add_epi32(_mm_loadu_si128(at), _mm_and_si128(below, increment)));
        };
        addTo(0);
        addTo(4);
        for (int k = 8; k < j; k += 4)
            addTo(k);
#else
        for (int k = 0; k < j; ++k)
            CumFreq[size_t(k)] += Increment;
#endif
    }
};
