// The block transform: both suffix sorters, the output step with move-to-front, and whole
// blocks through compressor and expander.

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/Compressor.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/Expander.h"
#include "formats/rs/MTFDecoder.h"
#include "formats/rs/MTFEncoder.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <numeric>
#include <random>

namespace {

// Builds the suffix table of a block with the chosen sorter; any value other than Fast goes to
// TDivSufSorter. The table has one slot per byte plus one for the empty suffix at position n, so
// "banana" (6 bytes) gets 7 entries.
std::vector<qint32> sortWith(TCompressor::Sorter sorter, const QByteArray &block)
{
    // The extra slot holds the empty suffix, which the tests below expect in row 0.
    std::vector<qint32> table(size_t(block.size()) + 1);
    const auto *bytes = reinterpret_cast<const quint8 *>(block.constData());
    if (sorter == TCompressor::Sorter::Fast) {
        // The fast sorter works in the buffers of a TBlockMan, so each call builds a fresh one;
        // the library sorter needs none.
        TBlockMan buffers;
        TFastSorter(buffers).SortSuffixes(bytes, table.data(), int(block.size()));
    } else
        TDivSufSorter().SortSuffixes(bytes, table.data(), int(block.size()));
    return table;
}

// A fixed seed gives the same bytes on every run, so a failure repeats. The alphabet limits values
// to 0 to alphabet-1, and 2 gives only bytes 0 and 1.
QByteArray randomBytes(int n, unsigned seed, int alphabet = 256)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(rng() % unsigned(alphabet));
    return b;
}

// Appends whole copies of unit until there are at least n bytes, then cuts to exactly n: "ab" with
// n = 5 gives "ababa". The reserve covers the overshoot of at most one unit.
QByteArray repeated(const QByteArray &unit, int n)
{
    QByteArray b;
    b.reserve(n + unit.size());
    while (b.size() < n)
        b += unit;
    return b.left(n);
}

// Reads up to n bytes of a text file when it opens, possibly fewer if the file is shorter.
// Otherwise it returns one repeated English sentence of exactly n bytes, so the tests still run
// where the corpus is absent.
QByteArray textSample(int n)
{
    const QString calgary = QStringLiteral("/work/shared/corpus/calgary/book1");
    QFile file(calgary);
    if (file.open(QIODevice::ReadOnly))
        return file.read(n);
    return repeated("It was the best of times, it was the worst of times. ", n);
}

// A labelled test block; the label goes into every failure message.
struct Shape
{
    const char *what;
    QByteArray block;
};

// Blocks from 1 to 409,600 bytes, mixing random data with runs, periods and one all-equal block,
// where suffixes share long prefixes and comparisons run deep.
std::vector<Shape> blockShapes()
{
    QByteArray runs;
    std::mt19937 rng(7);
    // Runs of 1 to 300 equal bytes with values 0 to 3, until at least 300,000 bytes; the last run
    // may go past that.
    while (runs.size() < 300000)
        runs += QByteArray(int(1 + rng() % 300), char(rng() % 4));
    QByteArray mostlyZero(409600, 0);
    mostlyZero[204800] = 1;
    return {
        {"one byte", "a"},
        {"two equal bytes", "zz"},
        {"banana", "banana"},
        {"byte 0 and 255", QByteArray::fromHex("00ff00ff00")},
        {"random small", randomBytes(1000, 1)},
        {"random two letters", randomBytes(50000, 2, 2)},
        {"random full block", randomBytes(409600, 3)},
        {"text", textSample(409600)},
        {"runs", runs},
        {"all equal full block", QByteArray(409600, 'x')},
        {"all zero", QByteArray(100000, 0)},
        {"zeros with one 1 in the middle", mostlyZero},
        {"period 2", repeated("ab", 100001)},
        {"period 7", repeated("abcdefg", 409600)},
        {"period 1000", repeated(randomBytes(1000, 4), 409600)},
        {"Fibonacci word",
         [] {
             // Each step appends the previous word, so the lengths grow 1, 2, 3, 5, 8 and so on:
             // "ab" becomes "aba", then "abaab", then "abaababa". The loop stops at the first word
             // of at least 200,000 bytes.
             QByteArray a = "a", b = "ab";
             while (b.size() < 200000) {
                 QByteArray c = b + a;
                 a = b;
                 b = c;
             }
             return b;
         }()},
    };
}

