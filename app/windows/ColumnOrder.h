#pragma once
// The order of the archive window's rows by the text of one column, compared without regard
// to case, for lists of a million rows. Each row gets one 64-bit key whose order is exactly the
// order of its folded column text (equal texts, equal keys), and the keys are sorted by a stable
// radix sort: no text is built or compared per comparison. Numbers get their digits packed into
// the key, dates a rank of their day text and one of their time text, short texts (CRCs) their
// characters, and other texts the rank of their folded text among all of them.

#include "engine/ArchiveTypes.h"

#include <vector>

class ColumnOrder
{
public:
    // Positions in rows (indexes into entries) in the order of column's folded texts;
    // descending reverses that order. Rows whose texts are equal keep their present order.
    static std::vector<int> positions(const ContentArray &entries, const std::vector<int> &rows,
                                      int column, bool ascending);
};
