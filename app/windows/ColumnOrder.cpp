#include "app/windows/ColumnOrder.h"

#include "app/windows/EntryListModel.h"
#include "engine/TextSort.h"

#include <QHash>
#include <array>
#include <bit>
#include <numeric>
#include <type_traits>

namespace {

using Keys = std::vector<quint64>;

// Positions 0..n-1 ordered by their keys (descending: reversed), equal keys in position order:
// a least-significant-byte-first radix sort, stable by construction; passes over a byte that
// every key shares are skipped.
std::vector<int> orderByKeys(Keys keys, bool ascending)
{
    const size_t count = keys.size();
    if (!ascending)
        for (quint64 &key : keys)
            key = ~key;
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> spareOrder(count);
    Keys spareKeys(count);
    for (int shift = 0; shift < 64 && count > 1; shift += 8) {
        std::array<size_t, 256> start{};
        for (quint64 key : keys)
            ++start[(key >> shift) & 0xFF];
        if (start[(keys[0] >> shift) & 0xFF] == count)
            continue;
        size_t sum = 0;
        for (size_t &at : start)
            sum += std::exchange(at, sum);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = start[(keys[i] >> shift) & 0xFF]++;
            spareOrder[at] = order[i];
            spareKeys[at] = keys[i];
        }
        order.swap(spareOrder);
        keys.swap(spareKeys);
    }
    return order;
}

// Texts folded as QString::toCaseFolded folds them, end to end in one buffer.
class FoldedTexts
{
public:
    explicit FoldedTexts(size_t count)
    {
        m_start.reserve(count + 1);
        m_start.push_back(0);
    }

    void append(QStringView text)
    {
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            // Case folding changes only A-Z among the ASCII characters.
            for (QChar c : text) {
                const char16_t unit = c.unicode();
                m_chars.push_back(unit >= 'A' && unit <= 'Z' ? char16_t(unit + 32) : unit);
            }
        } else {
            const QString folded = text.toString().toCaseFolded();
            const auto *units = reinterpret_cast<const char16_t *>(folded.utf16());
            m_chars.insert(m_chars.end(), units, units + folded.size());
        }
        m_start.push_back(m_chars.size());
    }

    size_t size() const { return m_start.size() - 1; }
    const char16_t *chars(size_t i) const { return m_chars.data() + m_start[i]; }
    int length(size_t i) const { return int(m_start[i + 1] - m_start[i]); }

private:
    std::vector<char16_t> m_chars;
    std::vector<size_t> m_start;
};

// Keys in the order of the texts, equal for equal texts: the texts are sorted once and each
// gets its rank.
Keys textKeys(const FoldedTexts &texts)
{
    const size_t count = texts.size();
    Keys keys(count);
    std::vector<TextRef<char16_t>> refs(count);
    for (size_t i = 0; i < count; ++i)
        refs[i] = {texts.chars(i), texts.length(i), int(i)};
    sortTexts(refs);
    quint64 rank = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0 && !std::equal(refs[k].chars, refs[k].chars + refs[k].length, refs[k - 1].chars,
                                 refs[k - 1].chars + refs[k - 1].length))
            ++rank;
        keys[size_t(refs[k].id)] = rank;
    }
    return keys;
}

