#include "formats/rs/HeadAriModel.h"

THeadAriModel::THeadAriModel()
{
    Reset();
}

void THeadAriModel::Reset()
{
    Head.Reset(0, NumGroups - 1, 4096, 32);
    for (int g = 2; g < NumGroups; ++g)
        GroupModels[g].Reset(Groups[g].lo, Groups[g].hi, Groups[g].maxTotal, 1);
}

const std::array<quint8, THeadAriModel::NumSymbols> &THeadAriModel::groupTable()
{
    static const std::array<quint8, NumSymbols> table = [] {
        std::array<quint8, NumSymbols> t{};
        for (int g = 0; g < NumGroups; ++g)
            for (int s = Groups[g].lo; s <= Groups[g].hi; ++s)
                t[s] = quint8(g);
        return t;
    }();
    return table;
}
