// TCakDescentHog driven through the archive directory: HOG files built by the test, listed,
// selected and extracted to disk.

#include "formats/native/CakDescentHog.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "tests/formats/ContainerFixture.h"

#include <QFile>
#include <thread>

using GameContainers::Entry;
using GameContainers::Layout;
using GameContainers::Options;
using GameContainers::pattern;

// The members used below (dir, temp, messages, targetFolder, extractAll, openBuilt, filesBelow)
// come from ContainerFixture.
class DescentHogTest : public ContainerFixture, public testing::Test
{
};

// Offsets follow the 17-byte headers (the first at 20, a zero-length entry's successor right
// after its header); names of 13 characters are whole; the listing has no folders and the
// extraction writes into the target itself even with UseFolderNames.
TEST_F(DescentHogTest, ListsAndExtractsEntries)
{
    // The entries are an empty first entry, a 13-character name, sizes on both sides of 120 bytes,
    // and a 70000-byte entry that pushes the last one past 64 KiB.
    const std::vector<Entry> entries = {{"EMPTY.TXT", {}},
                                        {"thirteen_char", pattern(121, 1)},
                                        {"chunk.pcx", pattern(120, 2)},
                                        {"big.raw", pattern(70000, 3)},
                                        {"after.big", pattern(5, 4)}};
    const QString archive = temp.filePath("descent.hog");
    ASSERT_TRUE(GameContainers::write(archive, Layout::Hog, entries));
    // A fixed archive time lets the checks below tell it apart from both the listing time and the
    // extraction time.
    ASSERT_TRUE(SetFileTime(archive, fixedArchiveTime()));
    // Seeded before opening to show that OpenArchive empties FolderSizes.
    dir->FolderSizes.insert("kept/", 7);
    const TDateTime before = Now();
    dir->OpenArchive(archive);
    const TDateTime after = Now();

    EXPECT_EQ(dir->ArchiveType, _Hog);
    ASSERT_EQ(dir->Count(), int(entries.size()));
    // Starts past the 3-byte signature; each step adds the 17-byte header before the data, giving
    // offsets 20, 37, 175, 312 and 70329.
    quint64 offset = 3;
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const ContentType &item = dir->Items[int(i)];
        offset += 17;
        EXPECT_EQ(item.FileName, QString::fromLatin1(entries[i].name));
        EXPECT_TRUE(item.Path.isEmpty());
        EXPECT_EQ(item.DataOffset, offset);
        EXPECT_EQ(item.Size, quint64(entries[i].data.size()));
        // HOG stores no checksum, and the listing fills in the constant "FFFFFFFF".
        EXPECT_EQ(item.CRC, QStringLiteral("FFFFFFFF"));
        // Entry times come from the listing run, bracketed by before and after with a second of
        // slack, not from the archive's fixed time.
        EXPECT_GE(item.Time, before - oneSecond);
        EXPECT_LE(item.Time, after + oneSecond);
        EXPECT_EQ(item.ArchiveName, archive);
        EXPECT_EQ(item.TypeName, dir->TypeNames.value(item.IconIndex));
        EXPECT_EQ(item.IconIndex, dir->GetIconIndex(item.FileName));
        EXPECT_EQ(item.PackedSize, 0);
        EXPECT_FALSE(item.Encrypted);
        offset += quint64(entries[i].data.size());
    }
    EXPECT_EQ(dir->Items[0].DataOffset, 20u);
    EXPECT_GT(dir->Items[4].DataOffset, 65536u);
    EXPECT_TRUE(dir->FolderSizes.isEmpty()); // cleared by the directory, not filled by HOG

    const QString target = targetFolder();
    extractAll(target, true);
    EXPECT_TRUE(messages.empty());
    QStringList expectedFiles;
    for (const Entry &entry : entries) {
        const QString file = target + QLatin1Char('/') + QString::fromLatin1(entry.name);
        SCOPED_TRACE(file.toStdString());
        expectedFiles << QString::fromLatin1(entry.name);
        EXPECT_EQ(TestSupport::readFile(file), entry.data);
        // Extracted files keep the time they were written at, not the archive's.
        EXPECT_GT(FileTimeOf(file), fixedArchiveTime() + 1.0);
    }
    // Sorted so that the comparison does not depend on entry order.
    expectedFiles.sort();
    EXPECT_EQ(filesBelow(target), expectedFiles);
}

