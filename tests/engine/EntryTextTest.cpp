// The compact texts of the entry record: CRC texts kept as numbers give back the same text, other
// texts stay as they are; entries of one listing share their folder, archive and type-name
// texts, and what they show, sort and select by is the same as with texts of their own.

#include "tests/engine/FakeAdapter.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(CrcText, EveryFormComesBackAsGiven)
{
    // Upper-case hexadecimal of one to eight digits is held as a number; everything else as
    // text. Either way the text, its size and its emptiness are those given.
    const struct
    {
        const char *text;
        bool number;
    } cases[] = {
        {"", false},         {"0", true},     {"00ABCDEF", true},  {"FFFFFFFF", true},
        {"FFFFFF", true},    {"0000", true},  {"abcdef12", false}, {"123456789", false},
        {"12 34", false},    {"-", false},    {"00000000", true},  {"DEADBEEF", true},
        {"G0000000", false}, {"CRC?", false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const CrcText crc(text);
        EXPECT_EQ(crc.isNumber(), c.number) << c.text;
        EXPECT_EQ(crc.toString(), text) << c.text;
        EXPECT_EQ(crc.size(), text.size()) << c.text;
        EXPECT_EQ(crc.isEmpty(), text.isEmpty()) << c.text;
        char16_t digits[8];
        EXPECT_EQ(crc.view(digits), QStringView(text)) << c.text;
        EXPECT_TRUE(crc == text) << c.text;
    }
    EXPECT_EQ(CrcText::fromValue(0x0000ABCD).toString(), QStringLiteral("0000ABCD"));
    EXPECT_EQ(CrcText::fromValue(0xFFFFFF, 6).toString(), QStringLiteral("FFFFFF"));
    EXPECT_TRUE(CrcText::fromValue(0xABCD) == CrcText("0000ABCD"));
    EXPECT_FALSE(CrcText("ABCD") == CrcText("0000ABCD")) << "the digit count is part of the text";
    EXPECT_FALSE(CrcText("abcd") == CrcText("ABCD"));
}

TEST(SharedText, CopiesShareAndReadLikeTheirText)
{
    const SharedText folder(QStringLiteral("docs/old/"));
    const SharedText copy = folder;
    EXPECT_TRUE(copy.isSharedWith(folder));
    EXPECT_EQ(copy, QStringLiteral("docs/old/"));
    EXPECT_EQ(copy + QStringLiteral("a.txt"), QStringLiteral("docs/old/a.txt"));
    EXPECT_TRUE(copy.startsWith(QStringLiteral("docs/")));
    EXPECT_EQ(copy.indexOf(QLatin1Char('/'), 5), 8);

    const SharedText apart(QStringLiteral("docs/old/"));
    EXPECT_FALSE(apart.isSharedWith(folder));
    EXPECT_EQ(apart, folder) << "equal texts made apart compare equal";

    SharedText empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.text(), QString());
    empty = QStringLiteral("x/");
    EXPECT_EQ(empty.size(), 2);
}

// A directory whose PAK row lists the given entries.
struct Listing
{
    QTemporaryDir temp;
    TCakDir2 dir;
    FakeAdapter *adapter = nullptr;
    QString archive;

    explicit Listing(QList<FakeEntry> entries)
    {
        adapter = installFake(dir, 35);
        adapter->entries = std::move(entries);
        archive = temp.filePath("game.pak");
        TestSupport::writeFile(archive, "x");
        dir.OpenArchive(archive);
    }
};

