// The archive directory: opening and the listing cache, merging of listed pieces, ratios,
// folder totals, selection, overwrite questions, sizes, progress and the stop request.

#include "engine/Utilities.h"
#include "platform/ScriptedPrompts.h"
#include "tests/engine/FakeAdapter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The row the fake adapter is installed on; opening the test's ".pak" file must pick it and report
// _Pak.
constexpr int PakRow = 35;

// A directory whose PAK row lists the given entries, and an existing ".pak" file to open.
struct ListedDirectory
{
    QTemporaryDir temp;
    TCakDir2 dir;
    // Points at the fake that installFake put into `dir`; it is set in the constructor.
    FakeAdapter *adapter = nullptr;
    QString archive;

    // By default the fake accepts listing, extraction, adding and deleting. A narrower set makes
    // the directory refuse the missing operations.
    explicit ListedDirectory(QList<FakeEntry> entries,
                             std::set<OperationType> accepted = {_OpAny, _OpList, _OpExtract,
                                                                 _OpAdd, _OpDelete})
    {
        adapter = installFake(dir, PakRow, std::move(accepted));
        adapter->entries = std::move(entries);
        archive = temp.filePath("game.pak");
        // The archive file must exist on disk: opening a missing file lists nothing.
        TestSupport::writeFile(archive, "x");
    }
};

TEST(CakDir2, OpeningListsOnceThenServesTheCache)
{
    ListedDirectory t({{"maps", "e1m1.bsp", 100, 50}, {"", "readme.txt", 10, 10}});
    t.dir.OpenArchive(t.archive);
    EXPECT_EQ(t.dir.Count(), 2);
    EXPECT_EQ(t.dir.FullCount(), 2);
    EXPECT_EQ(t.dir.ArchiveType, _Pak);
    // `processed` counts the operations the fake ran, so a single _OpList means one real listing.
    EXPECT_EQ(t.adapter->processed.count(_OpList), 1);

    t.dir.LoadContents();
    EXPECT_EQ(t.dir.Count(), 2);
    EXPECT_EQ(t.adapter->processed.count(_OpList), 1) << "second listing must come from the cache";

    // Reopening the same file drops the cache, so the fake is asked to list again.
    t.dir.OpenArchive(t.archive); // opening again clears the cache
    EXPECT_EQ(t.adapter->processed.count(_OpList), 2);
}

TEST(CakDir2, OpeningAMissingFileListsNothingAndKeepsTheCache)
{
    ListedDirectory t({{"", "a.txt", 1, 1}});
    t.dir.OpenArchive(t.archive);
    ASSERT_EQ(t.dir.FullCount(), 1);

    // Pointing at a missing file empties the visible entries but leaves the cached full listing
    // and runs no listing.
    t.dir.setArchiveName(t.temp.filePath("missing.pak"));
    EXPECT_EQ(t.dir.Count(), 0);
    EXPECT_EQ(t.dir.FullCount(), 1);
    EXPECT_EQ(t.adapter->processed.count(_OpList), 1);
}

TEST(CakDir2, AddAndDeleteListTheArchiveAgain)
{
    ListedDirectory t({{"", "a.txt", 1, 1}});
    t.dir.OpenArchive(t.archive);
    t.adapter->entries.append({"", "b.txt", 2, 2});
    // The fake's entries change before Add and Delete, so each operation is seen to list the
    // archive again.
    t.dir.Add();
    EXPECT_EQ(t.dir.Count(), 2);
    t.adapter->entries.removeFirst();
    t.dir.Delete();
    EXPECT_EQ(t.dir.Count(), 1);
    EXPECT_EQ(t.dir.Items.at(0).FileName, "b.txt");
    EXPECT_TRUE(t.adapter->processed.contains(_OpAdd));
    EXPECT_TRUE(t.adapter->processed.contains(_OpDelete));
}

TEST(CakDir2, ListingClearsPasswordAndFlagsEncryptedArchives)
{
    // The seventh field marks the entry as encrypted, which flags the whole archive as needing a
    // password.
    ListedDirectory t({{"", "secret.txt", 5, 5, 0, "", true}});
    t.dir.Password = "old";
    t.dir.OpenArchive(t.archive);
    EXPECT_TRUE(t.dir.Password.isEmpty());
    EXPECT_TRUE(t.dir.ArchiveNeedPassword);
    EXPECT_TRUE(t.dir.Items.at(0).Encrypted);
}

