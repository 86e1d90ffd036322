// The packed bits must never change: archives written by any version are read by every other.
// Fixed generated inputs are compressed block by block and the resulting files are compared with
// the sizes and CRCs recorded when the format was first written; each block is also decoded and
// re-encoded by a plain, slow coder written here from the format's rules (bit by bit, linear
// models, no tables), and the block is rebuilt by a plain inverse transform.

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/Compressor.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/StrucAriDecoder.h"
#include "formats/rs/StrucAriEncoder.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- plain coder ------------------------------------------------------------------------------

struct PlainModel
{
    // Symbol count; the model uses indices 1 to n for symbols, with index 0 and index n+1 as
    // bounds.
    int n = 0;
    // Once the total cum[0] reaches this, update halves every frequency before counting.
    int maxTotal = 0;
    int increment = 0;
    // freq is by index and stays non-increasing over 1..n; cum[k] sums freq above k, so index i
    // owns [cum[i], cum[i-1]) and cum[0] is the total; symbolAt and indexOf map between index and
    // symbol offset.
    std::vector<int> freq, cum, symbolAt, indexOf;

    // All n symbols start at frequency 1, symbol s at index s+1. The extra index n+1 also has
    // frequency 1, so cum[n] = 1 and the slice [0, 1) belongs to no symbol; for n = 3 the total
    // starts at 4.
    PlainModel(int lo, int hi, int maximum, int inc)
        : n(hi - lo + 1), maxTotal(maximum), increment(inc), freq(size_t(n + 2), 1),
          cum(size_t(n + 2)), symbolAt(size_t(n + 2), -1), indexOf(size_t(n))
    {
        // A zero here ends update's search for equal frequencies, since every other frequency
        // stays at least 1.
        freq[0] = 0;
        for (int s = 0; s < n; ++s) {
            indexOf[size_t(s)] = s + 1;
            symbolAt[size_t(s + 1)] = s;
        }
        sumAbove();
    }
    // Recomputes every cum from freq in quadratic time; cum[n+1] always comes out 0.
    void sumAbove()
    {
        for (int k = 0; k <= n + 1; ++k) {
            cum[size_t(k)] = 0;
            for (int j = k + 1; j <= n + 1; ++j)
                cum[size_t(k)] += freq[size_t(j)];
        }
    }
    // Counts one use of index i. The increment goes to the lowest index j whose frequency equals
    // freq[i], after swapping the symbols at i and j, so frequencies stay non-increasing. Example:
    // frequencies 1,1,1 and i = 3 give j = 1, the symbol at index 3 moves to index 1 and freq[1]
    // becomes 1 + increment.
    void update(int i)
    {
        // Halving rounds up, so no frequency drops to 0 and freq[0] stays 0; the check runs before
        // the increment, so the total can pass maxTotal by one increment.
        if (cum[0] >= maxTotal) {
            for (int k = n + 1; k >= 0; --k)
                freq[size_t(k)] = (freq[size_t(k)] + 1) / 2;
            sumAbove();
        }
        int j = i;
        while (freq[size_t(j - 1)] == freq[size_t(j)])
            --j;
        if (j < i) {
            std::swap(symbolAt[size_t(i)], symbolAt[size_t(j)]);
            indexOf[size_t(symbolAt[size_t(i)])] = i;
            indexOf[size_t(symbolAt[size_t(j)])] = j;
        }
        freq[size_t(j)] += increment;
        // Only the sums of indices below j include freq[j].
        for (int k = 0; k < j; ++k)
            cum[size_t(k)] += increment;
    }
};

// Group bounds and group-model maxima of the 258 symbols; the head model codes the group.
const int groupLo[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};
const int groupHi[9] = {0, 1, 3, 7, 15, 31, 63, 127, 257};
const int groupMax[9] = {0, 0, 256, 256, 128, 1024, 2048, 4096, 8192};

