// TCakCabinet through the archive directory: creation at each level, listing fields,
// extraction (byte-identical with cabextract), test, the confirmation question, sets and
// hostile names.

#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "formats/native/Cabinet.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One report received through OnCMessage; only the code and the text are kept, so tests can count
// codes or read wording but cannot look at the message type.
struct Message
{
    int code;
    QString text;
};

using TestSupport::haveTool;

// Lists every file below folder, hidden ones included, as paths relative to folder, sorted so that
// a comparison with an expected list does not depend on the order the iterator visits entries.
// Folders themselves are never listed, so an empty folder leaves no trace, and a folder that does
// not exist gives an empty list.
QStringList filesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Each test gets its own temporary folder (removed with everything below it when the fixture
// ends), a fresh directory object and an empty message log, so nothing carries over from one test
// to the next.
class CakCabinetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test before any helper builds a path below a temporary folder that was not
        // created.
        ASSERT_TRUE(temp.isValid());
        dir = std::make_unique<TCakDir2>();
        // The handler ignores its first two arguments and the message type and appends to the
        // fixture's log. Entries pile up across operations until a test clears the log, which is
        // why tests call messages.clear() just before the operation whose messages they count.
        dir->OnCMessage = [this](void *, int, int code, MessageType, const QString &text) {
            messages.push_back({code, text});
        };
    }

    // Counts the logged messages with the given code since the last clear; creating a cabinet from
    // three files, for example, logs code 2001 three times.
    int countCode(int code) const
    {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [code](const Message &m) { return m.code == code; }));
    }

    // Writes bytes to temp/src/relative and returns the full path; "docs/readme.txt" thus sits in
    // a docs folder below src, the structure the listing checks later look for.
    QString source(const QString &relative, const QByteArray &bytes)
    {
        const QString path = temp.filePath(QStringLiteral("src/") + relative);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    // Creates name from files at level through the directory and leaves it open and listed.
    QString create(const QString &name, const QStringList &files, int level, bool folders)
    {
        const QString cabinet = temp.filePath(name);
        // Only the name is set here and Add builds the cabinet from AddOptions; the AddOptions
        // fields not set here keep whatever an earlier step of the same test left on dir.
        dir->SetArchiveNameOnly(cabinet);
        dir->AddOptions.Files = files;
        // The level is narrowed to eight bits; the tests pass 0, 2 and 9.
        dir->AddOptions.CompressionLevel = quint8(level);
        dir->AddOptions.StoreFolderNames = folders;
        dir->Add();
        return cabinet;
    }

    // ExtractAll makes the current selection irrelevant; folders chooses between recreating the
    // stored folders below target and writing every file directly into it. The options stay on dir
    // afterwards, so a later Extract that wants a selection must clear ExtractAll itself.
    void extractAll(const QString &target, bool folders)
    {
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = folders;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
    }

    QTemporaryDir temp;
    // Created anew in SetUp; declared after temp, so it is destroyed before the temporary folder
    // is removed.
    std::unique_ptr<TCakDir2> dir;
    std::vector<Message> messages;
};

// Deterministic filler text: for each i the number i * 7919 followed by " cabinet ", or by a
// newline when i is a multiple of three, cut to exactly size bytes. i = 0 gives "0\n", i = 1 gives
// "7919 cabinet ". The same size always gives the same bytes, which is how extracted files are
// compared with their sources.
QByteArray sample(int size)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QByteArray::number(i * 7919) + (i % 3 ? " cabinet " : "\n");
    return bytes.left(size);
}

} // namespace

