// TCakQuakePak driven through the archive directory: PAK, SPAK, WAD2, WAD3, IWAD, PWAD and PFF
// files built by the test, listed, selected and extracted to disk.

#include "formats/native/CakQuakePak.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "tests/formats/ContainerFixture.h"

#include <QFile>

using GameContainers::Entry;
using GameContainers::Layout;
using GameContainers::Options;
using GameContainers::pattern;

namespace {

// The seven layouts the parametrised tests run over; each one is expected to be read as _Pak.
const std::vector<Layout> directoryLayouts = {Layout::Pack, Layout::Spak, Layout::Wad2,
                                              Layout::Wad3, Layout::Iwad, Layout::Pwad,
                                              Layout::Pff};

// Size of the fixed header, which is also where the first entry's data starts: 20 bytes for PFF,
// 12 for the others.
qint64 headerSizeOf(Layout layout)
{
    return layout == Layout::Pff ? 20 : 12;
}

// Names each parametrised test after its layout.
std::string layoutLabel(const testing::TestParamInfo<Layout> &info)
{
    return GameContainers::layoutName(info.param);
}

} // namespace

// Parametrised over the layouts; dir, temp, messages and the helpers come from ContainerFixture.
class QuakePakLayoutTest : public ContainerFixture, public testing::TestWithParam<Layout>
{
};

// Every layout: the listed fields, then the bytes and times of the extracted files. The
// lengths 0, 1, 120 and 121 cover an empty entry and both sides of a 120-byte chunk.
TEST_P(QuakePakLayoutTest, ListsEveryFieldAndExtractsExactBytes)
{
    const Layout layout = GetParam();
    // Lengths 0, 121, 120 and 1 give offsets 12, 12, 133 and 253 after a 12-byte header (20, 20,
    // 141 and 261 for PFF), since the data is packed back to back.
    const std::vector<Entry> entries = {{"A.TXT", {}},
                                        {"B.DAT", pattern(121, 1)},
                                        {"C.DAT", pattern(120, 2)},
                                        {"D", pattern(1, 3)}};
    const QString archive =
        temp.filePath(QStringLiteral("game") + GameContainers::extensionOf(layout));
    ASSERT_TRUE(GameContainers::write(archive, layout, entries));
    // Unlike HOG, these layouts give entries the archive's own time, so both the listing and the
    // extracted files must match this fixed time.
    ASSERT_TRUE(SetFileTime(archive, fixedArchiveTime()));
    dir->OpenArchive(archive);

    EXPECT_EQ(dir->ArchiveType, _Pak);
    ASSERT_EQ(dir->Count(), 4);
    quint64 offset = headerSizeOf(layout);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ContentType &item = dir->Items[i];
        EXPECT_EQ(item.FileName, QString::fromLatin1(entries[i].name));
        // Every name here is flat, so Path stays empty.
        EXPECT_EQ(item.Path, QString());
        EXPECT_EQ(item.Size, quint64(entries[i].data.size()));
        EXPECT_EQ(item.DataOffset, offset);
        EXPECT_NEAR(item.Time, fixedArchiveTime(), oneSecond);
        EXPECT_EQ(item.ArchiveName, archive);
        EXPECT_EQ(item.IconIndex, dir->GetIconIndex(item.FileName));
        EXPECT_EQ(item.TypeName, dir->TypeNames.value(item.IconIndex));
        EXPECT_EQ(item.PackedSize, 0);
        EXPECT_EQ(item.Ratio, 0);
        // No checksum is stored: CRC stays empty, and the packed size and ratio stay 0.
        EXPECT_TRUE(item.CRC.isEmpty());
        EXPECT_FALSE(item.Encrypted);
        offset += quint64(entries[i].data.size());
    }
    // Flat names produce no folder totals.
    EXPECT_TRUE(dir->FolderSizes.isEmpty());

    const QString target = targetFolder();
    extractAll(target, true);
    EXPECT_TRUE(messages.empty());
    for (const Entry &entry : entries) {
        const QString file = target + QLatin1Char('/') + QString::fromLatin1(entry.name);
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(TestSupport::readFile(file), entry.data);
        EXPECT_NEAR(FileTimeOf(file), fixedArchiveTime(), oneSecond);
    }
}

