#include "formats/rs/FastSorter.h"

#include "formats/rs/BlockMan.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

void TFastSorter::SortSuffixes(const quint8 *block, qint32 *table, int n)
{
    TBlockMan &buffers = m_buffers;
    m_table = table;
    m_rank = buffers.RankBuf();
    m_group = buffers.GroupBuf();
    m_n = n;

    table[0] = n;
    m_rank[n] = 0;
    m_group[0] = -1;
    if (n == 0)
        return;

    // Two-byte buckets, linked through the rank array. The last position pairs its byte with 0
    // and is pushed last, so it heads its list.
    qint32 *heads = buffers.BucketHeads();
    std::fill(heads, heads + TBlockMan::NumBuckets, -1);
    qint32 *link = m_rank;
    for (int i = 0; i + 1 < n; ++i) {
        const int key = block[i] << 8 | block[i + 1];
        link[i] = heads[key];
        heads[key] = i;
    }
    const int lastKey = block[n - 1] << 8;
    link[n - 1] = heads[lastKey];
    heads[lastKey] = n - 1;

    int row = 1;
    for (int key = 0; key < TBlockMan::NumBuckets; ++key) {
        int p = heads[key];
        if (p < 0)
            continue;
        if (key == lastKey) {
            // The suffix that ends the block is smaller than every longer one with its byte.
            const int next = link[p];
            table[row] = p;
            m_rank[p] = row;
            m_group[row] = 1;
            ++row;
            p = next;
            if (p < 0)
                continue;
        }
        const int first = row;
        while (p >= 0) {
            const int next = link[p]; // read before the rank overwrites the link
            table[row++] = p;
            m_rank[p] = first;
            p = next;
        }
        m_group[first] = row - first;
    }

    for (int h = 2; std::abs(m_group[0]) < n; h *= 2)
        pass(h);
}

void TFastSorter::pass(int h)
{
    int i = 0;
    int finished = 0; // length of the run of finished rows that ends before row i
    while (i <= m_n) {
        const int length = m_group[i];
        if (length < 0) {
            finished -= length;
            i -= length;
        } else if (length == 1) {
            ++finished;
            ++i;
        } else {
            if (finished > 0) {
                m_group[i - finished] = -finished;
                finished = 0;
            }
            sortGroup(i, i + length - 1, h);
            i += length;
        }
    }
    if (finished > 0)
        m_group[i - finished] = -finished;
}

namespace {

int medianOf3(int x, int y, int z)
{
    return std::max(std::min(x, y), std::min(std::max(x, y), z));
}

} // namespace

int TFastSorter::choosePivot(int a, int b, int h) const
{
    const auto key = [this, h](int row) { return m_rank[m_table[row] + h]; };
    const int mid = a + (b - a) / 2;
    if (b - a < 40)
        return medianOf3(key(a), key(mid), key(b));
    // Large groups: the median of three medians. A previous split leaves the rows with
    // finished successors at both ends of a group, where a plain median of the ends and the
    // middle would keep picking them and split off two rows per partition.
    const int step = (b - a) / 8;
    return medianOf3(medianOf3(key(a), key(a + step), key(a + 2 * step)),
                     medianOf3(key(mid - step), key(mid), key(mid + step)),
                     medianOf3(key(b - 2 * step), key(b - step), key(b)));
}

void TFastSorter::sortGroup(int a, int b, int h)
{
    // Every suffix of a group of two or more is longer than h, so p + h <= n.
    const auto key = [this, h](int row) { return m_rank[m_table[row] + h]; };
    const auto swapRows = [this](int x, int y) { std::swap(m_table[x], m_table[y]); };
    const std::size_t base = m_pending.size();
    for (;;) {
        if (a < b) {
            const int pivot = choosePivot(a, b, h);

            // Split-end partition: equal keys gather at both ends, then move to the middle.
            int pa = a, pb = a, pc = b, pd = b;
            for (;;) {
                for (; pb <= pc; ++pb) {
                    const int k = key(pb);
                    if (k > pivot)
                        break;
                    if (k == pivot)
                        swapRows(pa++, pb);
                }
                for (; pc >= pb; --pc) {
                    const int k = key(pc);
                    if (k < pivot)
                        break;
                    if (k == pivot)
                        swapRows(pc, pd--);
                }
                if (pb > pc)
                    break;
                swapRows(pb++, pc--);
            }
            int s = std::min(pa - a, pb - pa);
            for (int k = 0; k < s; ++k)
                swapRows(a + k, pb - s + k);
            s = std::min(pd - pc, b - pd);
            for (int k = 0; k < s; ++k)
                swapRows(pb + k, b - s + 1 + k);

            const int smaller = pb - pa;
            const int greater = pd - pc;
            m_pending.push_back({a + smaller, b - greater, a, a + smaller - 1});
            a = b - greater + 1; // the greater part first
            continue;
        }
        if (a == b) {
            m_rank[m_table[a]] = a;
            m_group[a] = 1;
        }
        if (m_pending.size() == base)
            return;
        const PendingPart part = m_pending.back();
        m_pending.pop_back();
        for (int r = part.equalFirst; r <= part.equalLast; ++r)
            m_rank[m_table[r]] = part.equalFirst;
        m_group[part.equalFirst] = part.equalLast - part.equalFirst + 1;
        a = part.smallerFirst;
        b = part.smallerLast;
    }
}