// The library sorter must load first, then both sorters must give identical tables on every shape.
TEST(RsSuffixSort, BothSortersGiveTheSameTable)
{
    // Loaded on first use; without it the compressor would quietly use its own sorter.
    ASSERT_TRUE(TDivSufSorter::Available()) << "libdivsufsort could not be loaded";
    for (const Shape &shape : blockShapes()) {
        const std::vector<qint32> fast = sortWith(TCompressor::Sorter::Fast, shape.block);
        const std::vector<qint32> library = sortWith(TCompressor::Sorter::DivSufSort, shape.block);
        // The empty suffix at position n sorts below every other suffix, so it fills row 0.
        EXPECT_EQ(fast[0], shape.block.size()) << shape.what;
        EXPECT_TRUE(fast == library) << shape.what;
    }
}

// Checks the fast sorter's table directly: every position from 0 to n appears once, and each row's
// suffix sorts above the previous one.
TEST(RsSuffixSort, TablesAreSortedPermutations)
{
    // Checked directly on the smaller shapes, so that the library is not the only judge.
    for (const Shape &shape : blockShapes()) {
        // Each row copies two suffixes, so the cost grows with the square of the size; only blocks
        // of up to 2000 bytes are checked.
        if (shape.block.size() > 2000)
            continue;
        const std::vector<qint32> table = sortWith(TCompressor::Sorter::Fast, shape.block);
        const int n = int(shape.block.size());
        // One flag per position 0 to n; a repeated or out-of-range entry fails at once.
        std::vector<bool> seen(size_t(n) + 1);
        for (qint32 p : table) {
            ASSERT_TRUE(p >= 0 && p <= n && !seen[size_t(p)]) << shape.what;
            seen[size_t(p)] = true;
        }
        for (int row = 1; row <= n; ++row) {
            // The marker ends each suffix and sorts below every byte: a prefix sorts first.
            const QByteArray prev = shape.block.mid(table[row - 1]);
            const QByteArray cur = shape.block.mid(table[row]);
            EXPECT_LT(prev, cur) << shape.what << " row " << row;
        }
    }
}

// The library's direct column skips the table; its ranks and both indexes must be those of
// the table path on every shape, the one-byte block and runs of one value included.
TEST(RsTransform, DirectColumnMatchesTheTablePath)
{
    // The added blocks vary where the first byte falls in the order, and one has that byte only
    // once, after a long run.
    std::vector<Shape> shapes = blockShapes();
    shapes.push_back({"first byte largest", "zabcabc"});
    shapes.push_back({"first byte smallest", "aZZZZbZ"});
    shapes.push_back({"first byte only once, at the end of a run", repeated("xy", 999) + "q"});
    // DivSufSort builds the full suffix table; DivBwt is the direct column path whose output must
    // match it.
    TCompressor table(TCompressor::Sorter::DivSufSort);
    TCompressor column(TCompressor::Sorter::DivBwt);
    for (const Shape &shape : shapes) {
        const int n = int(shape.block.size());
        // Blocks go in from index 1 of the block buffer, and ranks are read from index 1 to n in
        // the same way.
        std::copy(shape.block.begin(), shape.block.end(), table.BlockBuffer() + 1);
        const TCompressor::Transformed expected = table.TransformBlock(n);
        // Ranks 1 to n of the table path are kept for comparison with the column path.
        const std::vector<quint8> expectedRanks(table.Ranks() + 1, table.Ranks() + n + 1);
        std::copy(shape.block.begin(), shape.block.end(), column.BlockBuffer() + 1);
        const TCompressor::Transformed got = column.TransformBlock(n);
        EXPECT_EQ(got.PrimaryIndex, expected.PrimaryIndex) << shape.what;
        EXPECT_EQ(got.virtual_char_index, expected.virtual_char_index) << shape.what;
        EXPECT_TRUE(std::equal(expectedRanks.begin(), expectedRanks.end(), column.Ranks() + 1))
            << shape.what;
    }
}

// Turns the compressor's ranks 1 to n back into bytes with a fresh move-to-front decoder, which
// recovers the output column before move-to-front.
QByteArray columnOf(const TCompressor &compressor, int n)
{
    TMTFDecoder mtf;
    QByteArray column;
    for (int i = 1; i <= n; ++i)
        column.append(char(mtf.Decode(compressor.Ranks()[i])));
    return column;
}

