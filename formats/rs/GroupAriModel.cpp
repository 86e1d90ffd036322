/*
 * Sets up and rescales the model's frequency tables, and builds the reciprocal table that Scale
 * uses instead of division.
 */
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
        // With N = 3, CumFreq becomes 4, 3, 2, 1, 0, because index N + 1 counts in the total too.
        CumFreq[k] = N + 1 - k;
    }
}

void TGroupAriModel::halve()
{
    int cum = 0;
    for (int k = N + 1; k >= 0; --k) {
        // Rounding up keeps each nonzero frequency at least 1, while Freq[0] stays 0.
        Freq[size_t(k)] = (Freq[size_t(k)] + 1) / 2;
        CumFreq[size_t(k)] = cum;
        cum += Freq[size_t(k)];
    }
}

const std::array<quint64, TGroupAriModel::ReciprocalEntries> TGroupAriModel::ReciprocalTable = [] {
    std::array<quint64, ReciprocalEntries> t{};
    for (int d = 1; d < ReciprocalEntries; ++d)
        t[size_t(d)] = ((quint64(1) << ReciprocalShift) + quint64(d) - 1) / quint64(d);
    return t;
}();