struct PlainModels
{
    // Codes the group number 0..8, adding 32 per use and halving at a total of 4096.
    PlainModel head{0, 8, 4096, 32};
    std::vector<PlainModel> groups;
    PlainModels()
    {
        for (int g = 0; g < 9; ++g)
            groups.emplace_back(groupLo[g], groupHi[g], g < 2 ? 1 : groupMax[g], 1);
    }
    // Linear search over the upper bounds; for example 200 gives group 8 (128..257) and 5 gives
    // group 3 (4..7).
    static int groupOf(int symbol)
    {
        int g = 0;
        while (symbol > groupHi[g])
            ++g;
        return g;
    }
};

// Reference encoder: a 16-bit interval coder over PlainModels that collects bits in a vector. A
// copy carries its models, interval and bits along with it, which the deferred-bit test relies on.
class PlainEncoder
{
public:
    // Codes the symbols, then flushes: one more deferred bit, then one settled bit telling which
    // quarter low lies in, followed by the deferred bits inverted.
    std::vector<quint8> encode(const std::vector<int> &ranks)
    {
        for (const int s : symbolsOf(ranks))
            codeSymbol(s);
        ++m_follow;
        putWithFollow(m_low >= 0x4000);
        // Bits fill each byte from its top bit; the last byte is padded with zeros.
        std::vector<quint8> bytes((m_bits.size() + 7) / 8, 0);
        for (size_t k = 0; k < m_bits.size(); ++k)
            if (m_bits[k])
                bytes[k / 8] |= quint8(0x80 >> (k % 8));
        return bytes;
    }

    // A symbol costs the head model's code for its group and, for groups 2 to 8, the group model's
    // code for its offset within the group; groups 0 and 1 need nothing more.
    void codeSymbol(int s)
    {
        const int g = PlainModels::groupOf(s);
        code(m_models.head, m_models.head.indexOf[size_t(g)]);
        if (g >= 2) {
            PlainModel &model = m_models.groups[size_t(g)];
            code(model, model.indexOf[size_t(s - groupLo[g])]);
        }
    }
    // Bits deferred so far, waiting for the next settled bit.
    int follow() const { return m_follow; }

    // Ranks to symbols: a nonzero rank r becomes r + 1 (2..256), a run of zero ranks becomes
    // symbols 0 and 1, and 257 ends the block.
    static std::vector<int> symbolsOf(const std::vector<int> &ranks)
    {
        std::vector<int> symbols;
        for (size_t i = 0; i < ranks.size();) {
            if (ranks[i] != 0) {
                symbols.push_back(ranks[i++] + 1);
                continue;
            }
            size_t run = 0;
            while (i < ranks.size() && ranks[i] == 0) {
                ++run;
                ++i;
            }
            // The run length in bijective base 2, least digit first, with symbol 0 standing for
            // digit 1 and symbol 1 for digit 2. Example: a run of 5 gives x = 6, emitting 0, then
            // x = 3, emitting 1, then x = 1 stops; the decoder sums 1·1 + 2·2 = 5.
            for (size_t x = run + 1; x > 1; x /= 2)
                symbols.push_back(int(x % 2));
        }
        symbols.push_back(257);
        return symbols;
    }

private:
    // A settled bit releases the deferred ones as its inverse.
    void putWithFollow(bool bit)
    {
        m_bits.push_back(bit);
        for (; m_follow > 0; --m_follow)
            m_bits.push_back(!bit);
    }
    // Narrows [low, high] to the slice of index i. It then shifts out bits while the interval lies
    // in one half, and defers a bit while it lies in the middle two quarters. The model learns the
    // symbol only afterwards, in the same order the decoder follows.
    void code(PlainModel &model, int i)
    {
        const int total = model.cum[0];
        const int range = m_high - m_low + 1;
        // high is set first because both bounds must use the old value of low.
        m_high = m_low + range * model.cum[size_t(i - 1)] / total - 1;
        m_low = m_low + range * model.cum[size_t(i)] / total;
        for (;;) {
            if (m_high < 0x8000) {
                putWithFollow(false);
            } else if (m_low >= 0x8000) {
                putWithFollow(true);
                m_low -= 0x8000;
                m_high -= 0x8000;
            } else if (m_low >= 0x4000 && m_high < 0xC000) {
                ++m_follow;
                m_low -= 0x4000;
                m_high -= 0x4000;
            } else {
                break;
            }
            m_low = 2 * m_low;
            m_high = 2 * m_high + 1;
        }
        model.update(i);
    }