// Exact tables, indexes, columns and ranks for small blocks. For "banana", rows 0 to 6 hold
// positions 6,5,3,1,0,4,2. Taking the byte before each suffix gives a,n,n,b,(none),a,a; the row of
// position 0 has no byte before it, so the column is "annbaa". In each case the primary index is
// the row holding position 1, and the virtual-character index is the row holding position 0.
TEST(RsTransform, ListedExamples)
{
    struct Case
    {
        QByteArray block;
        std::vector<qint32> rows;
        quint32 primaryIndex;
        quint32 virtualCharIndex;
        QByteArray column;
        std::vector<int> firstRanks;
    };
    const std::vector<Case> cases = {
        {"banana", {6, 5, 3, 1, 0, 4, 2}, 3, 4, "annbaa", {97, 110, 0, 99, 2, 0}},
        {"a", {1, 0}, 0, 1, "a", {97}},
        {"ccccc", {5, 4, 3, 2, 1, 0}, 4, 5, "ccccc", {99, 0, 0, 0, 0}},
        {QByteArray(3, 0), {3, 2, 1, 0}, 2, 3, QByteArray(3, 0), {0, 0, 0}},
    };
    // Both sorters must give the same listed results.
    for (TCompressor::Sorter sorter :
         {TCompressor::Sorter::Fast, TCompressor::Sorter::DivSufSort}) {
        TCompressor compressor(sorter);
        for (const Case &c : cases) {
            const int n = int(c.block.size());
            std::copy(c.block.begin(), c.block.end(), compressor.BlockBuffer() + 1);
            const TCompressor::Transformed t = compressor.TransformBlock(n);
            // The suffix table is read back from the compressor's index buffer after the
            // transform.
            const qint32 *table = compressor.Buffers().IndexBuf();
            EXPECT_EQ(std::vector<qint32>(table, table + n + 1), c.rows) << c.block.constData();
            EXPECT_EQ(t.PrimaryIndex, c.primaryIndex) << c.block.constData();
            EXPECT_EQ(t.virtual_char_index, c.virtualCharIndex) << c.block.constData();
            EXPECT_EQ(columnOf(compressor, n), c.column) << c.block.constData();
            // Ranks start at index 1. For "annbaa", 'a' is 97 and 'n' is still 110, then 0 for the
            // repeat, then 99 for 'b' behind n and a, then 2, then 0.
            for (size_t i = 0; i < c.firstRanks.size(); ++i)
                EXPECT_EQ(compressor.Ranks()[i + 1], c.firstRanks[i]) << c.block.constData();
        }
    }
}

// Each rank is the byte's place in the list before it moves to the front. In "abra", a gives 97, b
// gives 98, r gives 114, and the second a gives 2, behind r and b.
TEST(RsMoveToFront, RanksAndBytesMirror)
{
    // The _qba literal keeps the embedded zero byte, so the text is 14 bytes, one for each
    // expected rank.
    const QByteArray text = "abracadabra\0\xff\xff"_qba;
    const std::vector<int> expected = {97, 98, 114, 2, 100, 1, 101, 1, 4, 4, 2, 5, 255, 0};
    TMTFEncoder encoder;
    TMTFDecoder decoder;
    for (int i = 0; i < int(text.size()); ++i) {
        const quint8 rank = encoder.Encode(quint8(text[i]));
        EXPECT_EQ(rank, expected[size_t(i)]) << i;
        EXPECT_EQ(decoder.Decode(rank), quint8(text[i])) << i;
    }
}