// A name that fills its whole field without a NUL byte is taken in full.
TEST_P(QuakePakLayoutTest, FullWidthNameIsTakenWhole)
{
    const Layout layout = GetParam();
    // The name is width − 4 'n' characters plus ".bin", exactly filling the field with no NUL to
    // end it; the following entry proves that the read stops at the field's edge.
    const int width = GameContainers::nameFieldWidth(layout);
    const QByteArray name = QByteArray(width - 4, 'n') + ".bin";
    openBuilt(layout, {{name, "xyz"}, {"next", "q"}});
    ASSERT_EQ(dir->Count(), 2);
    EXPECT_EQ(dir->Items[0].FileName, QString::fromLatin1(name));
    EXPECT_EQ(dir->Items[0].FileName.size(), width);
    EXPECT_EQ(dir->Items[1].FileName, QStringLiteral("next"));
}

// Data placed beyond the first 64 KiB is read from its full 32-bit offset.
TEST_P(QuakePakLayoutTest, DataBeyond64KiBExtractsItsOwnBytes)
{
    Options options;
    // 70000 padding bytes push the second entry's data past 65536, so only the full 32-bit offset
    // reaches the right bytes.
    options.dataPadding = 70000;
    const QByteArray first = pattern(3000, 7);
    const QByteArray second = pattern(777, 8);
    openBuilt(GetParam(), {{"FIRST", first}, {"SECOND", second}}, options);
    ASSERT_EQ(dir->Count(), 2);
    // Checked on the listing before extraction, to show that the offset itself is above 16 bits.
    EXPECT_GT(dir->Items[1].DataOffset, 65536u);

    const QString target = targetFolder();
    extractAll(target, false);
    EXPECT_EQ(TestSupport::readFile(target + "/FIRST"), first);
    EXPECT_EQ(TestSupport::readFile(target + "/SECOND"), second);
}

// Runs each TEST_P once per layout, labelled by layoutName.
INSTANTIATE_TEST_SUITE_P(Layouts, QuakePakLayoutTest, testing::ValuesIn(directoryLayouts),
                         layoutLabel);

class QuakePakTest : public ContainerFixture, public testing::Test
{
};