TEST(CakDir2, EntriesListedTwiceAreMergedWithTheFirstRatio)
{
    TCakDir2 dir;
    // "data" and "data/" name the same folder, so the two big.bin entries merge. Sizes add (1000 +
    // 1000 = 2000, packed 250 + 750 = 1000) and the later path spelling is kept. The ratio stays
    // the first entry's 75 rather than the 50 of the sums, and the first CRC is kept. The same
    // name under "other" stays a separate entry.
    dir.AddListedEntry("a.pak", "data", "big.bin", 1000, 250, false, 1.0, "ABCD0123");
    dir.AddListedEntry("a.pak", "data/", "big.bin", 1000, 750, false, 2.0, "FFFFFFFF");
    dir.AddListedEntry("a.pak", "other", "big.bin", 10, 10, false, 1.0, "");
    ASSERT_EQ(dir.Count(), 2);
    const ContentType &merged = dir.Items.at(0);
    EXPECT_EQ(merged.Path, "data/");
    EXPECT_EQ(merged.Size, 2000u);
    EXPECT_EQ(merged.PackedSize, 1000);
    EXPECT_EQ(merged.Ratio, 75);
    EXPECT_EQ(merged.CRC, "ABCD0123");
    EXPECT_EQ(dir.IndexOfEntry("other/big.bin"), 1);
}

TEST(CakDir2, RatioFollowsSizeAndPackedSize)
{
    struct Case
    {
        quint64 size;
        qint64 packed;
        quint16 ratio;
    };
    // Every case fits (size − packed) × 100 / size, truncated, with 100 for an empty size or zero
    // packed size and 0 when packed reaches or passes the size or is negative. For example, 3
    // bytes packed to 1 gives 200 / 3 = 66.
    const Case cases[] = {
        {0, 0, 100},     {0, 50, 100}, {1000, 250, 75}, {1000, 1000, 0},
        {1000, 1500, 0}, {3, 1, 66},   {1000, 0, 100},  {10, -10, 0},
    };
    TCakDir2 dir;
    for (const Case &c : cases) {
        dir.Items.clear();
        // Items is cleared directly, so the name index is invalidated to keep it from naming the
        // removed entry.
        dir.invalidateEntryIndex();
        dir.AddListedEntry("a", "", "f", c.size, c.packed, false, 0, "");
        EXPECT_EQ(dir.Items.at(0).Ratio, c.ratio) << c.size << "/" << c.packed;
    }
}

TEST(CakDir2, FolderTotalsAndTopFoldersAfterListing)
{
    // The folder totals follow each entry's fourth value, since the third is zero. "maps/dm" and
    // "maps/dm/" are kept as separate keys. The top folder "maps" gets 10 + 20 + 5 = 35, and the
    // root entry "e" counts in no folder.
    ListedDirectory t({{"maps", "a", 0, 10},
                       {"maps/dm", "b", 0, 20},
                       {"maps/dm/", "c", 0, 5},
                       {"sound", "d", 0, 7},
                       {"", "e", 0, 100}});
    t.dir.OpenArchive(t.archive);
    const QMap<QString, qint64> folders{
        {"maps", 10}, {"maps/dm", 20}, {"maps/dm/", 5}, {"sound", 7}};
    EXPECT_EQ(t.dir.FolderSizes, folders);
    const QMap<QString, qint64> tops{{"maps", 35}, {"sound", 7}};
    EXPECT_EQ(t.dir.TopFolders, tops);
}

TEST(CakDir2, FindEntryGivesTheLastMatch)
{
    TCakDir2 dir;
    dir.AddListedEntry("a", "x", "f.txt", 1, 1, false, 0, "");
    dir.AddListedEntry("a", "y", "f.txt", 1, 1, false, 0, "");
    dir.AddListedEntry("a", "", "g.txt", 1, 1, false, 0, "");
    // By name alone the last match (index 1) wins. With the path, only the exact "x/f.txt"
    // matches, and an unknown path gives -1.
    EXPECT_EQ(dir.FindEntry("f.txt", false), 1);
    EXPECT_EQ(dir.FindEntry("x/f.txt", true), 0);
    EXPECT_EQ(dir.FindEntry("z/f.txt", true), -1);
    EXPECT_EQ(dir.IndexOfEntry("g.txt"), 2);
    // Names differing only in case are different files on this system.
    EXPECT_EQ(dir.IndexOfEntry("G.TXT"), -1);

    // The index follows a reorder once told about it.
    std::swap(dir.Items[0], dir.Items[2]);
    // Items was reordered behind the directory's back, so the index must be invalidated before it
    // can find g.txt at its new place.
    dir.invalidateEntryIndex();
    EXPECT_EQ(dir.IndexOfEntry("g.txt"), 0);
}

