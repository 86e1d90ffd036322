// The directory's flat entry index against a plain multimap: every position inserted under a
// hash is offered for it, across growth, shared hashes and hashes that only share their low 32
// bits or their first slot.

#include "engine/EntryIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

std::vector<int> candidates(const EntryIndex &index, size_t hash)
{
    std::vector<int> found;
    index.forEachCandidate(hash, [&found](int position) { found.push_back(position); });
    std::sort(found.begin(), found.end());
    return found;
}

// What the index must offer: the positions of every hash equal in its low 32 bits.
std::vector<int> expected(const std::multimap<quint32, int> &reference, size_t hash)
{
    std::vector<int> found;
    const auto range = reference.equal_range(quint32(hash));
    for (auto it = range.first; it != range.second; ++it)
        found.push_back(it->second);
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST(EntryIndexTest, OffersEveryPositionOfAHashAndNoOther)
{
    struct Case
    {
        const char *what;
        size_t (*hashOf)(std::mt19937_64 &random, int position);
    };
    const std::vector<Case> cases = {
        {"well spread hashes", [](std::mt19937_64 &random, int) { return size_t(random()); }},
        {"a few hashes shared by many positions",
         [](std::mt19937_64 &random, int) { return size_t(random() % 7) * 0x9E3779B97F4A7C15u; }},
        {"hashes differing only above 32 bits",
         [](std::mt19937_64 &random, int) { return size_t(random() % 50) << 32 | 12345u; }},
        {"hashes crowding into the same first slots",
         [](std::mt19937_64 &random, int) { return size_t(random() % 300) << 20; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 random(42);
        EntryIndex index;
        std::multimap<quint32, int> reference;
        std::vector<size_t> hashes;
        for (int position = 0; position < 5000; ++position) {
            const size_t hash = c.hashOf(random, position);
            index.insert(hash, position);
            reference.emplace(quint32(hash), position);
            hashes.push_back(hash);
            // Checked while the table grows, not only at the end.
            if (position % 997 == 0) {
                ASSERT_EQ(candidates(index, hash), expected(reference, hash)) << position;
            }
        }
        EXPECT_EQ(index.size(), 5000);
        for (size_t i = 0; i < hashes.size(); i += 13)
            ASSERT_EQ(candidates(index, hashes[i]), expected(reference, hashes[i])) << i;
        // A hash never inserted gets only what shares its low 32 bits (nothing here).
        EXPECT_EQ(candidates(index, 0xDEADBEEFCAFEF00Du), expected(reference, 0xDEADBEEFCAFEF00Du));
    }
}

TEST(EntryIndexTest, ClearAndReserveKeepNothingAndLoseNothing)
{
    EntryIndex index;
    EXPECT_TRUE(candidates(index, 7).empty()); // empty and never grown
    for (int position = 0; position < 100; ++position)
        index.insert(size_t(position % 10), position);
    index.reserve(10000); // growing keeps what is there
    EXPECT_EQ(candidates(index, 3), (std::vector<int>{3, 13, 23, 33, 43, 53, 63, 73, 83, 93}));
    index.clear();
    EXPECT_EQ(index.size(), 0);
    EXPECT_TRUE(candidates(index, 3).empty());
    index.insert(3, 5);
    EXPECT_EQ(candidates(index, 3), std::vector<int>{5});
}
