#pragma once
// TGroupAriModel: an adaptive frequency model over the symbols lo..hi. Indexes are kept in
// order of (roughly) decreasing frequency so that the frequent symbols are found and updated
// after a short walk. Index N + 1 belongs to no symbol; its frequency only counts in the total.

#include <QtGlobal>
#include <array>

class TGroupAriModel
{
public:
    static constexpr int MaxSymbols = 130; // group 8: symbols 128..257

    void Reset(int lo, int hi, int maxTotal, int increment);
    int Total() const { return CumFreq[0]; }
    // Halves when the total has reached the maximum, moves the symbol at index i to the lowest
    // index of its run of equal frequencies and adds the increment to it.
    void Update(int i);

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

    int Lo = 0;
    int N = 0;
    int MaxTotal = 0;
    int Increment = 0;
    std::array<int, MaxSymbols + 2> Freq{};
    std::array<int, MaxSymbols + 2> CumFreq{}; // sum of Freq above the index
    std::array<int, MaxSymbols + 2> SymbolAtIndex{};
    std::array<int, MaxSymbols> IndexOfSymbol{};

    // Totals stay below the largest maximum total (8192) plus the largest increment (32).
    static constexpr int ReciprocalEntries = 8192 + 64;
    // ceil(2^44 / d): with product < 2^30 the error of the multiplication stays below 1/d, so
    // the quotient is exact; product < 2^16 * d keeps product * reciprocal below 2^61.
    static constexpr int ReciprocalShift = 44;
    static const std::array<quint64, ReciprocalEntries> ReciprocalTable;
};
