#pragma once
// The order of the archive window's rows by one column, for lists of a million rows: sizes,
// packed sizes and ratios by number, "Modified" by time, and the text columns by their text
// compared without regard to case. Each row gets one 64-bit key whose order is exactly the
// column's order (equal values, equal keys), and the keys are sorted by a stable radix sort: no
// text is built or compared per comparison. Numbers and times are their own keys, short texts
// (CRCs) get their characters packed, other texts the rank of their folded text among all.

#include "engine/ArchiveTypes.h"

#include <vector>

class ColumnOrder
{
public:
    // Positions in rows (indexes into entries) in the order of column;
    // descending reverses that order. Rows whose texts are equal keep their present order.
    static std::vector<int> positions(const ContentArray &entries, const std::vector<int> &rows,
                                      int column, bool ascending);
};
