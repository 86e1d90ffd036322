// TCakDir2::Sort: a three-way partition sort around the middle entry. Equal entries keep their
// order and the pivot goes before its equals, so the order of entries that compare equal is
// exactly that of the recursive partition scheme; the time key treats times less than half a
// day apart as equal, which is not transitive, and this scheme still gives one defined result.
// The partitions are kept on an explicit work list, so no input can exhaust the call stack, and
// a range that keeps partitioning badly (organ-pipe shapes against the middle pivot) is finished
// by a merge sort, so no input takes quadratic time.
//
// Texts are turned into ranks first, so that the partitions compare small records that travel
// with the entries' indexes, not strings scattered over memory.

#include "engine/CakDir2.h"
#include "engine/TextSort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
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

enum class Repeats { Few, Many };

// For every entry, the rank of one of its texts in the case-ignoring order; texts equal in that
// order share a rank. Texts that repeat a lot (folders, type names, archive names) are folded
// and ordered once per distinct text; mostly distinct ones (file names) skip that bookkeeping.
template <class Field>
std::vector<int> rankTexts(const ContentArray &items, Field field, Repeats repeats)
{
    std::vector<QString> texts;
    std::vector<int> ranks(items.size());
    if (repeats == Repeats::Many) {
        QHash<QString, int> distinct;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString &text = field(items.at(i));
            auto found = distinct.constFind(text);
            if (found == distinct.cend()) {
                found = distinct.insert(text, int(texts.size()));
                texts.push_back(foldAscii(text));
            }
            ranks[i] = found.value();
        }
    } else {
        texts.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            texts.push_back(foldAscii(field(items.at(i))));
            ranks[i] = int(i);
        }
    }

    std::vector<TextRef<char16_t>> keys;
    keys.reserve(texts.size());
    for (size_t id = 0; id < texts.size(); ++id)
        keys.push_back({reinterpret_cast<const char16_t *>(texts[id].utf16()),
                        int(texts[id].size()), int(id)});
    sortTexts(keys);
    std::vector<int> rankOfText(texts.size());
    int rank = 0;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && texts[keys[k].id] != texts[keys[k - 1].id])
            ++rank;
        rankOfText[keys[k].id] = rank;
    }
    for (int &r : ranks)
        r = rankOfText[r];
    return ranks;
}

