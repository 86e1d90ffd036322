#pragma once
// Ordering of many texts by their code units (UTF-16 units of names, bytes of collation keys):
// a three-way radix quicksort, which looks at each character of a shared prefix once instead
// of once per comparison, as file names share long prefixes. It partitions on a word of the
// next few characters kept beside each text, so a text's characters are read from memory once
// per word rather than once per partition step. Texts that are equal keep the order of their
// ids, so the result is that of a stable sort. A work list replaces recursion, so long texts
// cannot exhaust the stack.

#include <algorithm>
#include <cstdint>
#include <vector>

template <class Char> struct TextRef
{
    const Char *chars;
    int length;
    int id; // ties between equal texts go by id
};

namespace TextSortDetail {

template <class Char> struct Slot
{
    uint64_t word; // the characters from the range's depth on, end padded with zeros
    TextRef<Char> text;
};

template <class Char> constexpr int kWordChars = int(64 / (8 * sizeof(Char)));

// The characters of text from depth on, big-endian; after its end, zeros. Two texts whose words
// differ are ordered by their words: at the first differing character either both have one, or
// the one that has ended is the start of the other.
template <class Char> uint64_t wordAt(const TextRef<Char> &text, int depth)
{
    constexpr int bits = 8 * int(sizeof(Char));
    uint64_t word = 0;
    for (int i = 0; i < kWordChars<Char>; ++i) {
        const int at = depth + i;
        word = (word << bits) | (at < text.length ? uint64_t(text.chars[at]) : 0);
    }
    return word;
}

template <class Char> bool less(const TextRef<Char> &a, const TextRef<Char> &b, int depth)
{
    const int common = std::min(a.length, b.length);
    for (int i = depth; i < common; ++i)
        if (a.chars[i] != b.chars[i])
            return a.chars[i] < b.chars[i];
    if (a.length != b.length)
        return a.length < b.length;
    return a.id < b.id;
}

} // namespace TextSortDetail

// Orders texts by code units (unsigned), a text before every longer text it begins, equal
// texts by id.
template <class Char> void sortTexts(std::vector<TextRef<Char>> &texts)
{
    using Slot = TextSortDetail::Slot<Char>;
    constexpr int wordChars = TextSortDetail::kWordChars<Char>;
    std::vector<Slot> words(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        words[i] = {TextSortDetail::wordAt(texts[i], 0), texts[i]};

    // Every slot of a range holds the word at the range's depth.
    struct Range
    {
        int first, count, depth;
    };
    std::vector<Range> work{{0, int(words.size()), 0}};
    while (!work.empty()) {
        const Range range = work.back();
        work.pop_back();
        const int count = range.count, depth = range.depth;
        Slot *a = words.data() + range.first;
        if (count < 16) {
            std::sort(a, a + count, [depth](const Slot &x, const Slot &y) {
                return TextSortDetail::less(x.text, y.text, depth);
            });
            continue;
        }
        // Median of three words as the pivot.
        const uint64_t w0 = a[0].word, w1 = a[count / 2].word, w2 = a[count - 1].word;
        const uint64_t pivot = std::max(std::min(w0, w1), std::min(std::max(w0, w1), w2));
        int lt = 0, i = 0, gt = count;
        while (i < gt) {
            const uint64_t w = a[i].word;
            if (w < pivot)
                std::swap(a[lt++], a[i++]);
            else if (w > pivot)
                std::swap(a[i], a[--gt]);
            else
                ++i;
        }
        work.push_back({range.first, lt, depth});
        work.push_back({range.first + gt, count - gt, depth});
        // Among equal words, the texts that end within the word are starts of one another (or
        // of the longer texts, which go on with zeros): shorter first, then by id. The others
        // go on at the next word.
        Slot *equal = a + lt;
        Slot *longer = std::partition(
            equal, a + gt, [&](const Slot &slot) { return slot.text.length <= depth + wordChars; });
        std::sort(equal, longer, [](const Slot &x, const Slot &y) {
            return x.text.length != y.text.length ? x.text.length < y.text.length
                                                  : x.text.id < y.text.id;
        });
        for (Slot *slot = longer; slot != a + gt; ++slot)
            slot->word = TextSortDetail::wordAt(slot->text, depth + wordChars);
        if (a + gt - longer > 1)
            work.push_back({int(longer - words.data()), int(a + gt - longer), depth + wordChars});
    }
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = words[i].text;
}