TEST_F(CakCabinetTest, CreatesAtEachLevelListsAndExtractsTheSameBytes)
{
    // One round per compression level, with the number of MsgOther notices its creation should
    // log; only level 9 expects one.
    struct Case
    {
        int level;
        int lzxNotices; // "LZX compression is not available" once per operation
    };
    // A 100000-byte file, an eight-byte file in a subfolder and an empty file beside it, so the
    // cabinet holds a large entry, a small one and a zero-length one.
    const QString a = source(QStringLiteral("a.txt"), sample(100000));
    const QString b = source(QStringLiteral("docs/readme.txt"), "read me\n");
    const QString c = source(QStringLiteral("docs/empty"), QByteArray());
    for (const Case &k : {Case{0, 0}, Case{2, 0}, Case{9, 1}}) {
        SCOPED_TRACE(k.level);
        // Cleared each round so the counts below cover only this level's creation.
        messages.clear();
        const QString cabinet =
            create(QStringLiteral("level%1.cab").arg(k.level), {a, b, c}, k.level, true);
        EXPECT_EQ(countCode(MsgOther), k.lzxNotices);
        EXPECT_EQ(countCode(2001), 3); // one per placed file
        ASSERT_EQ(dir->Count(), 3);
        const TDateTime now = Now();
        // Entry fields as the listing fills them: the CRC is a fixed text, the packed size equals
        // the size, the ratio is 100 only for the empty entry and 0 otherwise, and the time lies
        // within 1.0 / 24 of Now().
        for (const ContentType &entry : dir->Items) {
            EXPECT_EQ(entry.CRC, QStringLiteral("FFFFFF"));
            EXPECT_EQ(entry.Ratio, entry.Size == 0 ? 100 : 0);
            EXPECT_EQ(quint64(entry.PackedSize), entry.Size);
            EXPECT_NEAR(entry.Time, now, 1.0 / 24);
            // With StoreFolderNames on, the folders of the source paths are kept, but never with a
            // leading slash.
            EXPECT_FALSE(entry.Path.startsWith(QLatin1Char('/')));
        }
        // Looked up by file name alone; a negative index means the entry was not found.
        const int readme = dir->FindEntry(QStringLiteral("readme.txt"), false);
        ASSERT_GE(readme, 0);
        // The stored folder keeps the source's folders and so ends in src/docs/; the size 8 is the
        // length of "read me\n".
        EXPECT_TRUE(dir->Items[readme].Path.endsWith(QStringLiteral("src/docs/")));
        EXPECT_EQ(dir->Items[readme].Size, 8u);

        // Checked with cabextract's test mode only where the tool is installed; without it this
        // part is skipped and the round still checks the extraction below.
        if (haveTool("cabextract")) {
            QProcess tool;
            tool.start(QStringLiteral("cabextract"), {QStringLiteral("-t"), cabinet});
            ASSERT_TRUE(tool.waitForFinished(60000));
            EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        }

        // A separate output folder per level, so files from an earlier round cannot satisfy this
        // round's checks.
        const QString out = temp.filePath(QStringLiteral("out%1").arg(k.level));
        // Flat extraction: all three files, the empty one included, land directly in out without
        // their folders.
        extractAll(out, false);
        EXPECT_EQ(filesBelow(out), (QStringList{QStringLiteral("a.txt"), QStringLiteral("empty"),
                                                QStringLiteral("readme.txt")}));
        EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/a.txt")), sample(100000));
        EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/readme.txt")), "read me\n");
        // The last entry of TempFolders is the staging folder of the latest extraction, and it
        // must be gone once Extract returns.
        ASSERT_FALSE(dir->TempFolders.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir->TempFolders.last())) << "temporary folder left";
    }
}

TEST_F(CakCabinetTest, SameNameInTwoFoldersKeepsTheFirstAndLeavesNoStagingCopy)
{
    // The same file name in two folders; with folder names stored the cabinet holds both entries.
    const QString one = source(QStringLiteral("one/same.txt"), "first");
    const QString two = source(QStringLiteral("two/same.txt"), "second");
    create(QStringLiteral("twice.cab"), {one, two}, 2, true);
    ASSERT_EQ(dir->Count(), 2);

    const QString flat = temp.filePath(QStringLiteral("flat"));
    // Flattened, both entries want the same target file; the one added first is the one found
    // there afterwards.
    extractAll(flat, false);
    EXPECT_EQ(filesBelow(flat), QStringList{QStringLiteral("same.txt")});
    EXPECT_EQ(TestSupport::readFile(flat + QStringLiteral("/same.txt")), "first");
    // The staging copy of the entry that was not kept must go with the staging folder.
    EXPECT_FALSE(QFileInfo::exists(dir->TempFolders.last()));

    const QString nested = temp.filePath(QStringLiteral("nested"));
    // With folders kept both files come out, one below each folder.
    extractAll(nested, true);
    EXPECT_EQ(filesBelow(nested).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir->TempFolders.last()));
}