// Ranks of the entries' CRC texts. When every CRC is empty or a number of the same digit count
// (the usual case), the text order is the numeric order with the empty text first, and no text
// is made.
std::vector<int> crcRanks(const ContentArray &items)
{
    int digits = 0;
    bool sameForm = true;
    for (const ContentType &entry : items) {
        if (entry.CRC.isEmpty())
            continue;
        if (!entry.CRC.isNumber() || (digits != 0 && entry.CRC.size() != digits)) {
            sameForm = false;
            break;
        }
        digits = int(entry.CRC.size());
    }
    if (!sameForm) {
        std::vector<QString> texts;
        texts.reserve(size_t(items.size()));
        for (const ContentType &entry : items)
            texts.push_back(entry.CRC.toString());
        return rankTexts(
            items,
            [&texts, first = items.constData()](const ContentType &e) -> const QString & {
                return texts[size_t(&e - first)];
            },
            Repeats::Few);
    }
    std::vector<qint64> values;
    values.reserve(size_t(items.size()));
    for (const ContentType &entry : items)
        values.push_back(entry.CRC.isEmpty() ? -1 : qint64(entry.CRC.value()));
    std::vector<qint64> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<int> ranks(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ranks[i] = int(std::lower_bound(sorted.begin(), sorted.end(), values[i]) - sorted.begin());
    return ranks;
}

// What the comparisons read of one entry.
struct SortItem
{
    qint64 number; // size, packed size, ratio, or the rank of the key's text
    double time;
    int name;  // rank of the file name
    int path;  // rank of the folder path
    int index; // position in Items
};

template <class T> int sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

class ItemComparer
{
public:
    ItemComparer(SortByType key, bool ascending) : m_byTime(key == _FTime), m_ascending(ascending)
    {
    }

    // > 0 puts e before the pivot p, < 0 after it.
    int compare(const SortItem &e, const SortItem &p) const { return compare(e, p, false); }

    // A strict weak order for the merge-sort fallback: times compare exactly there.
    bool before(const SortItem &a, const SortItem &b) const { return compare(a, b, true) > 0; }

private:
    int compare(const SortItem &e, const SortItem &p, bool exactTime) const
    {
        int c;
        if (!m_byTime)
            c = sign(e.number, p.number);
        else if (exactTime)
            c = sign(e.time, p.time);
        else
            c = sign(std::nearbyint(e.time - p.time), 0.0); // whole days, half to even
        if (c == 0)
            c = sign(e.name, p.name);
        if (c == 0)
            c = sign(e.path, p.path);
        return m_ascending ? -c : c;
    }

    bool m_byTime;
    bool m_ascending;
};

std::vector<SortItem> sortItems(const ContentArray &items, SortByType key)
{
    const std::vector<int> names = rankTexts(
        items, [](const ContentType &e) -> const QString & { return e.FileName; }, Repeats::Few);
    const std::vector<int> paths = rankTexts(
        items, [](const ContentType &e) -> const QString & { return e.Path; }, Repeats::Many);
    std::vector<int> texts;
    if (key == _FType)
        texts = rankTexts(
            items, [](const ContentType &e) -> const QString & { return e.TypeName; },
            Repeats::Many);
    else if (key == _FCRC)
        texts = crcRanks(items);
    else if (key == _FArchive)
        texts = rankTexts(
            items, [](const ContentType &e) -> const QString & { return e.ArchiveName; },
            Repeats::Many);

    std::vector<SortItem> result(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const ContentType &entry = items.at(i);
        SortItem &item = result[i];
        item.time = entry.Time;
        item.name = names[i];
        item.path = paths[i];
        item.index = int(i);
        switch (key) {
        case _FName:
            item.number = names[i];
            break;
        case _FDefPath:
            item.number = paths[i];
            break;
        case _FType:
        case _FCRC:
        case _FArchive:
            item.number = texts[i];
            break;
        case _FSize:
            item.number = qint64(entry.Size);
            break;
        case _FPSize:
            item.number = entry.PackedSize;
            break;
        case _FRatio:
            item.number = entry.Ratio;
            break;
        case _FTime:
            item.number = 0;
            break;
        }
    }
    return result;
}

} // namespace

void TCakDir2::Sort(bool ascending, SortByType key)
{
    const int n = Count();
    if (n < 2)
        return;

    std::vector<SortItem> order = sortItems(Items, key);
    const ItemComparer comparer(key, ascending);
    std::vector<SortItem> before, equal, after;
    struct Range
    {
        int first, last, depth; // [first, last) of order
    };
    const int depthLimit = 3 * std::bit_width(unsigned(n)) + 16;
    std::vector<Range> work{{0, n, 0}};
    while (!work.empty()) {
        const auto [first, last, depth] = work.back();
        work.pop_back();
        const int size = last - first;
        if (size < 2)
            continue;
        if (depth > depthLimit) {
            std::stable_sort(
                order.begin() + first, order.begin() + last,
                [&](const SortItem &a, const SortItem &b) { return comparer.before(a, b); });
            continue;
        }
        const int pivotAt = first + size / 2;
        const SortItem pivot = order[pivotAt];
        before.clear();
        equal.clear();
        after.clear();
        for (int i = first; i < last; ++i) {
            if (i == pivotAt)
                continue;
            const int c = comparer.compare(order[i], pivot);
            (c > 0 ? before : c < 0 ? after : equal).push_back(order[i]);
        }
        auto out = std::copy(before.begin(), before.end(), order.begin() + first);
        *out++ = pivot;
        out = std::copy(equal.begin(), equal.end(), out);
        std::copy(after.begin(), after.end(), out);
        work.push_back({first, first + int(before.size()), depth + 1});
        work.push_back({last - int(after.size()), last, depth + 1});
    }

    ContentArray sorted;
    sorted.reserve(n);
    if (Items.isDetached()) {
        // Nothing else shares the entries (the listing cache usually does): move them.
        ContentType *entries = Items.data();
        for (const SortItem &item : order)
            sorted.append(std::move(entries[item.index]));
    } else {
        for (const SortItem &item : order)
            sorted.append(Items.at(item.index));
    }
    Items = std::move(sorted);
    invalidateEntryIndex();
}
