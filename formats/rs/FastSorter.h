#pragma once
// TFastSorter: sorts the n + 1 suffixes of a block followed by a virtual end marker (smaller
// than every byte) by prefix doubling: a two-byte radix start, then passes that sort each
// unfinished group by the rank h positions further on (ternary split-end quicksort), h = 2, 4,
// 8, ... Row 0 of the table is always the marker alone (position n).

#include <QtGlobal>
#include <vector>

class TBlockMan;

class TFastSorter
{
public:
    // The rank, group and bucket arrays are borrowed from buffers.
    explicit TFastSorter(TBlockMan &buffers) : m_buffers(buffers) {}

    // table[0..n] receives the start positions of the sorted suffixes of block[0..n-1].
    void SortSuffixes(const quint8 *block, qint32 *table, int n);

private:
    struct PendingPart
    {
        int equalFirst;
        int equalLast;
        int smallerFirst;
        int smallerLast;
    };

    void pass(int h);
    void sortGroup(int a, int b, int h);
    int choosePivot(int a, int b, int h) const;

    TBlockMan &m_buffers;
    qint32 *m_table = nullptr; // row -> suffix position
    qint32 *m_rank = nullptr;  // suffix position -> first row of its group
    qint32 *m_group = nullptr; // group length at a group's first row; -k: k finished rows
    int m_n = 0;
    // Parts waiting while the greater part is sorted first; kept across blocks so that the
    // sort itself does not allocate once it has grown.
    std::vector<PendingPart> m_pending;
};