TEST_F(CakCabinetTest, ExtractsOnlyTheSelectedEntries)
{
    const QString a = source(QStringLiteral("a.bin"), sample(5000));
    const QString b = source(QStringLiteral("b.bin"), sample(7000));
    // No folder names, so the entries are a.bin and b.bin at the top.
    create(QStringLiteral("pick.cab"), {a, b}, 2, false);
    const QString out = temp.filePath(QStringLiteral("pick"));
    // Selects the entries whose names fit b.*, with an empty second mask; with ExtractAll false
    // only that selection is written.
    dir->SelectByMask(QStringLiteral("b.*"), QString());
    dir->ExtractOptions.ExtractTo = out;
    dir->ExtractOptions.ExtractAll = false;
    dir->Extract();
    EXPECT_EQ(filesBelow(out), QStringList{QStringLiteral("b.bin")});
    EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/b.bin")), sample(7000));
}

TEST_F(CakCabinetTest, RecreatingAListedCabinetAsksFirst)
{
    const QString a = source(QStringLiteral("a.txt"), "a");
    const QString b = source(QStringLiteral("b.txt"), "b");
    // The scripted prompts answer in place of a user while scope lives, and every question asked
    // is recorded in prompts.asked.
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    // Creating a cabinet that does not exist yet must ask nothing.
    const QString cabinet = create(QStringLiteral("ask.cab"), {a}, 2, false);
    EXPECT_TRUE(prompts.asked.isEmpty()) << "a new cabinet asks nothing";
    // Kept so that the No round can show the file on disk unchanged byte for byte.
    const QByteArray before = TestSupport::readFile(cabinet);

    struct Case
    {
        Prompts::Button answer;
        QStringList expected;
    };
    // No runs first so the byte comparison is against the original one-entry cabinet; the Yes
    // round then leaves b.txt alone in the cabinet, a.txt dropped rather than kept beside it.
    for (const Case &k : {Case{Prompts::Button::No, {QStringLiteral("a.txt")}},
                          Case{Prompts::Button::Yes, {QStringLiteral("b.txt")}}}) {
        prompts.asked.clear();
        // One queued answer per round, used by the single question the Add asks.
        prompts.buttonAnswers.push_back(k.answer);
        // Reopened each round so the Add meets a listed cabinet with content and asks before
        // replacing it.
        dir->OpenArchive(cabinet);
        dir->AddOptions.Files = {b};
        dir->Add();
        ASSERT_EQ(prompts.asked.size(), 1);
        // The question text is compared exactly, so any change to its wording must be repeated
        // here.
        EXPECT_EQ(prompts.asked[0].text,
                  QStringLiteral("Are you sure? Origional Cab content will be removed!"));
        QStringList names;
        for (const ContentType &entry : dir->Items)
            names << entry.FileName;
        EXPECT_EQ(names, k.expected);
        if (k.answer == Prompts::Button::No) {
            EXPECT_EQ(TestSupport::readFile(cabinet), before);
        }
    }
}

TEST_F(CakCabinetTest, TestReportsEveryEntryAndDeleteDoesNothing)
{
    const QString a = source(QStringLiteral("a.txt"), "alpha");
    const QString b = source(QStringLiteral("sub/b.txt"), sample(40000));
    // Level 9 and a 40000-byte entry, so Test has compressed data to check.
    const QString cabinet = create(QStringLiteral("test.cab"), {a, b}, 9, false);
    const QByteArray before = TestSupport::readFile(cabinet);
    messages.clear();
    dir->Test();
    // Code 2999 is the error report these tests look for (refused names raise it below); a clean
    // cabinet must give none.
    EXPECT_EQ(countCode(2999), 0);
    // One "Correctly" as each file is closed and one per entry afterwards.
    EXPECT_EQ(countCode(2001), 4);
    EXPECT_FALSE(QFileInfo::exists(dir->TempFolders.last()));
    // Test leaves every entry selected.
    for (const ContentType &entry : dir->Items)
        EXPECT_TRUE(entry.Selected);

    messages.clear();
    // Delete does nothing on a cabinet: no message, the same bytes on disk and the same two
    // entries listed.
    dir->Delete();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TestSupport::readFile(cabinet), before);
    EXPECT_EQ(dir->Count(), 2);
}

