#include "formats/rs/DivSufSorter.h"

#include <divsufsort.h>

#include <type_traits>

static_assert(std::is_same_v<saidx_t, qint32>, "libdivsufsort with 32-bit indexes expected");

void TDivSufSorter::SortSuffixes(const quint8 *block, qint32 *table, int n)
{
    table[0] = n;
    if (n > 0)
        divsufsort(block, table + 1, n);
}

int TDivSufSorter::OutputColumn(const quint8 *block, quint8 *column, qint32 *work, int n)
{
    // The library's column starts with the marker row's byte (the block's last) and leaves out
    // the row of the whole block; its answer counts the rows before that one, the marker row
    // included. Both are the transform's.
    return int(divbwt(block, column, work, n));
}
