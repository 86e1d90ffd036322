#pragma once
// TDivSufSorter: the same suffix table as TFastSorter, computed by libdivsufsort. The library
// sorts the n real suffixes; a shorter suffix that is a prefix of a longer one sorts first
// there too, which is what the virtual end marker gives, so only row 0 (the marker) is added.

#include <QtGlobal>

class TDivSufSorter
{
public:
    void SortSuffixes(const quint8 *block, qint32 *table, int n);
};