TEST_F(CakCabinetTest, FilesThatAreNotCabinetsRaiseTheCabinetError)
{
    const QString bogus = temp.filePath(QStringLiteral("bogus.cab"));
    // Readable bytes that do not form a cabinet, under a .cab name.
    TestSupport::writeFile(bogus, "this is not a cabinet at all, just text");
    try {
        dir->OpenArchive(bogus);
        // Reached only when OpenArchive returns normally; an exception of another type leaves the
        // block and gtest reports it as a failure of the test.
        FAIL() << "no error raised";
    } catch (const ECabinetError &error) {
        // The error carries the reader's code, and its message text is compared exactly.
        EXPECT_EQ(error.ErrorCode, Cabinet::FDIERROR_NOT_A_CABINET);
        EXPECT_EQ(error.message(), QStringLiteral("Cabinet error 2 (type 0)"));
    }
}

TEST_F(CakCabinetTest, FixturesExtractLikeCabextract)
{
    const QString fixtures = TestSupport::fixturesFolder();
    // The shared fixtures and cabextract are both optional; without either the test is skipped
    // rather than failed.
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures";
    if (!haveTool("cabextract"))
        SKIP_MISSING_PEER() << "cabextract is not installed";
    // Five fixtures; split-1.cab is the first member of a set whose other members lie beside it in
    // the fixture folder.
    for (const char *name : {"mszip_lzx_qtm.cab", "test_read_format_cab_2.cab",
                             "test_read_format_cab_3.cab", "split-1.cab", "case-utf8.cab"}) {
        SCOPED_TRACE(name);
        const QString cabinet = fixtures + QStringLiteral("cab/") + QString::fromLatin1(name);
        const QString peer = temp.filePath(QStringLiteral("peer-") + QString::fromLatin1(name));
        QProcess tool;
        // cabextract writes into peer; its exit code is not checked, and only what it wrote serves
        // as the reference.
        tool.start(QStringLiteral("cabextract"),
                   {QStringLiteral("-q"), QStringLiteral("-d"), peer, cabinet});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ScriptedPrompts prompts; // a set beside its first member needs no answers
        ScopedPrompts scope(&prompts);
        dir->OpenArchive(cabinet);
        ASSERT_GT(dir->Count(), 0);
        const QString ours = temp.filePath(QStringLiteral("ours-") + QString::fromLatin1(name));
        // Extracted with folders, as cabextract keeps them.
        extractAll(ours, true);
        EXPECT_TRUE(prompts.asked.isEmpty());
        // cabextract's files are the reference: the same relative names must come out, and each
        // file must match byte for byte.
        const QStringList expected = filesBelow(peer);
        EXPECT_EQ(filesBelow(ours), expected);
        for (const QString &file : expected)
            EXPECT_EQ(TestSupport::readFile(ours + QLatin1Char('/') + file),
                      TestSupport::readFile(peer + QLatin1Char('/') + file))
                << file.toStdString();
    }
}