TEST(CakDir2, SelectByMaskMatchesFolderAndNameAndKeepsEarlierSelections)
{
    TCakDir2 dir;
    dir.AddListedEntry("one.pak", "", "a.txt", 1, 1, false, 0, "");
    dir.AddListedEntry("one.pak", "docs", "b.TXT", 1, 1, false, 0, "");
    dir.AddListedEntry("two.pak", "docs", "c.txt", 1, 1, false, 0, "");
    dir.AddListedEntry("one.pak", "", "d.bin", 1, 1, false, 0, "");

    // An empty archive name matches entries from any archive, while "one.pak" restricts the mask
    // to that archive. The mask matches b.TXT, so it ignores case even though IndexOfEntry does
    // not. Each call adds to the selection without clearing it.
    dir.SelectByMask("*.bin", "");
    dir.SelectByMask("*.txt", "one.pak");
    QList<bool> selected;
    for (const ContentType &e : dir.Items)
        selected << e.Selected;
    EXPECT_EQ(selected, (QList<bool>{true, true, false, true}));

    // A mask with a folder part is matched against path and name together, which picks up
    // docs/c.txt from two.pak.
    dir.SelectByMask("docs/*", "");
    EXPECT_TRUE(dir.Items.at(2).Selected);
    EXPECT_EQ(dir.SelectedCount(), 4);
}

// Selecting everything keeps the listing's cache sharing the entries instead of copying them
// all; entries restored from the cache come back unselected as before.
TEST(CakDir2, SelectAllKeepsTheCacheSharedAndRestoredEntriesUnselected)
{
    ListedDirectory t({{"maps", "e1m1.bsp", 100, 50}, {"", "readme.txt", 10, 10}});
    t.dir.OpenArchive(t.archive);
    // After opening, Items and FullItems share one implicitly shared list instead of holding two
    // copies.
    ASSERT_TRUE(t.dir.Items.isSharedWith(t.dir.FullItems));

    t.dir.SelectAll();
    EXPECT_EQ(t.dir.SelectedCount(), 2);
    EXPECT_TRUE(t.dir.Items.isSharedWith(t.dir.FullItems));
    EXPECT_EQ(t.dir.FullCount(), 2);
    EXPECT_EQ(t.dir.TotalSize(), 110);

    // Restoring from the cache runs no listing and brings every entry back unselected.
    t.dir.LoadContents(); // from the cache
    EXPECT_EQ(t.adapter->processed.count(_OpList), 1);
    EXPECT_EQ(t.dir.Count(), 2);
    EXPECT_EQ(t.dir.SelectedCount(), 0);

    // A selection of some entries, then a restore: again nothing selected, the sizes intact.
    t.dir.SelectByMask("*.bsp", QString());
    EXPECT_EQ(t.dir.SelectedCount(), 1);
    t.dir.LoadContents();
    EXPECT_EQ(t.dir.SelectedCount(), 0);
    EXPECT_EQ(t.dir.TotalSize(), 110);
    EXPECT_EQ(t.adapter->processed.count(_OpList), 1);
}

TEST(CakDir2, SelectionSizesAndOperationSize)
{
    TCakDir2 dir;
    // With no entries, every size and index query answers -1.
    EXPECT_EQ(dir.SelectedSize(), -1);
    EXPECT_EQ(dir.SelectedIndex(), -1);
    EXPECT_EQ(dir.TotalSize(), -1);
    EXPECT_EQ(dir.OperationSize(), -1);

    dir.AddListedEntry("a", "", "x", 100, 10, false, 0, "");
    dir.AddListedEntry("a", "", "y", 200, 20, false, 0, "");
    // FullItems is filled by hand here, since no listing ran to set it.
    dir.FullItems = dir.Items;
    EXPECT_EQ(dir.OperationSize(), 300) << "nothing selected: the total size";
    EXPECT_EQ(dir.TotalPackedSize(), 30);
    dir.Items[1].Selected = true;
    EXPECT_EQ(dir.SelectedIndex(), 1);
    EXPECT_EQ(dir.OperationSize(), 200);

    QTemporaryDir temp;
    TestSupport::writeFile(temp.filePath("one.dat"), QByteArray(7, 'a'));
    TestSupport::writeFile(temp.filePath("sub/two.dat"), QByteArray(5, 'b'));
    TestSupport::writeFile(temp.filePath("sub/deep/three.dat"), QByteArray(3, 'c'));
    dir.AddOptions.Files = {temp.filePath("one.dat"), temp.filePath("sub/*.*")};
    EXPECT_EQ(dir.OperationSize(), 7 + 5 + 3);
}