    PlainModels m_models;
    std::vector<bool> m_bits;
    int m_low = 0, m_high = 0xFFFF, m_follow = 0;
};

// Reference decoder mirroring PlainEncoder: value holds the 16 bits under the interval, and the
// models are updated in the same order as the encoder's.
class PlainDecoder
{
public:
    explicit PlainDecoder(const QByteArray &packed) : m_packed(packed)
    {
        // Fills value with the first 16 bits; bit() yields 0 past the end of the data.
        for (int k = 0; k < 16; ++k)
            m_value = 2 * m_value + bit();
    }
    // The ranks up to the end-of-block symbol; empty when the bits do not make a block.
    std::vector<int> decode(size_t limit)
    {
        std::vector<int> ranks;
        int s = symbol();
        // Stops at the end-of-block symbol, at a slice that belongs to no symbol (-1), or once
        // more than limit ranks are decoded.
        while (s != 257 && s >= 0 && ranks.size() <= limit) {
            if (s > 1) {
                ranks.push_back(s - 1);
                s = symbol();
                continue;
            }
            size_t run = 0;
            // Reads back the bijective base-2 run: digit k carried by symbol s adds (s + 1)·2^k.
            for (int k = 0; s == 0 || s == 1; ++k) {
                run += size_t(s + 1) << k;
                s = symbol();
            }
            // Capping a run at limit + 1 keeps a long run from growing the vector without bound,
            // and it still ends the loop.
            ranks.insert(ranks.end(), std::min(run, limit + 1), 0);
        }
        return s == 257 ? ranks : std::vector<int>{};
    }
    qsizetype bitsRead() const { return m_position; }

private:
    int bit()
    {
        const qsizetype at = m_position++;
        if (at / 8 >= m_packed.size())
            return 0;
        return (quint8(m_packed[at / 8]) >> (7 - at % 8)) & 1;
    }
    int symbol()
    {
        const int g = offset(m_models.head);
        // A -1 from the head model is also below 2 and passes through as -1.
        if (g < 2)
            return g;
        const int o = offset(m_models.groups[size_t(g)]);
        return o < 0 ? -1 : groupLo[g] + o;
    }
    int offset(PlainModel &model)
    {
        const int total = model.cum[0];
        const int range = m_high - m_low + 1;
        // target is the scaled count the value points at. cum falls as the index grows, so the
        // first i with cum[i] <= target is the index whose slice holds it.
        const int target = ((m_value - m_low + 1) * total - 1) / range;
        int i = 1;
        while (model.cum[size_t(i)] > target)
            ++i;
        // Index n+1 is the spare slice [0, 1): it holds no symbol, and the interval and model are
        // left as they were.
        if (i > model.n)
            return -1;
        const int found = model.symbolAt[size_t(i)];
        m_high = m_low + range * model.cum[size_t(i - 1)] / total - 1;
        m_low = m_low + range * model.cum[size_t(i)] / total;
        for (;;) {
            // The same scaling as the encoder's, moving value along with low and high and taking
            // in one new bit per shift.
            if (m_high < 0x8000) {
            } else if (m_low >= 0x8000) {
                m_value -= 0x8000;
                m_low -= 0x8000;
                m_high -= 0x8000;
            } else if (m_low >= 0x4000 && m_high < 0xC000) {
                m_value -= 0x4000;
                m_low -= 0x4000;
                m_high -= 0x4000;
            } else {
                break;
            }
            m_low = 2 * m_low;
            m_high = 2 * m_high + 1;
            m_value = 2 * m_value + bit();
        }
        model.update(i);
        return found;
    }

    QByteArray m_packed;
    qsizetype m_position = 0;
    PlainModels m_models;
    int m_low = 0, m_high = 0xFFFF, m_value = 0;
};

