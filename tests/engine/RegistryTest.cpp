// The registry of archive kinds: its rows in order, the primary rule, the 40-row limit and the
// choice of a row by extension and operation.

#include "tests/engine/FakeAdapter.h"

#include <gtest/gtest.h>

namespace {

// The registry data expected for one row; row is the index used in dir.Archivers, which runs from
// 1 to 40.
struct ExpectedRow
{
    int row;
    const char *adapterClass;
    SupportType kind;
    const char *description;
    const char *extensions;
    bool primary;
};

// Rows 3 and 38 share these eight extensions.
const char *const Zip = ".ZIP .PK3 .JAR .WSZ .SIT .EAR .WAR .KPG";

// The rows are listed in order, 1 to 40. Rows 6, 38, 39 and 40 are the non-primary ones, and each
// repeats a kind an earlier primary row already serves.
const ExpectedRow expectedRows[] = {
    {1, "TCakArchiver", _WIT, "Unknown Archive", "---------------", true},
    // Row 2 holds the extensions of the scripts beside the program; there are none beside the
    // tests.
    {2, "TCakExtension", _Ext, "Cak Extensions", "", true},
    {3, "TCakDllZip", _Zip, "Zip Archive", Zip, true},
    {4, "TCakDllZip", _Sfx, "Zip SFX", ".EXE", true},
    {5, "TCakDfUnRar", _Rar, "Rar Archive", ".RAR", true},
    {6, "TCakRtDunRar", _Rar, "Rar Archive", ".RAR", false},
    {7, "TCakCabinet", _Cab, "Cabinet Archive", ".CAB", true},
    {8, "TCakCmArc", _Lha, "Lha Archive", ".LHA .LZH", true},
    {9, "TCakCmArc", _Arj, "Arj Archive", ".ARJ", true},
    {10, "TCakCmArc", _Tar, "Tar Archive",
     ".TAZ .TAR .RPM .DEB .AR .CPIO .ISO .TXZ .XZ .TZST .ZST .TLZ .LZ .LZ4", true},
    {11, "TCakCmArc", _Tgz, "Tgz Archive", ".TGZ .GZ .Z", true},
    {12, "TCakCmArc", _Bz2, "Binary Zip Archive", ".BZ2 .TB2 .TBZ .TBZ2", true},
    {13, "TCakCmArc", _Bza, "Binary Zip Archive", ".BZA .GZA", true},
    {14, "TCakCmArc", _7z, "Seven Zip Archive", ".7Z .7ZIP .001", true},
    {15, "TCakCmArc", _Gca, "Gca Archive", ".GCA", true},
    {16, "TCakCmArc", _Bel, "Belon Archive", ".BEL", true},
    {17, "TCakCmArc", _Zoo, "Zoo Archive", ".ZOO", true},
    {18, "TCakCmArc", _Cpt, "Cpt Archive", ".CPT", true},
    {19, "TCakCmArc", _Pit, "Pit Archive", ".PIT", true},
    {20, "TCakCmArc", _Arg, "Arg Archive", ".ARG", true},
    {21, "TCakCmArc", _Asd, "Asd Archive", ".ASD", true},
    {22, "TCakCmArc", _Dz, "Dzip Archive", ".DZ", true},
    {23, "TCakCmArc", _Sh, "Shar Archive", ".SH", true},
    {24, "TCakCmArc", _Zac, "Zac Archive", ".ZAC", true},
    {25, "TCakCmArc", _Bin, "Mac Binary", ".BIN", true},
    {26, "TCakCmArc", _Car, "Compress archive", ".CAR", true},
    {27, "TCakCmArc", _Frz, "Freeze Archive", ".FRZ", true},
    {28, "TCakCmArc", _Spl, "Splint Archive", ".SPL", true},
    {29, "TCakCmArc", _Jam, "Jam Archive", ".JAM", true},
    {30, "TCakCmArc", _Bqx, "Bqx Encode", ".BQX", true},
    {31, "TCakCmArc", _Uue, "Uue Encode", ".UUE .UU .ENC", true},
    {32, "TCakCmArc", _Xxe, "Xxe Encode", ".XXE", true},
    {33, "TCakCmArc", _B64, "B64 Encode", ".B64", true},
    {34, "TCakSqxSdk", _Sqx, "Sqx Archive", ".SQX", true},
    {35, "TCakQuakePak", _Pak, "Pak Archive", ".PAK .WAD", true},
    {36, "TCakDescentHog", _Hog, "Hog Archive", ".HOG", true},
    {37, "TCakReSource", _Rs, "Rs Archive", ".RS", true},
    {38, "TCakAbbrevia", _Zip, "Zip Archive", Zip, false},
    {39, "TCakAbbrevia", _Tar, "Tar Archive",
     ".TAZ .TAR .RPM .DEB .AR .CPIO .ISO .TXZ .XZ .TZST .ZST .TLZ .LZ .LZ4", false},
    {40, "TCakAbbrevia", _Tgz, "Tgz Archive", ".TGZ .GZ .Z", false},
};

TEST(Registry, HoldsFortyRowsInTheirFixedOrder)
{
    TCakDir2 dir;
    // This is asserted first so the loop never reads rows that were not registered.
    ASSERT_EQ(dir.ArchiverCount, 40);
    for (const ExpectedRow &expected : expectedRows) {
        SCOPED_TRACE(expected.row);
        const CakArchiverType &row = dir.Archivers[expected.row];
        // STREQ compares the class-name texts, not their pointers.
        EXPECT_STREQ(row.ArchiverClass.Name, expected.adapterClass);
        EXPECT_EQ(row.Kind, expected.kind);
        EXPECT_EQ(row.Description, QString::fromLatin1(expected.description));
        EXPECT_EQ(row.Extensions, QString::fromLatin1(expected.extensions));
        EXPECT_EQ(row.Primary, expected.primary);
        // Every row must have built its adapter at construction.
        EXPECT_NE(row.Archiver, nullptr);
    }
}

TEST(Registry, RegistrationBeyondFortyRowsIsIgnoredAndCreatesNothing)
{
    TCakDir2 dir;
    // No row of the fixed 40 uses TCakZipForge.
    for (int row = 1; row <= dir.ArchiverCount; ++row)
        EXPECT_STRNE(dir.Archivers[row].ArchiverClass.Name, "TCakZipForge");

    // A lambda without captures can still reach a static, so the factory stays a plain function
    // pointer. The counter is reset because a static keeps its value when the test is run again.
    static int created = 0;
    created = 0;
    ArchiverClassRef counting{"Counting", [](TCakDir2 *owner) -> std::unique_ptr<TCakArchiver> {
                                  ++created;
                                  return std::make_unique<TCakArchiver>(owner);
                              }};
    // A 41st registration must leave the count at 40 and never call the factory, so no adapter is
    // built for an ignored row.
    dir.RegisterArchiver(counting, _Zip, "Zip Archive", 55, ".ZIP");
    EXPECT_EQ(dir.ArchiverCount, 40);
    EXPECT_EQ(created, 0);
}

TEST(Registry, FindKindRowGivesTheFirstRowOfAKindOrRowOne)
{
    TCakDir2 dir;
    // The first matching row wins: _Rar is served by rows 5 and 6 and gives 5; _Zip is served by
    // rows 3 and 38 and gives 3.
    EXPECT_EQ(dir.FindKindRow(_Rar), 5);
    EXPECT_EQ(dir.FindKindRow(_Zip), 3);
    EXPECT_EQ(dir.FindKindRow(_Tgz), 11);
    // A kind with no row falls back to row 1, the unknown-archive row, which is also _WIT's own
    // row.
    EXPECT_EQ(dir.FindKindRow(_Ace), 1); // no row serves it
    EXPECT_EQ(dir.FindKindRow(_WIT), 1);
}

// The choice by extension, with fake adapters that accept in the rows that matter, so the rule
// itself is tested whatever the real adapters can do.
TEST(Registry, ChoosesTheFirstAcceptingPrimaryRowByExtension)
{
    TCakDir2 dir;
    // The fakes replace only these three rows. Rows 35 and 36 keep their real adapters, which the
    // cases expect to accept listing, extracting and testing but to refuse adding and deleting.
    installFake(dir, 3, {_OpAny, _OpList, _OpExtract});
    installFake(dir, 11, {_OpAny, _OpList});
    installFake(dir, 38, {_OpAny, _OpList, _OpExtract, _OpAdd});

    struct Case
    {
        const char *extension;
        OperationType op;
        int row;
    };
    // Matching ignores the case of the extension. ".kpg", the last Zip extension, still finds row
    // 3, and ".z" finds row 11. Adding ".zip" falls back to row 1, because row 38 accepts but only
    // primary rows are chosen.
    const Case cases[] = {
        {".zip", _OpList, 3},  {".ZIP", _OpList, 3},     {".Zip", _OpExtract, 3},
        {".kpg", _OpList, 3},  {".z", _OpList, 11},      {".Z", _OpList, 11},
        {".zip", _OpAdd, 1}, // row 3 refuses; row 38 accepts but is not primary
        {"", _OpList, 1},      {".", _OpList, 1},        {".---------------", _OpList, 1},
        {".pak", _OpList, 35}, {".WAD", _OpExtract, 35}, {".hog", _OpTest, 36},
        {".pak", _OpAdd, 1},   {".hog", _OpDelete, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(dir.FindArchiverRow(QString::fromLatin1(c.extension), c.op), c.row);
    }
}

TEST(Registry, NonPrimaryRowsAreAskedButNeverChosen)
{
    TCakDir2 dir;
    // Row 5 accepts nothing, and row 6 accepts listing but is not primary.
    FakeAdapter *first = installFake(dir, 5, {});
    FakeAdapter *second = installFake(dir, 6, {_OpAny, _OpList, _OpExtract, _OpTest});
    // Both RAR rows are asked exactly once through CanDo, yet the answer is the unknown row.
    EXPECT_EQ(dir.FindArchiverRow(".rar", _OpList), 1);
    EXPECT_EQ(first->canDoCalls, 1);
    EXPECT_EQ(second->canDoCalls, 1);
    // CanHandle gives the same answer for a full path whose only accepting row is non-primary.
    EXPECT_FALSE(dir.CanHandle("/tmp/x.rar", _OpList));
}

TEST(Registry, ExtensionIsTakenFromTheNamePartOnly)
{
    struct Case
    {
        const char *name;
        const char *extension;
    };
    // The extension runs from the last dot of the last path part. A dot in a folder name is
    // ignored, "x.tar.gz" gives only ".gz", a name starting with a dot is all extension, and a
    // trailing dot gives ".".
    const Case cases[] = {
        {"/a/b/maps.pak", ".pak"}, {"/a/b.d/readme", ""},     {"archive", ""},
        {"x.tar.gz", ".gz"},       {"/a/.hidden", ".hidden"}, {"trailing.", "."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCakDir2::extensionOf(c.name), QString::fromLatin1(c.extension)) << c.name;
}

TEST(Registry, UnknownFileGetsTheUnknownKindAndNoEntries)
{
    TCakDir2 dir;
    // The path has no extension and does not exist; opening and listing it leave the unknown kind
    // and an empty list.
    dir.OpenArchive("/nonexistent/README");
    dir.RunOperation(_OpList);
    EXPECT_EQ(dir.ArchiveType, _WIT);
    EXPECT_EQ(dir.Count(), 0);
}

} // namespace