TEST(CakDir2Texts, EntriesOfAFolderShareOneTextWhateverTheOrder)
{
    // Folders met in turn, as an archive written folder after folder never lists them; one
    // given without its "/".
    Listing t({{"a/", "1.txt", 1, 1},
               {"b/", "2.c", 2, 2},
               {"a", "3.txt", 3, 3},
               {"b/", "4.c", 4, 4},
               {"", "5.txt", 5, 5},
               {"a/", "6.bin", 6, 6}});
    ASSERT_EQ(t.dir.Count(), 6);
    const ContentArray &items = t.dir.Items;
    EXPECT_EQ(items[0].Path, QStringLiteral("a/"));
    EXPECT_EQ(items[2].Path, QStringLiteral("a/"));
    EXPECT_TRUE(items[2].Path.isSharedWith(items[0].Path));
    EXPECT_TRUE(items[5].Path.isSharedWith(items[0].Path));
    EXPECT_TRUE(items[3].Path.isSharedWith(items[1].Path));
    EXPECT_TRUE(items[4].Path.isEmpty());
    for (const ContentType &entry : items) {
        EXPECT_TRUE(entry.ArchiveName.isSharedWith(items[0].ArchiveName));
        EXPECT_EQ(entry.ArchiveName, t.archive);
        EXPECT_EQ(entry.TypeName, t.dir.TypeNames.at(entry.IconIndex));
    }
    EXPECT_TRUE(items[2].TypeName.isSharedWith(items[0].TypeName)) << "both .txt";
    // The folder totals count each folder once, under the folder as given.
    EXPECT_EQ(t.dir.FolderSizes.value(QStringLiteral("a/")), 1 + 6);
    EXPECT_EQ(t.dir.FolderSizes.value(QStringLiteral("a")), 3);
    EXPECT_EQ(t.dir.FolderSizes.value(QStringLiteral("b/")), 2 + 4);
    // Looking up and merging go by the folder text as before.
    EXPECT_EQ(t.dir.IndexOfEntry(QStringLiteral("a/3.txt")), 2);
    t.dir.AddListedEntry(t.archive, QStringLiteral("a"), QStringLiteral("3.txt"), 10, 10, false, 0,
                         QString());
    EXPECT_EQ(t.dir.Count(), 6);
    EXPECT_EQ(t.dir.Items[2].Size, 13u);
}

TEST(CakDir2Texts, SortingAndSelectingByTheSharedTextsIsUnchanged)
{
    Listing t({{"Zeta/", "b.txt", 1, 1, 0, "0000000A"},
               {"alpha/", "a.txt", 2, 2, 0, "FFFFFFFF"},
               {"Zeta/", "c.txt", 3, 3, 0, ""},
               {"alpha/", "d.txt", 4, 4, 0, "00000001"}});
    auto names = [&] {
        QStringList list;
        for (const ContentType &entry : t.dir.Items)
            list << entry.Path + entry.FileName;
        return list;
    };
    t.dir.Sort(true, _FDefPath);
    EXPECT_EQ(names(), (QStringList{"alpha/a.txt", "alpha/d.txt", "Zeta/b.txt", "Zeta/c.txt"}));
    t.dir.Sort(true, _FCRC);
    EXPECT_EQ(names(), (QStringList{"Zeta/c.txt", "alpha/d.txt", "Zeta/b.txt", "alpha/a.txt"}));
    t.dir.Sort(false, _FCRC);
    EXPECT_EQ(names(), (QStringList{"alpha/a.txt", "Zeta/b.txt", "alpha/d.txt", "Zeta/c.txt"}));
    t.dir.SelectByMask(QStringLiteral("zeta/*"), t.archive);
    EXPECT_EQ(t.dir.SelectedCount(), 2) << "masks ignore case over folder and name";
}

TEST(CakDir2Texts, CrcTextsOfMixedFormsSortAsText)
{
    // Digits of different counts and other texts: the order is that of the texts, case ignored.
    Listing t({{"", "1", 0, 0, 0, "FF"},
               {"", "2", 0, 0, 0, "0ABC"},
               {"", "3", 0, 0, 0, "n/a"},
               {"", "4", 0, 0, 0, "ABCDEF01"}});
    t.dir.Sort(true, _FCRC);
    QStringList crcs;
    for (const ContentType &entry : t.dir.Items)
        crcs << entry.CRC.toString();
    EXPECT_EQ(crcs, (QStringList{"0ABC", "ABCDEF01", "FF", "n/a"}));
}

} // namespace