// The encoder and decoder move small ranks inside one 16-byte register and search 16 bytes at a
// time; a plain list gives the ranks they must match, across ranks 15, 16 and 17 and up to 255.
TEST(RsMoveToFront, MatchesAPlainList)
{
    // Cycling through 0 to period-1 gives each byte, once the list has warmed up, rank period-1:
    // period 16 gives rank 15 and period 17 gives rank 16.
    const auto cycle = [](int period, int length) {
        QByteArray b;
        for (int i = 0; i < length; ++i)
            b.append(char(i % period));
        return b;
    };
    const auto random = [](int alphabet, int length, unsigned seed) {
        std::mt19937 rng(seed);
        QByteArray b;
        for (int i = 0; i < length; ++i)
            b.append(char(rng() % unsigned(alphabet)));
        return b;
    };
    QByteArray descending;
    for (int v = 255; v >= 0; --v)
        descending.append(char(v));
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"period 16 (rank 15)", cycle(16, 200)},
        {"period 17 (rank 16)", cycle(17, 200)},
        {"period 18 (rank 17)", cycle(18, 200)},
        {"period 256 (rank 255)", cycle(256, 1000)},
        {"descending twice", descending + descending},
        {"random over 20 values", random(20, 5000, 7)},
        {"random over 256 values", random(256, 5000, 8)},
    };
    for (const auto &[name, bytes] : cases) {
        // A reference list in value order, kept by find, erase and insert at the front.
        std::vector<quint8> list(256);
        std::iota(list.begin(), list.end(), 0);
        TMTFEncoder encoder;
        TMTFDecoder decoder;
        std::vector<quint8> expectedRanks;
        for (int i = 0; i < int(bytes.size()); ++i) {
            const quint8 value = quint8(bytes[i]);
            const auto at = std::find(list.begin(), list.end(), value);
            const int expected = int(at - list.begin());
            expectedRanks.push_back(quint8(expected));
            list.erase(at);
            list.insert(list.begin(), value);
            const quint8 rank = encoder.Encode(value);
            // ASSERT stops at the first wrong byte instead of reporting every byte after it.
            ASSERT_EQ(rank, expected) << name << " at " << i;
            ASSERT_EQ(decoder.Decode(rank), value) << name << " at " << i;
        }
        // The whole-buffer form keeps the front of the list in a register between bytes.
        std::vector<quint8> inPlace(bytes.begin(), bytes.end());
        TMTFEncoder().EncodeInPlace(inPlace.data(), int(inPlace.size()));
        EXPECT_TRUE(inPlace == expectedRanks) << name;
    }
}

// Compresses data into blocks of at most 409,600 bytes in an archive file and expands them
// again, as the archive manager does for one member.
class RsBlockRoundTrip : public ::testing::Test
{
protected:
    // Questions the codec asks are recorded in m_prompts; TearDown removes the pointer before the
    // fixture and its member are destroyed.
    void SetUp() override { Prompts::set(&m_prompts); }
    void TearDown() override { Prompts::set(nullptr); }

    // Returns the number of blocks written.
    int compress(const QByteArray &data, TCompressor::Sorter sorter)
    {
        // The same file that expand later opens with true.
        TArchiveFile archive(m_tmp.filePath("blocks.rs"), false);
        archive.SeekDataStart();
        TCompressor compressor(sorter);
        int blocks = 0;
        // Cuts the data into blocks of BlockSize bytes, with a shorter last one. For 409,601 bytes
        // that gives 409,600 and then 1; empty data writes no block.
        for (qint64 at = 0; at < data.size(); at += TBlockMan::BlockSize) {
            const int k = int(std::min<qint64>(TBlockMan::BlockSize, data.size() - at));
            std::copy(data.begin() + at, data.begin() + at + k, compressor.BlockBuffer() + 1);
            const qint64 before = archive.Position();
            const quint32 packed = compressor.CompressBlock(k, archive);
            // Each block takes exactly its header plus the packed bytes that CompressBlock
            // reports.
            EXPECT_EQ(archive.Position(), before + TDataBlockHeader::Size + packed);
            ++blocks;
        }
        archive.CentralDir().Save(archive); // an empty directory closes the file
        archive.Close();
        return blocks;
    }

    // Expands blocks from offset 4; every block must pass its CRC check.
    QByteArray expand(int blocks)
    {
        TArchiveFile archive(m_tmp.filePath("blocks.rs"), true);
        archive.SeekDataStart();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TExpander expander;
        // One expander reads the blocks in order from the archive's current position.
        for (int k = 0; k < blocks; ++k) {
            expander.ExpandBlock(archive, out);
            EXPECT_TRUE(expander.CRCOk()) << "block " << k;
        }
        return out.data();
    }

    // m_tmp is a fresh folder for each test and holds blocks.rs.
    ScriptedPrompts m_prompts;
    QTemporaryDir m_tmp;
};