// Move-to-front undone on a plain list, then the block rebuilt from the last column: the marker
// stands at row virtualChar, the successor table comes from the byte classes, and the walk
// starts at row primary.
QByteArray plainInverse(const std::vector<int> &ranks, int primary, int virtualChar)
{
    const int n = int(ranks.size());
    std::vector<int> list(256);
    for (int v = 0; v < 256; ++v)
        list[size_t(v)] = v;
    std::vector<int> column; // -1 is the marker
    // Undoing move-to-front: rank r names the byte at position r of the list, which then moves to
    // the front.
    for (const int r : ranks) {
        const int v = list[size_t(r)];
        list.erase(list.begin() + r);
        list.insert(list.begin(), v);
        column.push_back(v);
    }
    // The column now has n + 1 rows, with the marker at row virtualChar.
    column.insert(column.begin() + virtualChar, -1);
    // Row 0 is the marker's class; each byte value's class follows those of the smaller values.
    std::vector<int> count(256, 0), next(256), successor(size_t(n) + 1);
    for (const int v : column)
        if (v >= 0)
            ++count[size_t(v)];
    // Start row of each byte value's class. Example: a column with three 'a', one 'b' and two 'n'
    // gives 'a' rows 1..3, 'b' row 4 and 'n' rows 5..6.
    for (int v = 0, at = 1; v < 256; ++v) {
        next[size_t(v)] = at;
        at += count[size_t(v)];
    }
    // Row 0, the marker's class, leads to the row where the marker stands in the column.
    successor[0] = virtualChar;
    // Rows holding byte v, taken top to bottom, fill v's class in order, so v's k-th class row
    // leads to the k-th row whose column byte is v.
    for (int row = 0; row <= n; ++row)
        if (column[size_t(row)] >= 0)
            successor[size_t(next[size_t(column[size_t(row)])]++)] = row;
    QByteArray block;
    // Each of the n steps emits the column byte at the current row, then moves to that row's
    // successor.
    for (int row = primary, k = 0; k < n; ++k) {
        block.append(char(column[size_t(row)]));
        row = successor[size_t(row)];
    }
    return block;
}

// ---- fixed inputs -----------------------------------------------------------------------------

// Words of a small vocabulary in a skewed choice, with punctuation and line breaks: text whose
// transform gives mostly small ranks and runs, like prose.
QByteArray generatedText(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (int w = 0; w < 400; ++w) {
        std::string word;
        const int length = 1 + int(rng() % 9);
        for (int k = 0; k < length; ++k)
            word += char('a' + rng() % 26);
        words.push_back(word);
    }
    QByteArray text;
    while (text.size() < n) {
        const unsigned r = rng() % 1000;
        // Half the words come from the first 20 of the vocabulary, 35% from the first 120, and the
        // rest from all 400.
        const size_t w = r < 500 ? r % 20 : r < 850 ? r % 120 : r % 400;
        text += QByteArray::fromStdString(words[w]);
        const unsigned p = rng() % 20;
        // One word in 20 ends a sentence with a line break, one in 20 takes a comma, and the rest
        // take a space.
        text += p == 0 ? ".\n" : p == 1 ? ", " : " ";
    }
    return text.left(n);
}

// Runs of 1 to 40 copies of a byte value from 0 to 5.
QByteArray generatedRuns(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b;
    while (b.size() < n) {
        // One draw after the other: the order of a call's arguments is the compiler's choice.
        const char value = char(rng() % 6);
        const int length = int(1 + rng() % 40);
        b += QByteArray(length, value);
    }
    return b.left(n);
}

// Each byte is the low byte of one draw.
QByteArray generatedRandom(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(rng());
    return b;
}

// Little-endian 32-bit counters with noise in the low byte: a table of numbers.
QByteArray generatedTable(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b;
    // The counter grows by 1 to 3 per entry. The rng() inside the conditional is drawn only for
    // the low byte, where it flips the lowest bit at random.
    for (quint32 v = 0; b.size() < n; v += 1 + rng() % 3)
        for (int k = 0; k < 4; ++k)
            b.append(char((v >> (8 * k)) ^ (k == 0 ? rng() % 2 : 0)));
    return b.left(n);
}