// PACK/SPAK count entries by directory length (rounded down); the WAD and PFF layouts take the
// count field. The file always holds three entries.
TEST_F(QuakePakTest, EntryCountFollowsTheHeader)
{
    // countField replaces the header value: a directory length for PACK and SPAK, an entry count
    // for the other layouts.
    struct Case
    {
        const char *label;
        Layout layout;
        qint64 countField;
        int expected;
    };
    // PACK records are 64 bytes, so 127 / 64 = 1 and 63 / 64 = 0; SPAK records are 128 bytes, so
    // 255 / 128 = 1. Entries beyond that count are never listed, even though the file holds them.
    const std::vector<Case> cases = {
        {"PACK 64-byte directory", Layout::Pack, 64, 1},
        {"PACK 127-byte directory", Layout::Pack, 127, 1},
        {"PACK 63-byte directory", Layout::Pack, 63, 0},
        {"SPAK 256-byte directory", Layout::Spak, 256, 2},
        {"SPAK 255-byte directory", Layout::Spak, 255, 1},
        {"WAD2 count 2", Layout::Wad2, 2, 2},
        {"IWAD count 1", Layout::Iwad, 1, 1},
        {"PFF count 2", Layout::Pff, 2, 2},
        {"PWAD count 0", Layout::Pwad, 0, 0},
    };
    const std::vector<Entry> entries = {{"ONE", "1"}, {"TWO", "22"}, {"THREE", "333"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Options options;
        options.countField = c.countField;
        openBuilt(c.layout, entries, options);
        // The listed entries are the first ones in file order.
        ASSERT_EQ(dir->Count(), c.expected);
        for (int i = 0; i < c.expected; ++i)
            EXPECT_EQ(dir->Items[i].FileName, QString::fromLatin1(entries[i].name));
    }
}

// "\" and "/" both separate folders; ":" ends a folder part too. PACK/SPAK add folders with a
// total of 0, the other layouts keep a running total of the entry sizes.
TEST_F(QuakePakTest, FolderSplitAndFolderSizes)
{
    // Sizes 10 and 5 share "maps/" (one reached through a backslash), giving a WAD/PFF total of
    // 15; "c:y.txt" splits at the colon into folder "c:" and name "y.txt".
    const std::vector<Entry> entries = {{"maps/e1m1.bsp", pattern(10)},
                                        {"maps\\e1m2.bsp", pattern(5)},
                                        {"gfx/wad/x.lmp", pattern(7)},
                                        {"c:y.txt", pattern(2)},
                                        {"readme.txt", pattern(3)}};
    struct Case
    {
        Layout layout;
        QMap<QString, qint64> folderSizes;
    };
    // PACK and SPAK record each folder with 0, while the others sum the sizes of the entries
    // directly in it; "gfx/wad/" is a single key with no separate "gfx/", and the root readme.txt
    // adds no key.
    const std::vector<Case> cases = {
        {Layout::Pack, {{"maps/", 0}, {"gfx/wad/", 0}, {"c:", 0}}},
        {Layout::Spak, {{"maps/", 0}, {"gfx/wad/", 0}, {"c:", 0}}},
        {Layout::Wad2, {{"maps/", 15}, {"gfx/wad/", 7}, {"c:", 2}}},
        {Layout::Wad3, {{"maps/", 15}, {"gfx/wad/", 7}, {"c:", 2}}},
        {Layout::Pff, {{"maps/", 15}, {"gfx/wad/", 7}, {"c:", 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(GameContainers::layoutName(c.layout));
        openBuilt(c.layout, entries);
        ASSERT_EQ(dir->Count(), 5);
        // The backslash name is found under "maps/", so separators are normalised to "/" in Path.
        EXPECT_NE(indexOf("maps/", "e1m1.bsp"), -1);
        EXPECT_NE(indexOf("maps/", "e1m2.bsp"), -1);
        EXPECT_NE(indexOf("gfx/wad/", "x.lmp"), -1);
        EXPECT_NE(indexOf("c:", "y.txt"), -1);
        EXPECT_NE(indexOf("", "readme.txt"), -1);
        EXPECT_EQ(dir->FolderSizes, c.folderSizes);
    }
}

TEST_F(QuakePakTest, UseFolderNamesChoosesBetweenFoldersAndFlatTarget)
{
    const QByteArray map = pattern(300, 4);
    const QByteArray model = pattern(40, 5);
    // One entry uses "/" and one uses "\" nested two folders deep.
    openBuilt(Layout::Pack, {{"maps/e1m1.bsp", map}, {"progs\\deep\\player.mdl", model}});

    const QString withFolders = targetFolder("with");
    // With folder names, the paths are rebuilt below the target, and backslash parts become real
    // folders.
    extractAll(withFolders, true);
    EXPECT_EQ(filesBelow(withFolders), QStringList({"maps/e1m1.bsp", "progs/deep/player.mdl"}));
    EXPECT_EQ(TestSupport::readFile(withFolders + "/maps/e1m1.bsp"), map);
    EXPECT_EQ(TestSupport::readFile(withFolders + "/progs/deep/player.mdl"), model);

    const QString flat = targetFolder("flat");
    // Without folder names, each file is written under its bare name directly in the target.
    extractAll(flat + "/", false);
    EXPECT_EQ(filesBelow(flat), QStringList({"e1m1.bsp", "player.mdl"}));
    EXPECT_EQ(TestSupport::readFile(flat + "/player.mdl"), model);
}

// Only selected entries of the open archive are written; ExtractAll is not consulted.
TEST_F(QuakePakTest, ExtractsOnlySelectedEntriesOfThisArchive)
{
    openBuilt(Layout::Pack,
              {{"maps/a.bsp", "A"}, {"maps/b.bsp", "B"}, {"c.txt", "C"}, {"d.bsp", "D"}});
    ASSERT_EQ(dir->Count(), 4);
    // Selects the three .bsp entries; c.txt stays unselected.
    dir->SelectByMask("*.bsp", QString());
    // Retagging d.bsp with another archive name keeps it selected but excludes it, since
    // extraction writes only items of the open archive.
    dir->Items[indexOf("", "d.bsp")].ArchiveName =
        dir->Items[indexOf("", "d.bsp")].ArchiveName.text() +
        "-other"; // selected, but another archive
    // Even with ExtractAll on, nothing unselected is written, so c.txt is absent from the result.
    dir->ExtractOptions.ExtractAll = true;
    dir->ExtractOptions.ExtractTo = targetFolder();
    dir->ExtractOptions.UseFolderNames = false;
    dir->Extract();
    EXPECT_EQ(filesBelow(dir->ExtractOptions.ExtractTo), QStringList({"a.bsp", "b.bsp"}));
}

// An existing file is replaced silently only with "overwrite" on; otherwise the user decides.
TEST_F(QuakePakTest, ExistingFilesFollowTheOverwriteChoice)
{
    struct Case
    {
        bool overwriteOption;
        bool answer;
        bool expectAsked;
        QByteArray expectContent;
    };
    const QByteArray old(5000, 'o');
    // With Overwrite on, the file is replaced without asking; with it off, the callback is asked
    // and its answer decides.
    const Case cases[] = {
        {true, false, false, "new"},
        {false, false, true, old},
        {false, true, true, "new"},
    };
    for (const Case &c : cases) {
        // Each case reopens the archive and rewrites the old file, so no case sees another case's
        // result.
        openBuilt(Layout::Pwad, {{"E1M1", "new"}});
        const QString target = targetFolder();
        TestSupport::writeFile(target + "/E1M1", old);
        bool asked = false;
        dir->OnCOverwrite = [&asked, &c](void *, const QString &, bool &overwrite, bool &) {
            asked = true;
            overwrite = c.answer;
        };
        // Reset for every case, since dir and its state persist across the loop's iterations.
        dir->OverwriteAll = 0;
        dir->ExtractOptions.Overwrite = c.overwriteOption;
        extractAll(target, true);
        EXPECT_EQ(asked, c.expectAsked) << c.overwriteOption << c.answer;
        EXPECT_EQ(TestSupport::readFile(target + "/E1M1"), c.expectContent)
            << c.overwriteOption << c.answer;
    }
}

// The eight bytes after a texture WAD entry's stored length do not change what is copied.
TEST_F(QuakePakTest, Wad2CopiesTheStoredLength)
{
    const QByteArray data = pattern(200, 9);
    Options options;
    // Non-zero bytes go into the eight bytes after the stored length; the copy must still take
    // exactly 200 bytes.
    options.wadUnused = QByteArray("\xff\xff\x00\x10\x43\x01\x00\x00", 8);
    openBuilt(Layout::Wad2, {{"WALL", data}, {"FLOOR", "xy"}}, options);
    ASSERT_EQ(dir->Count(), 2);
    // The listed size is the stored 200, unaffected by the trailing bytes.
    EXPECT_EQ(dir->Items[0].Size, 200u);
    const QString target = targetFolder();
    extractAll(target, false);
    EXPECT_EQ(TestSupport::readFile(target + "/WALL"), data);
    EXPECT_EQ(TestSupport::readFile(target + "/FLOOR"), QByteArray("xy"));
}

// PFF files with longer records (36 bytes) keep their entries one record apart.
TEST_F(QuakePakTest, PffRecordsStandOneRecordSizeApart)
{
    const QByteArray data = pattern(70, 3);
    Options options;
    // Pads each 32-byte record by 4, to 36 bytes; entries must be stepped by the stated record
    // size, not by 32.
    options.pffRecordPadding = 4;
    openBuilt(Layout::Pff, {{"A.PCX", "abc"}, {"B.3DI", data}, {"C.WAV", "z"}}, options);
    ASSERT_EQ(dir->Count(), 3);
    // Names read at 36-byte steps land on the second and third records.
    EXPECT_EQ(dir->Items[1].FileName, QStringLiteral("B.3DI"));
    EXPECT_EQ(dir->Items[2].FileName, QStringLiteral("C.WAV"));
    const QString target = targetFolder();
    extractAll(target, false);
    EXPECT_EQ(TestSupport::readFile(target + "/B.3DI"), data);
    EXPECT_EQ(TestSupport::readFile(target + "/C.WAV"), QByteArray("z"));
}

// Names that would land outside the target are refused with a message naming them; the other
// entries are still written and nothing appears outside the target.
TEST_F(QuakePakTest, RefusesEntriesThatWouldEscapeTheTarget)
{
    const QString outer = targetFolder("outer");
    const QString target = outer + "/inner";
    QDir().mkpath(target);
    // Refused are a parent step, an absolute path, and a path that climbs out through maps/;
    // "maps/" has no file name, and good.txt is the only entry written.
    openBuilt(Layout::Pack, {{"../escape.txt", "bad"},
                             {"/tmp/abs/escape2.txt", "bad"},
                             {"maps/../../escape3.txt", "bad"},
                             {"good.txt", "good"},
                             {"maps/", "folder only"}});
    ASSERT_EQ(dir->Count(), 5);
    extractAll(target, true);

    EXPECT_EQ(filesBelow(outer), QStringList({"inner/good.txt"}));
    // The absolute name must not be created at its literal location either.
    EXPECT_FALSE(QFileInfo::exists("/tmp/abs/escape2.txt"));
    const QStringList refused = {"../escape.txt", "/tmp/abs/escape2.txt", "maps/../../escape3.txt"};
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        // Each refused name must have its own MtError message with MsgCannotCreate that mentions
        // the target folder.
        const auto hit = std::find_if(messages.begin(), messages.end(), [&](const auto &m) {
            return m.text.contains(name) && m.text.contains("outside the target folder");
        });
        ASSERT_NE(hit, messages.end());
        EXPECT_EQ(hit->type, MtError);
        EXPECT_EQ(hit->errCode, MsgCannotCreate);
    }
    // The folder-only name is reported too, not written.
    EXPECT_EQ(messages.size(), 4u);
}

// Truncated and lying files: never a crash or a read out of bounds; either no entries or the
// entries the file really describes, whose extraction stops at the end of the file.
TEST_F(QuakePakTest, LyingOrTruncatedFilesListCleanly)
{
    struct Case
    {
        const char *label;
        Layout layout;
        Options options;
        int expected;
    };
    // Builds Options by applying one change to the defaults, so each case states only what it
    // breaks.
    auto with = [](auto change) {
        Options options;
        change(options);
        return options;
    };
    const std::vector<Entry> entries = {{"ONE", pattern(50, 1)}, {"TWO", pattern(60, 2)}};
    // Size of the intact PACK file, used to cut it one byte short inside its trailing directory.
    const qint64 pakSize = GameContainers::build(Layout::Pack, entries).size();
    // Header lies that point outside the file or give impossible sizes must list nothing, while
    // per-entry lies keep both entries; a PFF record size of 0 still reads 32 bytes per entry, and
    // a negative one also lists both entries.
    const std::vector<Case> cases = {
        {"PACK directory beyond the file", Layout::Pack,
         with([](Options &o) { o.directoryOffset = 100000; }), 0},
        {"PACK directory offset near 4 GiB", Layout::Pack,
         with([](Options &o) { o.directoryOffset = 0xFFFFFFF0u; }), 0},
        {"PACK directory length beyond the file", Layout::Pack,
         with([](Options &o) { o.countField = 64 * 3; }), 0},
        {"PACK negative directory length", Layout::Pack,
         with([](Options &o) { o.countField = 0x80000000u; }), 0},
        {"PACK cut inside the directory", Layout::Pack,
         with([&](Options &o) { o.truncateTo = pakSize - 1; }), 0},
        {"PACK cut inside the header", Layout::Pack, with([](Options &o) { o.truncateTo = 11; }),
         0},
        {"signature only", Layout::Spak, with([](Options &o) { o.truncateTo = 4; }), 0},
        {"empty file", Layout::Pack, with([](Options &o) { o.truncateTo = 0; }), 0},
        {"WAD2 negative count", Layout::Wad2, with([](Options &o) { o.countField = -1; }), 0},
        {"WAD3 huge count", Layout::Wad3, with([](Options &o) { o.countField = 0x7FFFFFFF; }), 0},
        {"IWAD directory beyond the file", Layout::Iwad,
         with([](Options &o) { o.directoryOffset = 0x7FFFFFFF; }), 0},
        {"PFF record size too large", Layout::Pff, with([](Options &o) { o.recordSize = 64; }), 0},
        {"PFF record size 0 still reads 32 bytes an entry", Layout::Pff,
         with([](Options &o) { o.recordSize = 0; }), 2},
        {"PFF record size 0 with a count past the file", Layout::Pff, with([](Options &o) {
             o.recordSize = 0;
             o.countField = 3;
         }),
         0},
        {"PFF negative record size", Layout::Pff, with([](Options &o) { o.recordSize = -32; }), 2},
        {"PFF cut inside the header", Layout::Pff, with([](Options &o) { o.truncateTo = 19; }), 0},
        {"entry data beyond the file", Layout::Pack, with([](Options &o) {
             // Offset near 4 GiB: the entry is still listed, but min(offset, archiveSize) equals
             // archiveSize, so the expected copy below is 0 bytes and an empty file is written.
             o.patchEntry = [](int, quint32 &offset, quint32 &) { offset = 0xFFFFFF00u; };
         }),
         2},
        {"entry length beyond the file", Layout::Iwad, with([](Options &o) {
             // Every length is set to 0xFFFFFFFF, so each entry copies from its offset to the end
             // of the file.
             o.patchEntry = [](int, quint32 &, quint32 &length) { length = 0xFFFFFFFFu; };
         }),
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // openBuilt reopens the same dir, so Count and Items reflect this case only.
        const QString archive = openBuilt(c.layout, entries, c.options);
        ASSERT_EQ(dir->Count(), c.expected);
        const qint64 archiveSize = QFileInfo(archive).size();
        const QString target = targetFolder(QStringLiteral("lying"));
        EXPECT_NO_THROW(extractAll(target, false));
        for (const ContentType &item : dir->Items) {
            const QString file = target + QLatin1Char('/') + item.FileName;
            // Every listed entry gets a file, even when none of its data lies inside the archive.
            ASSERT_TRUE(QFileInfo::exists(file));
            // Whatever the header claims, only bytes inside the archive are copied.
            const qint64 expected = qBound<qint64>(
                0, archiveSize - qint64(std::min<quint64>(item.DataOffset, archiveSize)),
                qint64(std::min<quint64>(item.Size, archiveSize)));
            // expected is the smaller of the bytes after the clamped offset and Size clamped to
            // the archive: an offset past the end gives 0, and a huge length gives whatever
            // remains.
            EXPECT_EQ(QFileInfo(file).size(), expected);
        }
        // Lying files are handled silently, with no message in any case.
        EXPECT_TRUE(messages.empty());
        QDir(target).removeRecursively();
    }
}

// A length past the end copies what the file holds from the entry's offset to its end.
TEST_F(QuakePakTest, LengthPastTheEndCopiesToTheEndOfFile)
{
    Options options;
    // TWO claims 1000000 bytes, far beyond the file.
    options.patchEntry = [](int index, quint32 &, quint32 &length) {
        if (index == 1)
            length = 1000000;
    };
    const QByteArray second = pattern(60, 2);
    const QString archive = openBuilt(Layout::Wad2, {{"ONE", "1"}, {"TWO", second}}, options);
    ASSERT_EQ(dir->Count(), 2);
    const QString target = targetFolder();
    extractAll(target, false);
    // The directory follows the data, so the copy runs on into it up to the end of the file.
    const QByteArray whole = TestSupport::readFile(archive);
    EXPECT_EQ(TestSupport::readFile(target + "/TWO"),
              whole.mid(qsizetype(dir->Items[1].DataOffset)));
}

TEST_F(QuakePakTest, UnknownSignatureListsNothing)
{
    const QString path = temp.filePath("other.pak");
    // A 12-byte header whose signature matches none of the layouts, padded with zeros, lists
    // nothing and raises no message.
    TestSupport::writeFile(path, QByteArray("ZIPPxxxxPFX0") + QByteArray(100, '\0'));
    dir->OpenArchive(path);
    EXPECT_EQ(dir->Count(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(QuakePakTest, InputOutputFailuresThrowNamingTheFile)
{
    const QString archive = openBuilt(Layout::Pack, {{"a.txt", "A"}, {"b.txt", "B"}});
    ASSERT_EQ(dir->Count(), 2);

    // A folder standing where the second file goes: the first is written, then it fails.
    const QString target = targetFolder();
    QDir().mkpath(target + "/b.txt");
    try {
        extractAll(target, false);
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError &error) {
        // The error names the entry that could not be written.
        EXPECT_TRUE(error.message().contains("b.txt")) << error.what();
    }
    // The entry written before the failure stays on disk.
    EXPECT_EQ(TestSupport::readFile(target + "/a.txt"), QByteArray("A"));

    // The archive vanished between listing and extracting.
    ASSERT_TRUE(QFile::remove(archive));
    try {
        extractAll(targetFolder("second"), false);
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError &error) {
        EXPECT_TRUE(error.message().contains(archive)) << error.what();
    }
}

TEST_F(QuakePakTest, AcceptsListExtractAndTestOnly)
{
    TCakQuakePak adapter(dir.get());
    // Unlike the HOG test, this adapter is also given the directory through SetDirectory.
    adapter.SetDirectory(dir.get());
    for (int op = _OpAny; op <= _OpClose; ++op)
        EXPECT_EQ(adapter.CanDo(OperationType(op)), op <= _OpTest) << op;
    // Needs no external tool and reports itself as available.
    EXPECT_TRUE(adapter.IsAvailable());

    openBuilt(Layout::Pack, {{"a.txt", "A"}});
    ASSERT_EQ(dir->Count(), 1);
    const QString target = targetFolder();
    dir->SelectAll();
    dir->ExtractOptions.ExtractTo = target;
    // None of these operations changes the listing, writes into target or sends a message.
    for (OperationType op : {_OpTest, _OpAdd, _OpDelete, _OpSfx, _OpRename}) {
        adapter.Process(op);
        EXPECT_EQ(dir->Count(), 1);
    }
    EXPECT_TRUE(filesBelow(target).isEmpty());
    EXPECT_TRUE(messages.empty());
}

// A large directory lists every entry in order with its folder totals (its speed is measured by
// the benchmarks, not here).
TEST_F(QuakePakTest, LargeDirectoryListsEveryEntry)
{
    std::vector<Entry> entries;
    // 100000 entries spread over 100 folders, maps/d0/ to maps/d99/, chosen by i % 100, each
    // holding the single byte char(i).
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        entries.push_back({QStringLiteral("maps/d%1/f%2.bsp").arg(i % 100).arg(i).toLatin1(),
                           QByteArray(1, char(i))});
    const QString path = temp.filePath("big.pak");
    ASSERT_TRUE(GameContainers::write(path, Layout::Pack, entries));

    dir->OpenArchive(path);
    ASSERT_EQ(dir->Count(), 100000);
    // The last entry keeps its position and its bare name, with the folder split off.
    EXPECT_EQ(dir->Items[99999].FileName, QStringLiteral("f99999.bsp"));
    // There are exactly 100 keys, one per maps/dN/ folder; the common parent maps/ gets no key of
    // its own.
    EXPECT_EQ(dir->FolderSizes.size(), 100);
}
