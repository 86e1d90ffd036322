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
