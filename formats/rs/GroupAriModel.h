#pragma once
// TGroupAriModel: an adaptive frequency model over the symbols lo..hi. Indexes are kept in
// order of (roughly) decreasing frequency so that the frequent symbols are found and updated
// after a short walk. Index N + 1 belongs to no symbol; its frequency only counts in the total.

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

    int Lo = 0;
    int N = 0;
    int MaxTotal = 0;
    int Increment = 0;
    std::array<int, MaxSymbols + 2> Freq{};
    std::array<int, MaxSymbols + 2> CumFreq{}; // sum of Freq above the index
    std::array<int, MaxSymbols + 2> SymbolAtIndex{};
    std::array<int, MaxSymbols> IndexOfSymbol{};
};
