#include "formats/rs/GroupAriModel.h"

#include <utility>

void TGroupAriModel::Reset(int lo, int hi, int maxTotal, int increment)
{
    Lo = lo;
    N = hi - lo + 1;
    MaxTotal = maxTotal;
    Increment = increment;
    for (int s = 0; s < N; ++s) {
        IndexOfSymbol[s] = s + 1;
        SymbolAtIndex[s + 1] = s;
    }
    SymbolAtIndex[0] = -1;
    SymbolAtIndex[N + 1] = -1;
    Freq[0] = 0;
    for (int k = 0; k <= N + 1; ++k) {
        if (k > 0)
            Freq[k] = 1;
        CumFreq[k] = N + 1 - k;
    }
}

void TGroupAriModel::Update(int i)
{
    if (CumFreq[0] >= MaxTotal) {
        int cum = 0;
        for (int k = N + 1; k >= 0; --k) {
            Freq[k] = (Freq[k] + 1) / 2;
            CumFreq[k] = cum;
            cum += Freq[k];
        }
    }
    // Only the run of equal frequencies directly below i counts: with increments above 1 the
    // frequencies are not always in decreasing order, and an equal frequency further down
    // must not be taken.
    int j = i;
    while (Freq[j - 1] == Freq[j])
        --j;
    if (j < i) {
        const int symbolI = SymbolAtIndex[i];
        const int symbolJ = SymbolAtIndex[j];
        SymbolAtIndex[i] = symbolJ;
        SymbolAtIndex[j] = symbolI;
        IndexOfSymbol[symbolI] = j;
        IndexOfSymbol[symbolJ] = i;
    }
    Freq[j] += Increment;
    for (int k = 0; k < j; ++k)
        CumFreq[k] += Increment;
}

const std::array<quint64, TGroupAriModel::ReciprocalEntries> TGroupAriModel::ReciprocalTable = [] {
    std::array<quint64, ReciprocalEntries> t{};
    for (int d = 1; d < ReciprocalEntries; ++d)
        t[size_t(d)] = ((quint64(1) << ReciprocalShift) + quint64(d) - 1) / quint64(d);
    return t;
}();
