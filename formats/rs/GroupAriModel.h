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
        for (int k = 0; k < j; ++k)
            CumFreq[size_t(k)] += Increment;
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
    static quint64 Reciprocal(int total) { return ReciprocalTable[size_t(total)]; }
    static int ScaleBy(int range, int cumulative, quint64 reciprocal)
    {
        return int((quint64(range) * quint64(cumulative) * reciprocal) >> ReciprocalShift);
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

private:
    void halve();
};