// Keys of texts of at most eight units, each unit below 256 (CRCs): the units big-endian,
// padded with zero bytes, which sort before any unit. False when a text does not fit.
bool packedTextKeys(const FoldedTexts &texts, Keys &keys)
{
    keys.assign(texts.size(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int length = texts.length(i);
        if (length > 8)
            return false;
        quint64 key = 0;
        for (int at = 0; at < 8; ++at) {
            const quint64 unit = at < length ? texts.chars(i)[at] : 0;
            if (at < length && (unit == 0 || unit > 0xFF))
                return false;
            key = (key << 8) | unit;
        }
        keys[i] = key;
    }
    return true;
}

// Keys of the texts of rows in one column: short texts packed, others ranked.
Keys columnTextKeys(const ContentArray &entries, const std::vector<int> &rows, int column)
{
    FoldedTexts texts(rows.size());
    char16_t crcDigits[8];
    for (int row : rows) {
        const ContentType &entry = entries.at(row);
        if (column == EntryListModel::NameColumn)
            texts.append(entry.FileName);
        else if (column == EntryListModel::CrcColumn)
            texts.append(entry.CRC.view(crcDigits));
        else
            texts.append(EntryListModel::columnText(entry, column));
    }
    Keys keys;
    if (!packedTextKeys(texts, keys))
        keys = textKeys(texts);
    return keys;
}

// Columns with few distinct texts (type, folder): each distinct text is folded and ranked once.
Keys repeatedTextKeys(const ContentArray &entries, const std::vector<int> &rows,
                      const SharedText ContentType::*field)
{
    QHash<QString, int> idOf;
    std::vector<int> ids(rows.size());
    FoldedTexts distinct(64);
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString &text = (entries.at(rows[i]).*field).text();
        auto found = idOf.constFind(text);
        if (found == idOf.constEnd()) {
            found = idOf.insert(text, int(distinct.size()));
            distinct.append(text);
        }
        ids[i] = *found;
    }
    const Keys distinctKeys = textKeys(distinct);
    Keys keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = distinctKeys[size_t(ids[i])];
    return keys;
}

// Numbers (sizes, ratios) in the order of their values: the value itself, moved so that negative
// numbers (an unknown packed size) come before zero.
template <class Number>
Keys numberKeys(const ContentArray &entries, const std::vector<int> &rows,
                Number ContentType::*field)
{
    Keys keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Number value = entries.at(rows[i]).*field;
        if constexpr (std::is_signed_v<Number>)
            keys[i] = quint64(qint64(value)) ^ (quint64(1) << 63);
        else
            keys[i] = quint64(value);
    }
    return keys;
}

// Times in time order: the bits of a double, turned so that their unsigned order is the order
// of the values (negative values have every bit flipped, others only the sign bit).
Keys timeKeys(const ContentArray &entries, const std::vector<int> &rows)
{
    Keys keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const quint64 bits = std::bit_cast<quint64>(entries.at(rows[i]).Time);
        keys[i] = (bits >> 63) ? ~bits : bits ^ (quint64(1) << 63);
    }
    return keys;
}

} // namespace

std::vector<int> ColumnOrder::positions(const ContentArray &entries, const std::vector<int> &rows,
                                        int column, bool ascending)
{
    // The keys are made walking the entries in the order of the array, which is the order of
    // memory, not of the rows: on a million entries that walk is several times faster.
    std::vector<int> positionOf(size_t(entries.size()), -1);
    for (size_t at = 0; at < rows.size(); ++at)
        positionOf[size_t(rows[at])] = int(at);
    std::vector<int> visited, visitedPosition;
    visited.reserve(rows.size());
    visitedPosition.reserve(rows.size());
    for (size_t entry = 0; entry < positionOf.size(); ++entry) {
        if (positionOf[entry] >= 0) {
            visited.push_back(int(entry));
            visitedPosition.push_back(positionOf[entry]);
        }
    }

    Keys keys;
    switch (column) {
    case EntryListModel::TypeColumn:
        keys = repeatedTextKeys(entries, visited, &ContentType::TypeName);
        break;
    case EntryListModel::PathColumn:
        keys = repeatedTextKeys(entries, visited, &ContentType::Path);
        break;
    case EntryListModel::EncryptedColumn:
        // "" before "*".
        keys.resize(visited.size());
        for (size_t i = 0; i < visited.size(); ++i)
            keys[i] = entries.at(visited[i]).Encrypted ? 1 : 0;
        break;
    case EntryListModel::SizeColumn:
        keys = numberKeys(entries, visited, &ContentType::Size);
        break;
    case EntryListModel::PackedColumn:
        keys = numberKeys(entries, visited, &ContentType::PackedSize);
        break;
    case EntryListModel::RatioColumn:
        keys = numberKeys(entries, visited, &ContentType::Ratio);
        break;
    case EntryListModel::ModifiedColumn:
        keys = timeKeys(entries, visited);
        break;
    default:
        keys = columnTextKeys(entries, visited, column);
        break;
    }
    Keys byPosition(keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
        byPosition[size_t(visitedPosition[k])] = keys[k];
    return orderByKeys(std::move(byPosition), ascending);
}
