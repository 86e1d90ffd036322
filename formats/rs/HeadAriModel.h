#pragma once
// THeadAriModel: the two-level model of the 258 symbols. The head model codes one of nine
// groups; groups 2..8 then code the symbol's offset with a model of their own.

#include "formats/rs/GroupAriModel.h"

#include <QtGlobal>
#include <array>

class THeadAriModel
{
public:
    static constexpr int NumSymbols = 258;
    static constexpr int EndOfBlock = 257;
    static constexpr int NumGroups = 9;

    struct GroupBounds
    {
        int lo;
        int hi;
        int maxTotal; // group model's maximum total (groups 2..8)
    };
    static constexpr std::array<GroupBounds, NumGroups> Groups = {{{0, 0, 0},
                                                                   {1, 1, 0},
                                                                   {2, 3, 256},
                                                                   {4, 7, 256},
                                                                   {8, 15, 128},
                                                                   {16, 31, 1024},
                                                                   {32, 63, 2048},
                                                                   {64, 127, 4096},
                                                                   {128, 257, 8192}}};

    THeadAriModel();
    // Back to the initial state, as at the start of every block.
    void Reset();

    static int GroupOf(int symbol) { return GroupTable[size_t(symbol)]; }

    TGroupAriModel Head;
    std::array<TGroupAriModel, NumGroups> GroupModels; // entries 0 and 1 unused

    // symbol -> group; a constant table, so the coders' per-symbol look-up has no guard.
    static constexpr std::array<quint8, NumSymbols> GroupTable = [] {
        std::array<quint8, NumSymbols> t{};
        for (int g = 0; g < NumGroups; ++g)
            for (int s = Groups[size_t(g)].lo; s <= Groups[size_t(g)].hi; ++s)
                t[size_t(s)] = quint8(g);
        return t;
    }();
};
