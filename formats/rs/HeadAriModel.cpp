/*
 * Resets the head model and every group model with a model of its own, once on construction and
 * again at each block.
 */
#include "formats/rs/HeadAriModel.h"

THeadAriModel::THeadAriModel()
{
    Reset();
}

void THeadAriModel::Reset()
{
    Head.Reset(0, NumGroups - 1, 4096, 32);
    // Starts at 2 because groups 0 and 1 each hold a single symbol, so their models are never
    // used.
    for (int g = 2; g < NumGroups; ++g)
        GroupModels[g].Reset(Groups[g].lo, Groups[g].hi, Groups[g].maxTotal, 1);
}
