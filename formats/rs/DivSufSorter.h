#pragma once
// TDivSufSorter: the same suffix table as TFastSorter, computed by libdivsufsort. The library
// sorts the n real suffixes; a shorter suffix that is a prefix of a longer one sorts first
// there too, which is what the virtual end marker gives, so only row 0 (the marker) is added.

#include <QtGlobal>

class TDivSufSorter
{
public:
    // Whether libdivsufsort could be loaded; the other functions may be called only then.
    static bool Available();
    void SortSuffixes(const quint8 *block, qint32 *table, int n);
    // The transform's output column straight from the library, without building the table
    // first: column[0..n-1] receives the byte before each row's suffix, the whole block's row
    // left out, and the answer is the number of bytes before that row (virtual_char_index).
    // work needs n + 1 entries. n >= 1.
    int OutputColumn(const quint8 *block, quint8 *column, qint32 *work, int n);
};
