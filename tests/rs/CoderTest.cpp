// The structured arithmetic coder: run code, the adaptive models, and round trips through the
// bit file.

#include "formats/rs/BitFile.h"
#include "formats/rs/StrucAriDecoder.h"
#include "formats/rs/StrucAriEncoder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// Ranks at positions 1..n, as the transform leaves them.
std::vector<quint8> ranksOf(const std::vector<int> &values)
{
    // Slot 0 stays zero and carries no rank; the helpers pass n = size - 1, so only slots 1..n are
    // coded.
    std::vector<quint8> ranks(values.size() + 1, 0);
    for (size_t i = 0; i < values.size(); ++i)
        ranks[i + 1] = quint8(values[i]);
    return ranks;
}

std::vector<int> symbolsOf(const std::vector<quint8> &ranks)
{
    std::vector<int> symbols;
    // Collects, in order, each symbol the encoder's symbol stage yields for ranks 1..n, with no
    // arithmetic coding, so the mapping can be checked on its own.
    TStrucAriEncoder::ForEachSymbol(ranks.data(), int(ranks.size()) - 1,
                                    [&](int s) { symbols.push_back(s); });
    return symbols;
}

TEST(RsRunCode, RunsOfZerosBecomeBinaryDigits)
{
    struct Case
    {
        int length;
        std::vector<int> digits;
    };
    // A run of L zeros reads as L + 1 in binary with the top bit dropped, least significant digit
    // first: for L = 5, 6 is 110, dropping the top bit leaves 10, emitted as 0 then 1.
    const std::vector<Case> cases = {
        {1, {0}},    {2, {1}},       {3, {0, 0}},     {4, {1, 0}},        {5, {0, 1}},
        {6, {1, 1}}, {7, {0, 0, 0}}, {14, {1, 1, 1}}, {15, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<int> expected = c.digits;
        // Symbol 257 closes every block, so each expected sequence ends with it.
        expected.push_back(257);
        EXPECT_EQ(symbolsOf(ranksOf(std::vector<int>(c.length, 0))), expected)
            << "run of " << c.length;
    }
    // 409600 lies between 2^18 and 2^19, so it has 19 binary digits; dropping the top one leaves
    // 18 run digits, plus the closing 257.
    const std::vector<int> longRun = symbolsOf(ranksOf(std::vector<int>(409599, 0)));
    EXPECT_EQ(longRun.size(), 18u + 1u);
}

TEST(RsRunCode, BlocksMapToSymbols)
{
    struct Case
    {
        const char *what;
        std::vector<int> ranks;
        std::vector<int> symbols;
    };
    // A nonzero rank r becomes symbol r + 1 (97 to 98, 255 to 256), leaving 0 and 1 for run
    // digits; in the last case the runs of one and two zeros give 0 and 1.
    const std::vector<Case> cases = {
        {"empty", {}, {257}},
        {"one rank", {97}, {98, 257}},
        {"five equal bytes of value 3", {3, 0, 0, 0, 0}, {4, 1, 0, 257}},
        {"value 0, three times", {0, 0, 0}, {0, 0, 257}},
        {"rank 255 and runs between", {255, 0, 1, 0, 0, 2}, {256, 0, 2, 1, 3, 257}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(symbolsOf(ranksOf(c.ranks)), c.symbols) << c.what;
}

TEST(RsHeadModel, GroupsCoverTheAlphabet)
{
    struct Case
    {
        int symbol;
        int group;
    };
    // Each group g from 2 to 7 holds symbols 2^(g-1) to 2^g - 1; group 8 runs from 128 to 257 and
    // so also takes the end symbol.
    const std::vector<Case> cases = {{0, 0},   {1, 1},   {2, 2},   {3, 2},  {4, 3},
                                     {8, 4},   {15, 4},  {16, 5},  {63, 6}, {64, 7},
                                     {127, 7}, {128, 8}, {256, 8}, {257, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(THeadAriModel::GroupOf(c.symbol), c.group) << c.symbol;
    THeadAriModel model;
    // Within group 8 a symbol's index is its offset from 128 plus one, since indexes start at 1.
    EXPECT_EQ(model.GroupModels[8].IndexOfSymbol[256 - 128], 129); // offset 128
    EXPECT_EQ(model.GroupModels[8].IndexOfSymbol[257 - 128], 130); // offset 129
    // A fresh model gives each symbol and one tail slot a frequency of 1: nine groups plus the
    // tail make 10, and group 4's eight symbols plus the tail make 9.
    EXPECT_EQ(model.Head.Total(), 10);
    EXPECT_EQ(model.GroupModels[4].Total(), 9);
}

// Sets the frequencies of a model by hand and recomputes the cumulative ones.
void setFrequencies(TGroupAriModel &model, const std::vector<int> &freq)
{
    // Only the given indexes are written; any entries past freq.size() keep their values.
    for (size_t k = 0; k < freq.size(); ++k)
        model.Freq[k] = freq[k];
    int cum = 0;
    // CumFreq[k] becomes the sum of Freq over the indexes above k, so CumFreq[N+1] is 0; Freq[0]
    // is added only after CumFreq[0] is set, so it never counts.
    for (int k = model.N + 1; k >= 0; --k) {
        model.CumFreq[k] = cum;
        cum += model.Freq[k];
    }
}

// The coder scales the range by a tabled reciprocal of the model total instead of dividing; the
// quotient must be the division's for every total a model reaches and every range the coder
// holds, including the ends of both.
TEST(RsGroupModel, ScaleIsTheIntegerQuotient)
{
    std::mt19937 rng(11);
    const std::vector<int> ranges = {1,     2,     3,     255,   256,   4095,
                                     16384, 32767, 32768, 49151, 65535, 65536};
    for (int total = 1; total <= 8192 + 40; ++total) {
        // Each total is tried with its ends and midpoint plus four random cumulatives from 0 to
        // total inclusive, so both zero and full-range quotients occur.
        std::vector<int> cumulatives = {0, 1, total / 2, total - 1, total};
        for (int k = 0; k < 4; ++k)
            cumulatives.push_back(int(rng() % unsigned(total + 1)));
        std::vector<int> someRanges = ranges;
        for (int k = 0; k < 4; ++k)
            someRanges.push_back(1 + int(rng() % 65536u));
        // ASSERT stops at the first mismatch instead of reporting every failing combination; the
        // reference quotient is computed in 64 bits.
        for (const int range : someRanges)
            for (const int cumulative : cumulatives)
                ASSERT_EQ(TGroupAriModel::Scale(range, cumulative, total),
                          int(qint64(range) * cumulative / total))
                    << "range " << range << " cumulative " << cumulative << " total " << total;
    }
}

TEST(RsGroupModel, UpdateWalksDownOnlyThroughEqualNeighbours)
{
    struct Case
    {
        const char *what;
        std::vector<int> freq; // indexes 0..N+1 (N = 9, the head model's size)
        int index;
        std::vector<int> freqAfter;
        std::vector<int> symbolsAfter; // SymbolAtIndex[1..N]
    };
    const std::vector<int> identity = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Each Update adds 32 here (1 to 33, 40 to 72, 17 to 49). In the first case index 4 passes
    // equal neighbours 3, 2 and 1 and swaps with index 1, so symbol 3 moves to index 1 and symbol
    // 0 takes index 4; in the third case the walk stops at index 2 because index 1 holds 50.
    const std::vector<Case> cases = {
        {"fresh model: the first index takes it",
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         4,
         {0, 33, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         {3, 1, 2, 0, 4, 5, 6, 7, 8}},
        {"equal frequency further down, not adjacent: stays",
         {0, 40, 20, 40, 7, 1, 1, 1, 1, 1, 1},
         3,
         {0, 40, 20, 72, 7, 1, 1, 1, 1, 1, 1},
         identity},
        {"run of equal frequencies directly below",
         {0, 50, 17, 17, 17, 1, 1, 1, 1, 1, 1},
         4,
         {0, 50, 49, 17, 17, 1, 1, 1, 1, 1, 1},
         {0, 3, 2, 1, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        TGroupAriModel model;
        // Symbols 0..8 give N = 9, matching the eleven-entry freq vectors.
        model.Reset(0, 8, 4096, 32);
        setFrequencies(model, c.freq);
        model.Update(c.index);
        for (size_t k = 0; k < c.freqAfter.size(); ++k)
            EXPECT_EQ(model.Freq[k], c.freqAfter[k]) << c.what << " Freq[" << k << "]";
        // The expected total sums all eleven entries, the tail included.
        int total = 0;
        for (int f : c.freqAfter)
            total += f;
        EXPECT_EQ(model.Total(), total) << c.what;
        for (int k = 1; k <= 9; ++k) {
            EXPECT_EQ(model.SymbolAtIndex[k], c.symbolsAfter[k - 1]) << c.what << " index " << k;
            // Both maps must stay inverse to each other after the swap.
            EXPECT_EQ(model.IndexOfSymbol[model.SymbolAtIndex[k]], k) << c.what;
        }
    }
}

TEST(RsGroupModel, GroupFourHalvesAtItsHundredAndTwentiethSymbol)
{
    TGroupAriModel model;
    model.Reset(8, 15, 128, 1);
    // Eight symbols and the tail start the total at 9; 119 updates raise index 1 to 120 and the
    // total to exactly 128, the value passed as Reset's third argument, with no halving yet.
    for (int i = 0; i < 119; ++i)
        model.Update(1);
    EXPECT_EQ(model.Freq[1], 120);
    EXPECT_EQ(model.Total(), 128);
    // This 120th update finds the total at 128 and halves before adding.
    model.Update(1);
    // (120 + 1) / 2 = 60 and seven times (1 + 1) / 2 = 1, plus the tail's 1, then + 1.
    EXPECT_EQ(model.Freq[1], 61);
    EXPECT_EQ(model.Freq[2], 1);
    EXPECT_EQ(model.Total(), 69);
    // CumFreq[1] counts what lies above index 1: seven symbols of 1 and the tail's 1.
    EXPECT_EQ(model.CumFreq[1], 8);
}

class RsCoderRoundTrip : public ::testing::Test
{
protected:
    // Encodes the ranks, appends a sentinel, decodes with the block's byte limit and checks
    // the ranks and that the decoder leaves the stream at the sentinel.
    void roundTrip(const std::vector<quint8> &ranks, const char *what)
    {
        const int n = int(ranks.size()) - 1;
        const QString path = m_tmp.filePath("coded");
        qint64 packed = 0;
        {
            TBitFile out(path, TBitFile::OpenMode::Create);
            TStrucAriEncoder encoder;
            encoder.EncodeBlock(out, ranks.data(), n);
            // The block's end is where the sentinel starts; the byte limit below is set to it.
            packed = out.Position();
            for (quint8 b : {0xDE, 0xAD, 0xBE, 0xEF})
                out.WriteByte(b);
            out.Close();
        }
        TBitFile in(path, TBitFile::OpenMode::Read);
        // Past the limit the bit file yields zero bytes, as the byte-limit check in the
        // file-structure tests shows, so the decoder's lookahead cannot reach the sentinel.
        in.SetByteLimit(packed);
        // Filled with 0xFF so that every zero in slots 1..n must have been written by the decoder.
        std::vector<quint8> decoded(size_t(n) + 2, 0xFF);
        TStrucAriDecoder decoder;
        ASSERT_EQ(decoder.DecodeBlock(in, decoded.data(), n), n) << what;
        EXPECT_TRUE(std::equal(ranks.begin() + 1, ranks.end(), decoded.begin() + 1)) << what;
        // The decoder may read at most two bytes past the block's end.
        EXPECT_LE(in.Position(), packed + 2) << what;
        // The stream stands at the next block with no seek.
        in.SmartSeek(packed, 0);
        // Lifting the limit lets the sentinel's four bytes be read.
        in.SetByteLimit(TBitFile::NoLimit);
        EXPECT_EQ(in.GetBits(32), 0xDEADBEEFu) << what;
    }

    QTemporaryDir m_tmp;
};

TEST_F(RsCoderRoundTrip, BlocksOfManyShapes)
{
    std::mt19937 rng(42);
    // Draws n values from 0 to top inclusive.
    auto random = [&](int n, int top) {
        std::vector<int> v(n);
        for (int &x : v)
            x = int(rng() % unsigned(top + 1));
        return v;
    };
    std::vector<int> skewed(100000);
    for (int &x : skewed) { // mostly small ranks and runs, like real transform output
        const unsigned r = rng() % 100;
        // About 60 percent zeros, 25 percent ranks 1..3 and 15 percent any rank, which may also be
        // 0.
        x = r < 60 ? 0 : r < 85 ? 1 + int(rng() % 3) : int(rng() % 256);
    }
    std::vector<int> groupFour(1000);
    for (int &x : groupFour)
        x = 7 + int(rng() % 8); // symbols 8..15 only: halves group 4's model several times
    struct Case
    {
        const char *what;
        std::vector<int> ranks;
    };
    const std::vector<Case> cases = {
        {"one rank", {97}},
        {"one zero", {0}},
        {"identical bytes",
         [] {
             // Rank 200 followed by 409599 zeros, the 18-digit run traced in the run-code test.
             std::vector<int> v(409600, 0);
             v[0] = 200;
             return v;
         }()},
        {"all zeros", std::vector<int>(409600, 0)},
        {"rank 255 only", std::vector<int>(5000, 255)},
        {"uniform random", random(409600, 255)},
        {"skewed", skewed},
        {"group four", groupFour},
    };
    for (const Case &c : cases)
        roundTrip(ranksOf(c.ranks), c.what);
}

TEST_F(RsCoderRoundTrip, DecoderRefusesMoreRanksThanAllowed)
{
    const std::vector<quint8> ranks = ranksOf(std::vector<int>(1000, 0));
    const QString path = m_tmp.filePath("coded");
    {
        TBitFile out(path, TBitFile::OpenMode::Create);
        // The block holds 1000 ranks, a single run of 1000 zeros.
        TStrucAriEncoder().EncodeBlock(out, ranks.data(), 1000);
        out.Close();
    }
    TBitFile in(path, TBitFile::OpenMode::Read);
    std::vector<quint8> decoded(1001);
    // The decoder is allowed 999 ranks at most, so decoding this block must raise ECorruptBlock;
    // the buffer holds 1001 slots, enough for the full block.
    EXPECT_THROW(TStrucAriDecoder().DecodeBlock(in, decoded.data(), 999), ECorruptBlock);
}

} // namespace