TEST_F(DescentHogTest, ExtractsOnlySelectedEntries)
{
    openBuilt(Layout::Hog, {{"a.txt", "A"}, {"b.pcx", "B"}, {"c.txt", "C"}});
    // The mask selects a.txt and c.txt; b.pcx stays unselected and is not written.
    dir->SelectByMask("*.txt", dir->ArchiveName());
    dir->ExtractOptions.ExtractTo = targetFolder() + "/";
    dir->Extract();
    EXPECT_EQ(filesBelow(dir->ExtractOptions.ExtractTo), QStringList({"a.txt", "c.txt"}));
}

// Each listing stamps the entries with the time it ran at.
TEST_F(DescentHogTest, TwoListingsGiveDifferentTimes)
{
    const QString archive = openBuilt(Layout::Hog, {{"a.txt", "A"}});
    ASSERT_EQ(dir->Count(), 1);
    const TDateTime first = dir->Items[0].Time;
    // Sleeps so that Now() at the second listing is certainly later than the first stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    dir->OpenArchive(archive);
    ASSERT_EQ(dir->Count(), 1);
    EXPECT_GT(dir->Items[0].Time, first);
}

TEST_F(DescentHogTest, ExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    openBuilt(Layout::Hog, {{"level.rdl", "new"}});
    const QString target = targetFolder();
    // 3000 bytes, so the old content cannot be mistaken for "new".
    const QByteArray old(3000, 'o');
    TestSupport::writeFile(target + "/level.rdl", old);
    dir->ExtractOptions.Overwrite = false;
    // The callback declines every replacement, so with Overwrite off the existing file stays.
    dir->OnCOverwrite = [](void *, const QString &, bool &overwrite, bool &) { overwrite = false; };
    extractAll(target, false);
    EXPECT_EQ(TestSupport::readFile(target + "/level.rdl"), old);

    // With Overwrite on, the file is replaced even though the callback would still decline.
    dir->ExtractOptions.Overwrite = true;
    extractAll(target, false);
    EXPECT_EQ(TestSupport::readFile(target + "/level.rdl"), QByteArray("new"));
}

TEST_F(DescentHogTest, RefusesEntriesThatWouldEscapeTheTarget)
{
    const QString outer = targetFolder("outer");
    const QString target = outer + "/inner";
    QDir().mkpath(target);
    // Both "../escape" and ".." would resolve outside target; only good.txt is safe to write.
    openBuilt(Layout::Hog, {{"../escape", "bad"}, {"..", "bad"}, {"good.txt", "good"}});
    ASSERT_EQ(dir->Count(), 3);
    extractAll(target, false);

    // Nothing lands in outer besides inner/good.txt, and the two refusals come back as MtError
    // messages with MsgCannotCreate.
    EXPECT_EQ(filesBelow(outer), QStringList({"inner/good.txt"}));
    ASSERT_EQ(messages.size(), 2u);
    for (const CapturedMessage &message : messages) {
        EXPECT_EQ(message.type, MtError);
        EXPECT_EQ(message.errCode, MsgCannotCreate);
        EXPECT_TRUE(message.text.contains("outside the target folder"))
            << message.text.toStdString();
    }
    // Messages follow archive order, so the first one names "../escape".
    EXPECT_TRUE(messages[0].text.contains("../escape"));
}

