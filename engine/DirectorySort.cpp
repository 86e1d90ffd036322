// TCakDir2::Sort: a three-way partition sort around the middle entry. Equal entries keep their
// order and the pivot goes before its equals, so the order of entries that compare equal is
// exactly that of the recursive partition scheme; the time key treats times less than half a
// day apart as equal, which is not transitive, and this scheme still gives one defined result.
// The partitions are kept on an explicit work list, so no input can exhaust the call stack, and
// a range that keeps partitioning badly (organ-pipe shapes against the middle pivot) is finished
// by a merge sort, so no input takes quadratic time.

#include "engine/CakDir2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// Text order that ignores the case of the ASCII letters: a-z are compared as A-Z.
QString foldAscii(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    return folded;
}

template <class T>
int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Per-entry sort keys computed once, so that comparisons do no allocation.
struct SortKeys
{
    std::vector<QString> text; // the key's text (text keys only)
    std::vector<QString> name;
    std::vector<QString> path;
};

class EntryComparer
{
public:
    EntryComparer(const ContentArray &items, SortByType key, bool ascending)
        : m_items(items), m_key(key), m_ascending(ascending)
    {
        const qsizetype n = items.size();
        m_keys.name.reserve(n);
        m_keys.path.reserve(n);
        QHash<QString, QString> foldedPaths; // folders repeat: fold each once
        for (const ContentType &entry : items) {
            m_keys.name.push_back(foldAscii(entry.FileName));
            auto found = foldedPaths.constFind(entry.Path);
            if (found == foldedPaths.cend())
                found = foldedPaths.insert(entry.Path, foldAscii(entry.Path));
            m_keys.path.push_back(found.value());
        }
        if (key == _FType || key == _FCRC || key == _FArchive) {
            m_keys.text.reserve(n);
            for (const ContentType &entry : items)
                m_keys.text.push_back(foldAscii(textOf(entry)));
        }
    }

    // > 0 puts e before the pivot, < 0 after it.
    int compare(int e, int p) const { return compare(e, p, false); }

    // A strict weak order for the merge-sort fallback: times compare exactly there.
    bool before(int a, int b) const { return compare(a, b, true) > 0; }

private:
    int compare(int e, int p, bool exactTime) const
    {
        int c = keyCompare(e, p, exactTime);
        if (c == 0)
            c = clamp(m_keys.name[e].compare(m_keys.name[p]));
        if (c == 0)
            c = clamp(m_keys.path[e].compare(m_keys.path[p]));
        return m_ascending ? -c : c;
    }

    static int clamp(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

    QString textOf(const ContentType &entry) const
    {
        switch (m_key) {
        case _FType:
            return entry.TypeName;
        case _FCRC:
            return entry.CRC;
        default:
            return entry.ArchiveName;
        }
    }

    int keyCompare(int e, int p, bool exactTime) const
    {
        const ContentType &a = m_items.at(e);
        const ContentType &b = m_items.at(p);
        switch (m_key) {
        case _FName:
            return clamp(m_keys.name[e].compare(m_keys.name[p]));
        case _FDefPath:
            return clamp(m_keys.path[e].compare(m_keys.path[p]));
        case _FType:
        case _FCRC:
        case _FArchive:
            return clamp(m_keys.text[e].compare(m_keys.text[p]));
        case _FSize:
            return sign(a.Size, b.Size);
        case _FPSize:
            return sign(a.PackedSize, b.PackedSize);
        case _FRatio:
            return sign(a.Ratio, b.Ratio);
        case _FTime: {
            if (exactTime)
                return sign(a.Time, b.Time);
            // Whole days, rounded half to even: times under half a day apart are equal.
            const double days = std::nearbyint(a.Time - b.Time);
            return days < 0 ? -1 : (days > 0 ? 1 : 0);
        }
        }
        return 0;
    }

    const ContentArray &m_items;
    SortByType m_key;
    bool m_ascending;
    SortKeys m_keys;
};

} // namespace

void TCakDir2::Sort(bool ascending, SortByType key)
{
    const int n = Count();
    if (n < 2)
        return;

    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;

    const EntryComparer comparer(Items, key, ascending);
    std::vector<int> before, equal, after;
    struct Range
    {
        int first, last, depth; // [first, last) of order
    };
    const int depthLimit = 2 * std::bit_width(unsigned(n)) + 8;
    std::vector<Range> work{{0, n, 0}};
    while (!work.empty()) {
        const auto [first, last, depth] = work.back();
        work.pop_back();
        const int size = last - first;
        if (size < 2)
            continue;
        if (depth > depthLimit) {
            std::stable_sort(order.begin() + first, order.begin() + last,
                             [&](int a, int b) { return comparer.before(a, b); });
            continue;
        }
        const int pivotAt = first + size / 2;
        const int pivot = order[pivotAt];
        before.clear();
        equal.clear();
        after.clear();
        for (int i = first; i < last; ++i) {
            if (i == pivotAt)
                continue;
            const int c = comparer.compare(order[i], pivot);
            (c > 0 ? before : c < 0 ? after : equal).push_back(order[i]);
        }
        int out = first;
        for (int index : before)
            order[out++] = index;
        order[out++] = pivot;
        for (int index : equal)
            order[out++] = index;
        for (int index : after)
            order[out++] = index;
        work.push_back({first, first + int(before.size()), depth + 1});
        work.push_back({last - int(after.size()), last, depth + 1});
    }

    ContentArray sorted;
    sorted.reserve(n);
    for (int index : order)
        sorted.append(Items.at(index));
    Items = std::move(sorted);
    invalidateEntryIndex();
}