TEST(CakDir2, AskOverwriteFollowsFlagsHandlerAndRememberedAnswers)
{
    TCakDir2 dir;
    // With the overwrite option set, the answer is yes and nothing is asked.
    dir.ExtractOptions.Overwrite = true;
    EXPECT_TRUE(dir.AskOverwrite("f"));
    dir.ExtractOptions.Overwrite = false;

    int asked = 0;
    // The handler answers no with "all" set. That stores 2 in OverwriteAll, and later calls return
    // no without asking. Setting 1 turns the remembered answer into yes.
    dir.OnCOverwrite = [&](void *, const QString &name, bool &overwrite, bool &all) {
        ++asked;
        EXPECT_EQ(name, "f");
        overwrite = false;
        all = true;
    };
    EXPECT_FALSE(dir.AskOverwrite("f"));
    EXPECT_EQ(dir.OverwriteAll, 2);
    EXPECT_FALSE(dir.AskOverwrite("f"));
    EXPECT_EQ(asked, 1);
    dir.OverwriteAll = 1;
    EXPECT_TRUE(dir.AskOverwrite("f"));
    EXPECT_EQ(asked, 1);
}

TEST(CakDir2, AskOverwriteWithoutHandlerAsksThroughAMessageBox)
{
    using Button = Prompts::Button;
    struct Case
    {
        Button answer;
        bool result;
        qint32 overwriteAll;
    };
    // No to all stores 2 and Yes to all stores 1; Yes and No are not remembered. A dismissed
    // prompt (None) counts as no.
    const Case cases[] = {
        {Button::Yes, true, 0},      {Button::No, false, 0},   {Button::NoToAll, false, 2},
        {Button::YesToAll, true, 1}, {Button::None, false, 0},
    };
    for (const Case &c : cases) {
        ScriptedPrompts prompts;
        ScopedPrompts scope(&prompts);
        TCakDir2 dir;
        prompts.buttonAnswers.push_back(c.answer);
        EXPECT_EQ(dir.AskOverwrite("/out/f.txt"), c.result);
        EXPECT_EQ(dir.OverwriteAll, c.overwriteAll);
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].text, "Overite /out/f.txt?");
        EXPECT_EQ(prompts.asked[0].buttons,
                  (QList<Button>{Button::Yes, Button::No, Button::NoToAll, Button::YesToAll}));
    }

    // Yes to all: later calls answer without asking until OverwriteAll goes back to 0.
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TCakDir2 dir;
    // The second answer is only consumed after OverwriteAll is reset to 0, when the question is
    // asked again.
    prompts.buttonAnswers = {Button::YesToAll, Button::No};
    EXPECT_TRUE(dir.AskOverwrite("a"));
    EXPECT_TRUE(dir.AskOverwrite("b"));
    EXPECT_EQ(prompts.asked.size(), 1);
    dir.OverwriteAll = 0;
    EXPECT_FALSE(dir.AskOverwrite("c"));
    EXPECT_EQ(prompts.asked.size(), 2);
}