// Truncated and lying files: no crash, the entries the file really holds, extraction that
// stops at the end of the file.
TEST_F(DescentHogTest, LyingOrTruncatedFilesListCleanly)
{
    struct Case
    {
        const char *label;
        QByteArray bytes;
        std::vector<quint64> sizes;  // listed entry sizes
        std::vector<qint64> written; // bytes each extracted file gets
    };
    // Built whole, this is 3 + 17 + 30 + 17 + 40 = 107 bytes: one.txt data at 20..49, two.txt's
    // header at 50 and its data at 67..106.
    const std::vector<Entry> two = {{"one.txt", pattern(30, 1)}, {"two.txt", pattern(40, 2)}};
    const QByteArray whole = GameContainers::build(Layout::Hog, two);
    Options lyingFirst;
    // Claims 1000 bytes for one.txt, so the next header would lie beyond the file; only one entry
    // is listed, and it is copied from 20 to the end: 87 bytes.
    lyingFirst.patchEntry = [](int index, quint32 &, quint32 &length) {
        if (index == 0)
            length = 1000;
    };
    Options hugeLast;
    // Claims 0xFFFFFFFF bytes for two.txt; the listed size keeps that value while extraction
    // copies only the 40 bytes the file holds.
    hugeLast.patchEntry = [](int index, quint32 &, quint32 &length) {
        if (index == 1)
            length = 0xFFFFFFFFu;
    };
    // For the cut cases, 60 bytes keep one.txt plus 10 bytes of the next header, so one entry is
    // listed; 92 bytes keep two.txt's header and 92 − 67 = 25 of its 40 data bytes.
    const std::vector<Case> cases = {
        {"DHF alone", "DHF", {}, {}},
        {"empty file", "", {}, {}},
        {"other signature", "DHG" + whole.mid(3), {}, {}},
        {"two bytes", "DH", {}, {}},
        {"final header cut short", whole.left(20 + 30 + 10), {30}, {30}},
        {"final data cut short", whole.left(whole.size() - 15), {30, 40}, {30, 25}},
        {"first length runs past the end",
         GameContainers::build(Layout::Hog, two, lyingFirst),
         {1000},
         {qint64(whole.size()) - 20}},
        {"last length near 4 GiB",
         GameContainers::build(Layout::Hog, two, hugeLast),
         {30, 0xFFFFFFFFu},
         {30, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = temp.filePath("lying.hog");
        // The same path is rewritten for each case and reopened, which replaces the previous
        // listing.
        TestSupport::writeFile(archive, c.bytes);
        dir->OpenArchive(archive);
        ASSERT_EQ(dir->Count(), int(c.sizes.size()));
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(dir->Items[int(i)].Size, c.sizes[i]);
        const QString target = targetFolder("lying");
        EXPECT_NO_THROW(extractAll(target, false));
        for (size_t i = 0; i < c.written.size(); ++i)
            EXPECT_EQ(QFileInfo(target + "/" + dir->Items[int(i)].FileName).size(), c.written[i]);
        QDir(target).removeRecursively();
    }
    // None of these cases, not even the empty or wrongly signed files, raises a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DescentHogTest, InputOutputFailuresThrowNamingTheFile)
{
    const QString archive = openBuilt(Layout::Hog, {{"a.txt", "A"}});
    ASSERT_EQ(dir->Count(), 1);
    const QString target = targetFolder();
    // A folder named a.txt blocks the output file, so extraction throws an EInOutError that names
    // it.
    QDir().mkpath(target + "/a.txt");
    try {
        extractAll(target, false);
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError &error) {
        EXPECT_TRUE(error.message().contains("a.txt")) << error.what();
    }
    // With the archive removed between listing and extraction, the error names the archive
    // instead.
    ASSERT_TRUE(QFile::remove(archive));
    try {
        extractAll(targetFolder("second"), false);
        ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError &error) {
        EXPECT_TRUE(error.message().contains(archive)) << error.what();
    }
}

TEST_F(DescentHogTest, AcceptsListExtractAndTestOnly)
{
    TCakDescentHog adapter(dir.get());
    // Every operation up to _OpTest in enum order is accepted, and every later one is refused.
    for (int op = _OpAny; op <= _OpClose; ++op)
        EXPECT_EQ(adapter.CanDo(OperationType(op)), op <= _OpTest) << op;

    openBuilt(Layout::Hog, {{"a.txt", "A"}});
    ASSERT_EQ(dir->Count(), 1);
    const QString target = targetFolder();
    dir->SelectAll();
    dir->ExtractOptions.ExtractTo = target;
    // Processing these through the standalone adapter leaves the listing intact, writes nothing
    // into target and sends no message, _OpTest included.
    for (OperationType op : {_OpTest, _OpAdd, _OpDelete, _OpSfx, _OpRename}) {
        adapter.Process(op);
        EXPECT_EQ(dir->Count(), 1);
    }
    EXPECT_TRUE(filesBelow(target).isEmpty());
    EXPECT_TRUE(messages.empty());
}
