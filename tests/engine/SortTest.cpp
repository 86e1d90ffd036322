// Sorting the shown entries by each key, with the name and folder tie-breaks, the half-day rule
// of the time key, and large inputs.

#include "engine/CakDir2.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// One listed entry. time counts days, so 11.0 / 24 is eleven hours.
struct Row
{
    const char *folder;
    const char *name;
    quint64 size;
    qint64 packed;
    double time;
    const char *crc;
    const char *archive;
};

// Entries are added in the order given, none of them encrypted. AddListedEntry gives a folder such
// as "sub" its trailing '/'.
void fill(TCakDir2 &dir, const QList<Row> &rows)
{
    for (const Row &r : rows)
        dir.AddListedEntry(r.archive, r.folder, r.name, r.size, r.packed, false, r.time, r.crc);
}

// Gives the shown order as folder plus name, e.g. "sub/a.txt".
QStringList order(const TCakDir2 &dir)
{
    QStringList names;
    for (const ContentType &e : dir.Items)
        names << e.Path + e.FileName;
    return names;
}

// The sample is built with ties: size 100 and CRC "0000000A" each appear twice, and the archives
// a.pak and m.pak each hold two entries.
const QList<Row> sample = {
    {"", "b.txt", 300, 100, 10.0, "0000000B", "z.pak"},
    {"", "A.txt", 100, 100, 12.0, "0000000A", "a.pak"},
    {"sub", "c.dat", 200, 20, 11.0, "0000000C", "m.pak"},
    {"sub", "a.txt", 100, 10, 13.0, "0000000A", "m.pak"},
    {"", "_x", 50, 50, 9.0, "FFFFFFFF", "a.pak"},
};

TEST(Sort, OrdersByEachKeyWithNameAndFolderTieBreaks)
{
    struct Case
    {
        SortByType key;
        bool ascending;
        QStringList expected;
    };
    // Under _FSize, A.txt and sub/a.txt tie at 100 and both names read "a.txt" without case, so
    // the folder decides and "" comes first. _FRatio rises with the share saved: A.txt and _x save
    // nothing, b.txt saves two thirds and both sub entries nine tenths; names break each tie.
    const QList<Case> cases = {
        // ASCII letters compare without case: "A" < "B" < "_".
        {_FName, true, {"A.txt", "sub/a.txt", "b.txt", "sub/c.dat", "_x"}},
        {_FName, false, {"_x", "sub/c.dat", "b.txt", "sub/a.txt", "A.txt"}},
        {_FSize, true, {"_x", "A.txt", "sub/a.txt", "sub/c.dat", "b.txt"}},
        {_FPSize, true, {"sub/a.txt", "sub/c.dat", "_x", "A.txt", "b.txt"}},
        {_FRatio, true, {"A.txt", "_x", "b.txt", "sub/a.txt", "sub/c.dat"}},
        {_FCRC, true, {"A.txt", "sub/a.txt", "b.txt", "sub/c.dat", "_x"}},
        {_FArchive, true, {"A.txt", "_x", "sub/a.txt", "sub/c.dat", "b.txt"}},
        {_FDefPath, true, {"A.txt", "b.txt", "_x", "sub/a.txt", "sub/c.dat"}},
        {_FTime, true, {"_x", "b.txt", "sub/c.dat", "A.txt", "sub/a.txt"}},
        {_FTime, false, {"sub/a.txt", "A.txt", "sub/c.dat", "b.txt", "_x"}},
    };
    for (const Case &c : cases) {
        TCakDir2 dir;
        fill(dir, sample);
        dir.Sort(c.ascending, c.key);
        EXPECT_EQ(order(dir), c.expected) << "key " << int(c.key) << " ascending " << c.ascending;
    }
}

TEST(Sort, TimesLessThanHalfADayApartCompareEqual)
{
    TCakDir2 dir;
    // zeta is eleven hours after alpha, which counts as equal time, so the name puts alpha first;
    // mid, a full day earlier, comes before both.
    fill(dir, {{"", "zeta", 1, 1, 100.0 + 11.0 / 24, "", "a"},
               {"", "alpha", 1, 1, 100.0, "", "a"},
               {"", "mid", 1, 1, 99.0, "", "a"}});
    dir.Sort(true, _FTime);
    EXPECT_EQ(order(dir), (QStringList{"mid", "alpha", "zeta"}));
}

// With four equal entries, the one at index 2 ("three") comes out first and the others keep their
// order.
TEST(Sort, PivotGoesBeforeItsEqualsWhichKeepTheirOrder)
{
    // Same name and folder in three archives: equal under every tie-break of the size key.
    TCakDir2 dir;
    for (const char *archive : {"one", "two", "three", "four"})
        dir.Items.append([&] {
            ContentType e;
            e.FileName = "same";
            e.ArchiveName = archive;
            return e;
        }());
    dir.Sort(true, _FSize);
    QStringList archives;
    for (const ContentType &e : dir.Items)
        archives << e.ArchiveName;
    EXPECT_EQ(archives, (QStringList{"three", "one", "two", "four"}));
}

TEST(Sort, LargeInputsComeOutOrdered)
{
    struct Case
    {
        const char *shape;
        std::function<quint64(int)> size;
    };
    // 5000 names repeat across 200000 entries, so many sizes tie and the name tie-break is
    // exercised. The shapes include sorted, reversed, all-equal and organ-pipe inputs, which
    // stress the choice of pivot.
    constexpr int n = 200000;
    const QList<Case> cases = {
        {"random", [](int) { return QRandomGenerator::global()->bounded(1000); }},
        {"ascending", [](int i) { return quint64(i); }},
        {"descending", [](int i) { return quint64(n - i); }},
        {"all equal", [](int) { return quint64(7); }},
        {"organ pipe", [](int i) { return quint64(i < n / 2 ? i : n - i); }},
    };
    for (const Case &c : cases) {
        TCakDir2 dir;
        dir.Items.reserve(n);
        for (int i = 0; i < n; ++i) {
            ContentType e;
            e.FileName = QString::number(i % 5000);
            e.Size = c.size(i);
            dir.Items.append(e);
        }
        dir.Sort(true, _FSize);
        ASSERT_EQ(dir.Count(), n) << c.shape;
        for (int i = 1; i < n; ++i) {
            const ContentType &a = dir.Items.at(i - 1);
            const ContentType &b = dir.Items.at(i);
            // The names are digits only, so plain QString comparison agrees with the case-free
            // name order used as the tie-break.
            ASSERT_TRUE(a.Size < b.Size || (a.Size == b.Size && a.FileName <= b.FileName))
                << c.shape << " at " << i;
        }
    }
}

} // namespace