TEST_F(CakCabinetTest, SetMemberElsewhereIsAskedForAndCancelEndsQuietly)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures";
    // The first member alone in one folder, the rest in another.
    const QString alone = temp.filePath(QStringLiteral("alone"));
    const QString rest = temp.filePath(QStringLiteral("rest"));
    // split-1 alone in one folder and members 2 to 5 in another, so opening split-1 cannot find
    // the next member beside it.
    QDir().mkpath(alone);
    QDir().mkpath(rest);
    QFile::copy(fixtures + QStringLiteral("cab/split-1.cab"),
                alone + QStringLiteral("/split-1.cab"));
    for (int i = 2; i <= 5; ++i)
        QFile::copy(fixtures + QStringLiteral("cab/split-%1.cab").arg(i),
                    rest + QStringLiteral("/split-%1.cab").arg(i));

    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    // The picker's answer: the full path of the next member in the other folder.
    prompts.textAnswers.push_back(rest + QStringLiteral("/split-2.cab"));
    dir->OpenArchive(alone + QStringLiteral("/split-1.cab"));
    // Exactly one question for the whole set, a file picker whose caption starts with "Please
    // locate "; after it the listing holds six entries.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("file"));
    EXPECT_TRUE(prompts.asked[0].caption.startsWith(QStringLiteral("Please locate ")));
    EXPECT_EQ(dir->Count(), 6);

    // Cancelling the picker ends the listing without an error.
    prompts.asked.clear();
    // No text answer is queued this time; the test expects the picker to come back cancelled, the
    // listing to stop early with fewer entries, and no exception.
    dir->OpenArchive(alone + QStringLiteral("/split-1.cab"));
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_LT(dir->Count(), 6);
}

TEST_F(CakCabinetTest, HostileNamesNeverLandOutsideTheTarget)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures";
    // target lies inside box, so a file written beside target or above it still shows up below
    // box.
    const QString box = temp.filePath(QStringLiteral("box"));
    const QString target = box + QStringLiteral("/target");
    QDir().mkpath(target);
    dir->OpenArchive(fixtures + QStringLiteral("cab/dirwalk-vulns.cab"));
    ASSERT_GT(dir->Count(), 0);
    for (bool folders : {true, false}) {
        messages.clear();
        // Both ways of handling folders must keep every written file below target/ and report at
        // least one name that could not be created.
        extractAll(target, folders);
        for (const QString &file : filesBelow(box))
            EXPECT_TRUE(file.startsWith(QStringLiteral("target/"))) << file.toStdString();
        EXPECT_GT(countCode(MsgCannotCreate), 0);
    }
    // An absolute name in the fixture must not have been created at its absolute place.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/absolute/path")));
    dir->Test(); // refused names report errors, nothing crashes
    // The refused names raise code 2999 during Test.
    EXPECT_GT(countCode(2999), 0);
}

// A refused name ("..", absolute) never leads the clean-up outside the staging folder: empty
// folders beside it and above it stay.
TEST_F(CakCabinetTest, CleanUpAfterRefusedNamesTouchesOnlyTheStagingFolder)
{
    const QString data = source(QStringLiteral("x.txt"), "x");
    const QString cabinet = temp.filePath(QStringLiteral("climb.cab"));
    // The process id makes the name unique per process, so parallel runs do not share the empty
    // folders below.
    const QString sibling =
        QStringLiteral("cabtest-empty-%1").arg(QCoreApplication::applicationPid());
    {
        // Written directly with the writer so entry names can hold backslash-separated ".." parts;
        // the braces end the writer and its file handler before the cabinet is opened below.
        TStreamCabinetFileHandler files;
        TCabinetWriter writer;
        writer.FileHandler = &files;
        writer.Open(cabinet, QStringLiteral("Disk"), 60, 0, 900000);
        // Three names climbing one, two and three levels up into the sibling folder, and one
        // ordinary name in a subfolder.
        for (const QString &name :
             {QStringLiteral("..\\") + sibling + QStringLiteral("\\x.txt"),
              QStringLiteral("..\\..\\") + sibling + QStringLiteral("\\x.txt"),
              QStringLiteral("..\\..\\..\\") + sibling + QStringLiteral("\\x.txt"),
              QStringLiteral("ok\\x.txt")})
            writer.AddFile(data, name, Cabinet::tcompTYPE_MSZIP, false);
        writer.FlushCabinet(true);
        writer.Close();
    }
    // Empty folders where the climbing names lead from the staging folder (a numbered folder
    // below the program's temporary folder) and from the target.
    const QString target = temp.filePath(QStringLiteral("box/target"));
    QDir().mkpath(target);
    // Where the climbing names lead: one ".." from target reaches box/sibling; from the numbered
    // staging folder below TempRoot(), one ".." reaches TempRoot() + sibling and two reach
    // TempRoot() + "../" + sibling.
    QStringList empties = {temp.filePath(QStringLiteral("box/")) + sibling, TempRoot() + sibling,
                           TempRoot() + QStringLiteral("../") + sibling};
    // Created before extracting so the test can see afterwards whether the clean-up removed any of
    // them; empty folders are what a clean-up of empty folders could take.
    for (const QString &folder : empties)
        ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    dir->OpenArchive(cabinet);
    ASSERT_EQ(dir->Count(), 4);
    for (bool folders : {true, false}) {
        messages.clear();
        extractAll(target, folders);
        // Each pass refuses exactly the three climbing names.
        EXPECT_EQ(countCode(MsgCannotCreate), 3);
        for (const QString &folder : empties)
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir->TempFolders.last()));
    }
    // The ordinary entry is still written despite the refused ones; ok/x.txt comes from the first
    // pass, which keeps folders.
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/ok/x.txt")));
    // Removed by hand, since two of them lie outside temp and are not removed with it.
    for (const QString &folder : empties)
        QDir().rmdir(folder);
}