// A recorded input together with the size and CRC-32 of the whole file it must compress to.
struct GoldenCase
{
    const char *what;
    QByteArray data;
    qint64 fileSize;
    quint32 fileCrc;
};

// The inputs are rebuilt from fixed seeds on each call, so both tests see the same bytes.
std::vector<GoldenCase> goldenCases()
{
    return {
        {"one byte", "a", 39, 0x51e15f62},
        {"banana", "banana", 43, 0x5751fb19},
        {"text, two blocks", generatedText(600000, 1), 99428, 0x922e8d62},
        {"runs", generatedRuns(300000, 2), 17828, 0xa0312247},
        {"random bytes", generatedRandom(60000, 3), 60422, 0x79dbab18},
        {"all equal, full block", QByteArray(409600, 'x'), 43, 0xa5ad82bb},
        {"all zero", QByteArray(70000, 0), 42, 0x6e9a0827},
        {"number table", generatedTable(200000, 4), 86159, 0xe955e5b4},
    };
}

class RsPackedBits : public ::testing::Test
{
protected:
    void SetUp() override { Prompts::set(&m_prompts); }
    void TearDown() override { Prompts::set(nullptr); }

    // The blocks of data from offset 4 of a fresh file, closed by an empty directory.
    QByteArray compress(const QByteArray &data, TCompressor::Sorter sorter)
    {
        // Every call overwrites the same file in the fixture's temporary folder.
        const QString path = m_tmp.filePath("golden.rs");
        {
            TArchiveFile archive(path, false);
            archive.SeekDataStart();
            TCompressor compressor(sorter);
            // Chunks of at most BlockSize bytes, the last possibly shorter, each copied in from
            // index 1 of the compressor's buffer and compressed as one block.
            for (qint64 at = 0; at < data.size(); at += TBlockMan::BlockSize) {
                const int k = int(std::min<qint64>(TBlockMan::BlockSize, data.size() - at));
                std::copy(data.begin() + at, data.begin() + at + k, compressor.BlockBuffer() + 1);
                compressor.CompressBlock(k, archive);
            }
            archive.CentralDir().Save(archive);
            archive.Close();
        }
        return TestSupport::readFile(path);
    }

    ScriptedPrompts m_prompts;
    QTemporaryDir m_tmp;
};

// Reads the little-endian 32-bit value at offset at; the four bytes must exist.
quint32 longAt(const QByteArray &file, qsizetype at)
{
    quint32 v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | quint8(file[at + k]);
    return v;
}

TEST_F(RsPackedBits, FilesMatchTheRecordedOnes)
{
    for (const GoldenCase &c : goldenCases()) {
        // All three sorters are held to the same recorded size and CRC, so they must produce
        // identical files.
        for (TCompressor::Sorter sorter :
             {TCompressor::Sorter::Fast, TCompressor::Sorter::DivSufSort,
              TCompressor::Sorter::DivBwt}) {
            const QByteArray file = compress(c.data, sorter);
            const auto *bytes = reinterpret_cast<const quint8 *>(file.constData());
            EXPECT_EQ(file.size(), c.fileSize) << c.what;
            EXPECT_EQ(TCRC32::Compute(bytes, size_t(file.size())), c.fileCrc) << c.what;
        }
    }
}