TEST(CakDir2, RelayProgressComputesPercentAndRaisesTheEvent)
{
    TCakDir2 dir;
    QList<qint64> reported;
    dir.OnCProgress = [&](void *, const QString &, qint64, qint64 done) { reported << done; };

    // Done bytes accumulate across calls: 100 of 400 gives 25 %, and a further 300 makes 400 of
    // 400, or 100 %. The event still receives each call's own done value.
    dir.OperationBytes = 400;
    dir.RelayProgress(nullptr, "f", 400, 100);
    EXPECT_EQ(dir.PercentDone, 25);
    dir.RelayProgress(nullptr, "f", 400, 300);
    EXPECT_EQ(dir.PercentDone, 100);

    dir.DoneBytes = 0;
    // 1 × 100 / 400 truncates to 0, and a zero percentage is reported as 100. So is an operation
    // of zero bytes.
    dir.RelayProgress(nullptr, "f", 400, 1); // rounds down to 0, shown as 100
    EXPECT_EQ(dir.PercentDone, 100);
    dir.OperationBytes = 0;
    dir.RelayProgress(nullptr, "f", 0, 5);
    EXPECT_EQ(dir.PercentDone, 100);
    EXPECT_EQ(reported, (QList<qint64>{100, 300, 1, 5}));
}

TEST(CakDir2, ExtractCreatesTheTargetFolderAndRunsTheAdapter)
{
    ListedDirectory t({{"", "a", 1, 1}});
    t.dir.OpenArchive(t.archive);
    // Several missing folder levels, all of which Extract must create before the adapter runs.
    const QString target = t.temp.filePath("out/deeper/still");
    t.dir.ExtractOptions.ExtractTo = target;
    t.dir.Extract();
    EXPECT_TRUE(QDir(target).exists());
    EXPECT_TRUE(t.adapter->processed.contains(_OpExtract));
}

TEST(CakDir2, RefusedOperationsDoNothingAndSetTheFoundKind)
{
    // The fake accepts only listing here, so Test is refused without reaching the adapter, and the
    // directory records _WIT as the kind it found.
    ListedDirectory t({{"", "a", 1, 1}}, {_OpAny, _OpList});
    t.dir.OpenArchive(t.archive);
    t.dir.Test();
    EXPECT_FALSE(t.adapter->processed.contains(_OpTest));
    EXPECT_EQ(t.dir.ArchiveType, _WIT);
}

TEST(CakDir2, StopReachesTheAdapterEvenWhenIdle)
{
    ListedDirectory t({});
    t.dir.OpenArchive(t.archive);
    // The stop flag is passed to the adapter even though no operation is running.
    EXPECT_FALSE(t.adapter->Stop());
    t.dir.setStop(true);
    EXPECT_TRUE(t.adapter->Stop());
}

TEST(CakDir2, CommentGoesThroughTheServingAdapter)
{
    ListedDirectory t({});
    t.dir.OpenArchive(t.archive);
    // The comment is stored in and read back from the adapter serving the open archive.
    t.dir.setArchiveComment("hello");
    EXPECT_EQ(t.adapter->comment, "hello");
    EXPECT_EQ(t.dir.ArchiveComment(), "hello");
}

TEST(CakDir2, IconCacheHasOneEntryPerExtensionIgnoringCase)
{
    TCakDir2 dir;
    // Slot 0 is reserved for folders under the "*DIR*" key with the "<Directory>" type name.
    ASSERT_EQ(dir.IconKeys.value(0), "*DIR*");
    EXPECT_EQ(dir.TypeNames.value(0), "<Directory>");
    EXPECT_EQ(dir.GetIconIndex("*DIR*"), 0);
    // Icons are keyed by extension ignoring case, so a.txt and B.TXT share one slot. A name
    // without an extension gets the empty key.
    const int txt = dir.GetIconIndex("a.txt");
    EXPECT_EQ(dir.GetIconIndex("B.TXT"), txt);
    EXPECT_NE(dir.GetIconIndex("c.bin"), txt);
    const int none = dir.GetIconIndex("Makefile");
    EXPECT_EQ(dir.IconKeys.value(none), "");
    // IconKeys, TypeNames and IconNames are parallel lists and must grow together.
    EXPECT_EQ(dir.IconKeys.size(), dir.TypeNames.size());
    EXPECT_EQ(dir.IconKeys.size(), dir.IconNames.size());
}

TEST(CakDir2, NewTempFolderIsFreshAndRecorded)
{
    TCakDir2 dir;
    // Each call creates a distinct folder under TempRoot, ending in '/', and records it in
    // TempFolders in the order made.
    const QString first = dir.NewTempFolder();
    const QString second = dir.NewTempFolder();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QDir(first).exists());
    EXPECT_TRUE(first.startsWith(TempRoot()));
    EXPECT_TRUE(first.endsWith('/'));
    EXPECT_EQ(dir.TempFolders, (QStringList{first, second}));
}

} // namespace