// Files of a megabyte and more followed by others, stored relative to the base folder as the
// other kinds store them.
TEST_F(CakCabinetTest, LargeFilesAndRelativePathsAreWritten)
{
    // 1300000 bytes is more than a megabyte; small is used for two files.
    const QByteArray big = sample(1300000), small = sample(3000);
    const QString first = source(QStringLiteral("sub/big.bin"), big);
    const QString second = source(QStringLiteral("sub/deeper/small.txt"), small);
    const QString third = source(QStringLiteral("top.txt"), small);
    // At these two levels no MsgOther message may appear; in the first test such a notice came
    // only at level 9.
    for (int level : {0, 2}) {
        const QString cabinet = temp.filePath(QStringLiteral("large%1.cab").arg(level));
        dir->SetArchiveNameOnly(cabinet);
        dir->AddOptions.Files = {first, second, third};
        dir->AddOptions.CompressionLevel = quint8(level);
        dir->AddOptions.StoreFolderNames = true;
        // With RelativePaths and BaseFolder temp/src/, the stored names lose everything up to
        // src/: .../src/sub/big.bin is stored as sub/big.bin.
        dir->AddOptions.RelativePaths = true;
        dir->AddOptions.BaseFolder = temp.filePath(QStringLiteral("src/"));
        messages.clear();
        dir->Add();
        for (const Message &m : messages)
            EXPECT_NE(m.code, MsgOther) << m.text.toStdString();
        QStringList names;
        // Path plus FileName gives each entry's full stored name; sorted because only the set of
        // names is checked, not the listing order.
        for (const ContentType &entry : dir->Items)
            names << entry.Path + entry.FileName;
        names.sort();
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("sub/big.bin"),
                               QStringLiteral("sub/deeper/small.txt"), QStringLiteral("top.txt")}))
            << level;
        const QString out = temp.filePath(QStringLiteral("large-out%1").arg(level));
        extractAll(out, true);
        // top.txt is not read back; the two files in subfolders show that the folders were
        // recreated and the large entry survived whole.
        EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/sub/big.bin")), big);
        EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/sub/deeper/small.txt")), small);
    }
}

// Adding to an existing cabinet replaces it only when the user says so; otherwise the add ends
// with an error, never as a quiet success.
TEST_F(CakCabinetTest, AnUnconfirmedReplaceIsAnError)
{
    const QString a = source(QStringLiteral("a.txt"), "a");
    const QString cabinet = create(QStringLiteral("keep.cab"), {a}, 2, false);
    const QByteArray before = TestSupport::readFile(cabinet);
    std::vector<MessageType> types;
    // Replaces the fixture's handler for the rest of the test, so messages stays empty and only
    // the message types are collected.
    dir->OnCMessage = [&](void *, int, int, MessageType type, const QString &) {
        types.push_back(type);
    };
    dir->OpenArchive(cabinet);
    dir->AddOptions.Files = {source(QStringLiteral("b.txt"), "b")};
    dir->Add(); // no prompts installed: the headless answer declines
    // At least one message of type MtError, and the cabinet on disk is unchanged.
    EXPECT_NE(std::find(types.begin(), types.end(), MtError), types.end());
    EXPECT_EQ(TestSupport::readFile(cabinet), before);
}