TEST_F(RsPackedBits, PlainCoderReadsAndRewritesEveryBlock)
{
    for (const GoldenCase &c : goldenCases()) {
        const QByteArray file = compress(c.data, TCompressor::DefaultSorter);
        QByteArray rebuilt;
        qsizetype at = TArchiveFile::DataStart;
        // Walks the blocks in order until the rebuilt bytes cover the input. Each header holds the
        // signature, CRC, packed size, primary row and marker row, four bytes each.
        for (int blockIndex = 0; rebuilt.size() < c.data.size(); ++blockIndex) {
            const std::string where = std::string(c.what) + ", block " + std::to_string(blockIndex);
            ASSERT_LE(at + TDataBlockHeader::Size, file.size()) << where;
            ASSERT_EQ(file.mid(at, 4), "DATA") << where;
            const quint32 crc = longAt(file, at + 4);
            const qsizetype packedSize = longAt(file, at + 8);
            const int primary = int(longAt(file, at + 12));
            const int virtualChar = int(longAt(file, at + 16));
            const QByteArray packed = file.mid(at + TDataBlockHeader::Size, packedSize);
            ASSERT_EQ(packed.size(), packedSize) << where;

            // decode gets the block size as its limit, so a block yielding more ranks than that
            // makes it fail.
            PlainDecoder decoder(packed);
            const std::vector<int> ranks = decoder.decode(TBlockMan::BlockSize);
            ASSERT_FALSE(ranks.empty()) << where;
            // The decoder reads 14 bits past the encoder's last bit, and no further byte.
            EXPECT_LE(decoder.bitsRead(), 8 * packedSize + 14) << where;
            const QByteArray original = c.data.mid(rebuilt.size(), TBlockMan::BlockSize);
            const QByteArray block = plainInverse(ranks, primary, virtualChar);
            ASSERT_TRUE(block == original) << where;
            EXPECT_EQ(TCRC32::Compute(reinterpret_cast<const quint8 *>(block.constData()),
                                      size_t(block.size())),
                      crc)
                << where;

            // The reference encoder must give back the stored bytes exactly, padding included.
            const std::vector<quint8> again = PlainEncoder().encode(ranks);
            EXPECT_TRUE(QByteArray(reinterpret_cast<const char *>(again.data()),
                                   qsizetype(again.size())) == packed)
                << where;
            rebuilt += block;
            // The next header follows right after this block's packed bits.
            at += TDataBlockHeader::Size + packedSize;
        }
    }
}

// Ranks picked one at a time so that the coder's interval keeps straddling the middle: each
// pick is the rank that leaves the most deferred bits. Runs of deferred bits far longer than
// ordinary data gives then come out, and the encoder puts those through its slow path.
TEST_F(RsPackedBits, LongRunsOfDeferredBits)
{
    std::vector<int> ranks;
    PlainEncoder probe;
    int longest = 0;
    // Greedy search: each step tries every nonzero rank on a copy of the encoder and keeps the one
    // leaving the most deferred bits, taking the smallest rank on ties.
    for (int k = 0; k < 300; ++k) {
        int best = 1;
        int bestFollow = -1;
        // Ranks start at 1 so that each pick is one symbol and no zero runs form.
        for (int r = 1; r < 256; ++r) {
            PlainEncoder trial = probe;
            trial.codeSymbol(r + 1);
            if (trial.follow() > bestFollow) {
                bestFollow = trial.follow();
                best = r;
            }
        }
        probe.codeSymbol(best + 1);
        ranks.push_back(best);
        longest = std::max(longest, probe.follow());
    }
    ASSERT_GT(longest, 2 * TStrucAriEncoder::MaxInlineFollow);

    const int n = int(ranks.size());
    // The production coder takes ranks from index 1, so index 0 stays zero on both sides and the
    // final comparison includes it.
    std::vector<quint8> coded(size_t(n) + 1);
    for (int k = 0; k < n; ++k)
        coded[size_t(k) + 1] = quint8(ranks[size_t(k)]);
    const QString path = m_tmp.filePath("deferred");
    qint64 packedSize = 0;
    {
        TBitFile out(path, TBitFile::OpenMode::Create);
        TStrucAriEncoder().EncodeBlock(out, coded.data(), n);
        packedSize = out.Position();
        out.Close();
    }
    const QByteArray packed = TestSupport::readFile(path);
    const std::vector<quint8> expected = PlainEncoder().encode(ranks);
    EXPECT_TRUE(packed == QByteArray(reinterpret_cast<const char *>(expected.data()),
                                     qsizetype(expected.size())));

    TBitFile in(path, TBitFile::OpenMode::Read);
    // The decoder may read only the bytes the encoder wrote.
    in.SetByteLimit(packedSize);
    std::vector<quint8> decoded(size_t(n) + 1);
    ASSERT_EQ(TStrucAriDecoder().DecodeBlock(in, decoded.data(), n), n);
    EXPECT_TRUE(decoded == coded);
}

} // namespace
