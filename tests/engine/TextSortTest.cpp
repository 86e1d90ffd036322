// The radix text sort against a plain stable sort: random texts over a few characters, with
// shared prefixes, texts that begin others, zero units (the padding of its words) and lengths
// around the word size, both for UTF-16 units and for bytes.

#include "engine/TextSort.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

template <class Char> void expectPlainOrder(unsigned seed, int count, int maxLength)
{
    std::mt19937 random(seed);
    const Char alphabet[] = {0, 1, 'a', 'b', Char(0x7F), Char(~Char(0))};
    std::vector<std::basic_string<Char>> strings(static_cast<size_t>(count));
    for (auto &text : strings) {
        // A shared stem makes long runs of equal words.
        text.assign(size_t(random() % 3) * 5, Char('s'));
        const int length = int(random() % unsigned(maxLength + 1));
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random() % 6]);
    }
    std::vector<TextRef<Char>> texts;
    for (size_t i = 0; i < strings.size(); ++i)
        texts.push_back({strings[i].data(), int(strings[i].size()), int(i)});
    std::vector<int> expected(strings.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = int(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return strings[size_t(a)] < strings[size_t(b)]; });

    sortTexts(texts);
    std::vector<int> order;
    for (const auto &text : texts)
        order.push_back(text.id);
    EXPECT_EQ(order, expected);
}

} // namespace

TEST(TextSortTest, OrdersAsAPlainStableSort)
{
    // Few texts take the small-range path only; many go through the partitions.
    const struct
    {
        int count, maxLength;
    } shapes[] = {{0, 3}, {1, 3}, {15, 6}, {200, 2}, {2000, 12}, {3000, 30}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.count << " texts up to " << shape.maxLength);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            expectPlainOrder<char16_t>(seed, shape.count, shape.maxLength);
            expectPlainOrder<uint8_t>(seed, shape.count, shape.maxLength);
        }
    }
}