// Sizes around the block limit: none, one byte, exactly one block, one byte over, two blocks, and
// two blocks plus one.
TEST_F(RsBlockRoundTrip, EdgeSizes)
{
    struct Case
    {
        int size;
        int blocks;
    };
    const std::vector<Case> cases = {{0, 0},      {1, 1},      {409600, 1},
                                     {409601, 2}, {819200, 2}, {819201, 3}};
    for (const Case &c : cases) {
        // The size seeds the generator, so each case gets different data over 16 values.
        const QByteArray data = randomBytes(c.size, unsigned(c.size), 16);
        EXPECT_EQ(compress(data, TCompressor::DefaultSorter), c.blocks) << c.size;
        EXPECT_EQ(expand(c.blocks), data) << c.size;
    }
    // No case may have asked the user anything.
    EXPECT_TRUE(m_prompts.asked.isEmpty());
}

TEST_F(RsBlockRoundTrip, BlockShapesWithEachSorter)
{
    // Every shape goes through all three sorters, DivBwt included, and must come back unchanged.
    for (TCompressor::Sorter sorter :
         {TCompressor::Sorter::Fast, TCompressor::Sorter::DivSufSort, TCompressor::Sorter::DivBwt})
        for (const Shape &shape : blockShapes())
            EXPECT_EQ(expand(compress(shape.block, sorter)), shape.block) << shape.what;
}

// Runs every corpus file through the default sorter, leaving out the SHA1SUM listing; the test is
// skipped when no file is found.
TEST_F(RsBlockRoundTrip, CorpusFiles)
{
    const QString corpus = QStringLiteral("/work/shared/corpus/");
    QStringList files;
    for (const char *folder : {"calgary", "canterbury", "canterbury/large"}) {
        const QDir dir(corpus + folder);
        for (const QString &name : dir.entryList(QDir::Files))
            if (name != "SHA1SUM")
                files << dir.filePath(name);
    }
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    for (const QString &file : files) {
        const QByteArray data = TestSupport::readFile(file);
        EXPECT_TRUE(expand(compress(data, TCompressor::DefaultSorter)) == data)
            << file.toStdString();
    }
}

// Flips one bit at a time in a one-block file. Expanding must then report a CRC mismatch, throw
// KestraError, or give back the original bytes.
TEST_F(RsBlockRoundTrip, FlippedBitsGiveCrcMismatchOrCleanError)
{
    const QByteArray data = textSample(30000);
    ASSERT_EQ(compress(data, TCompressor::DefaultSorter), 1);
    const QString path = m_tmp.filePath("blocks.rs");
    const QByteArray good = TestSupport::readFile(path);
    const qsizetype blockEnd = good.size() - 12; // the empty directory's end record follows
    int mismatches = 0, errors = 0;
    // Starts at offset 4, where the blocks begin, and visits every fifth byte. The flipped bit is
    // byte % 8, so bytes 4, 9, 14 and 19 get bits 4, 1, 6 and 3.
    for (qsizetype byte = 4; byte < blockEnd; byte += 5) {
        for (int bit : {int(byte % 8)}) {
            QByteArray bad = good;
            bad[byte] = char(bad[byte] ^ (1 << bit));
            // The damaged copy replaces the file, so each trial starts again from good.
            TestSupport::writeFile(path, bad);
            // Cleared each time so a prompt is tied to this flip.
            m_prompts.asked.clear();
            try {
                TArchiveFile archive(path, true);
                archive.SeekDataStart();
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                TExpander expander;
                expander.ExpandBlock(archive, out);
                // The codec reports the mismatch through CRCOk alone; the archive manager
                // shows the box.
                EXPECT_TRUE(m_prompts.asked.empty());
                if (!expander.CRCOk()) {
                    ++mismatches;
                } else {
                    // Only a flip in the padding bits of the last byte can leave the block
                    // intact.
                    EXPECT_EQ(out.data(), data) << "byte " << byte;
                }
            } catch (const KestraError &) {
                // Only KestraError counts as a clean error; any other exception ends the test.
                ++errors;
            }
        }
    }
    // At least one flip must be detected.
    EXPECT_GT(mismatches + errors, 0);
    std::cout << "flipped bits: " << mismatches << " CRC mismatches, " << errors
              << " clean errors\n";
}

} // namespace
