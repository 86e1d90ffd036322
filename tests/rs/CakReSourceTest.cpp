// .RS archives end to end through the archive directory: create, add, list, extract with and
// without selection, the questions asked, refused operations, corrupt and hostile archives.

#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "formats/rs/ArchiveFile.h"
#include "formats/rs/ArchiveManager.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using TestSupport::readFile;
using TestSupport::writeFile;
using Button = Prompts::Button;

namespace {

// Draws from a generator seeded with seed, so each size gives the same bytes on every run; about
// one byte in seven is fully random and the rest come from 'a' to 'd', so the data compresses but
// not to almost nothing.
QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, 0);
    for (char &c : b)
        c = char(rng() % 7 == 0 ? rng() % 256 : 'a' + rng() % 4); // compressible, not trivial
    return b;
}

// Each test gets its own directory object, scripted answers to every question and a message log,
// plus src/ and out/ folders inside a temporary folder that is removed with the fixture.
class RsArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prompts are installed before the directory is created, so every question the
        // directory asks takes its answer from buttonAnswers and is recorded in asked.
        Prompts::set(&prompts);
        dir = std::make_unique<TCakDir2>();
        dir->OnCMessage = [this](void *, int, int code, MessageType, const QString &text) {
            messages.push_back({code, text});
        };
        // Both paths end in a slash so that tests can append a bare file name to them.
        source = tmp.filePath("src") + "/";
        target = tmp.filePath("out") + "/";
        QDir().mkpath(source);
        QDir().mkpath(target);
    }
    void TearDown() override
    {
        // The directory is destroyed while the prompts are still installed; the hook is cleared
        // afterwards so it never points at the prompts member once the fixture is gone.
        dir.reset();
        Prompts::set(nullptr);
    }

    QString makeFile(const QString &name, const QByteArray &bytes)
    {
        writeFile(source + name, bytes);
        return source + name;
    }

    // Adds the files, answering Yes to every question.
    void add(const QString &archive, const QStringList &files)
    {
        dir->OpenArchive(archive);
        dir->AddOptions.Files = files;
        // Eight Yes answers cover every question a single add asks in these tests, and the
        // leftovers are cleared so they cannot answer questions in later steps.
        for (int i = 0; i < 8; ++i)
            prompts.buttonAnswers.push_back(Button::Yes);
        dir->Add();
        prompts.buttonAnswers.clear();
    }

    void extractAll(const QString &archive)
    {
        dir->OpenArchive(archive);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
    }

    QStringList questionTexts() const
    {
        QStringList texts;
        for (const auto &q : prompts.asked)
            texts << q.text;
        return texts;
    }

    struct Message
    {
        int code;
        QString text;
    };

    ScriptedPrompts prompts;
    std::unique_ptr<TCakDir2> dir;
    std::vector<Message> messages;
    QTemporaryDir tmp;
    QString source;
    QString target;
};

// The sizes sit on both sides of 409600 and 819200, the points where the expected block count
// rises. The empty file has no block at all. The only question asked is whether to create the
// archive, so seven of the queued Yes answers go unused.
TEST_F(RsArchiveTest, AddsToNewArchiveAndExtractsEdgeSizes)
{
    struct Case
    {
        const char *name;
        int size;
        quint32 blocks;
    };
    const std::vector<Case> cases = {{"empty.bin", 0, 0},      {"one.bin", 1, 1},
                                     {"block.bin", 409600, 1}, {"block1.bin", 409601, 2},
                                     {"two.bin", 819200, 2},   {"two1.bin", 819201, 3}};
    QStringList files;
    for (const Case &c : cases)
        files << makeFile(c.name, randomBytes(c.size, unsigned(c.size)));
    const QDateTime stamp(QDate(2021, 6, 15), QTime(10, 20, 30));
    // The time stamp given to one.bin is checked after extraction, to show that the stored time is
    // restored.
    ASSERT_TRUE(SetFileTime(files[1], DateTimeFromQt(stamp)));

    const QString archive = tmp.filePath("x.rs");
    add(archive, files);

    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, "Create new archive?");
    ASSERT_EQ(dir->Count(), int(cases.size()));
    for (int i = 0; i < int(cases.size()); ++i) {
        const ContentType &entry = dir->Items.at(i);
        EXPECT_EQ(entry.FileName, cases[size_t(i)].name);
        EXPECT_EQ(entry.Size, quint64(cases[size_t(i)].size));
        // The listing shows the CRC column as FFFFFFFF for every entry, whatever its content.
        EXPECT_EQ(entry.CRC, "FFFFFFFF");
        EXPECT_TRUE(entry.Path.isEmpty());
    }
    {
        TArchiveFile file(archive, true);
        TCentralDir &central = file.CentralDir();
        ASSERT_EQ(central.Count(), int(cases.size()));
        // Member data starts at offset 4, and each member is followed directly by the next. The
        // next offset is the current offset plus PackedSize plus 20 bytes per block; for example,
        // a two-block member packed to 1000 bytes moves the offset on by 1040. The central
        // directory follows the last member.
        quint32 expectedOffset = 4;
        for (int i = 0; i < central.Count(); ++i) {
            EXPECT_EQ(central[i].NumBlocks, cases[size_t(i)].blocks) << cases[size_t(i)].name;
            EXPECT_EQ(central[i].DataOffset, expectedOffset) << cases[size_t(i)].name;
            expectedOffset += central[i].PackedSize + 20 * central[i].NumBlocks;
        }
        EXPECT_EQ(central.CentralDirOffset(), expectedOffset);
    }

    extractAll(archive);
    for (const Case &c : cases)
        EXPECT_EQ(readFile(target + c.name), readFile(source + c.name)) << c.name;
    EXPECT_EQ(DateTimeToQt(FileTimeOf(target + "one.bin")), stamp);
    // CurrentFileSize is expected to hold the total of every extracted size: 0 + 1 + 409600 +
    // 409601 + 819200 + 819201 = 2457603.
    EXPECT_EQ(dir->CurrentFileSize, 0 + 1 + 409600 + 409601 + 819200 + 819201);
}

TEST_F(RsArchiveTest, ExtractsOnlySelectedEntriesAfterReopening)
{
    const QString archive = tmp.filePath("sel.rs");
    add(archive,
        {makeFile("a.txt", "alpha"), makeFile("b.txt", "beta"), makeFile("c.txt", "gamma")});
    // Another archive in between makes the adapter reopen this one for the extraction.
    add(tmp.filePath("other.rs"), {makeFile("z.txt", "zeta")});
    dir->OpenArchive(archive);
    ASSERT_EQ(dir->Count(), 3);
    // Only the second entry is selected, and ExtractAll is false, so the selection alone decides
    // which files are written.
    dir->Items[1].Selected = true;
    dir->ExtractOptions.ExtractTo = target;
    dir->ExtractOptions.ExtractAll = false;
    dir->Extract();
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"b.txt"});
    EXPECT_EQ(readFile(target + "b.txt"), "beta");
}

TEST_F(RsArchiveTest, AddingToAnExistingArchiveKeepsOldMembers)
{
    const QString archive = tmp.filePath("grow.rs");
    add(archive, {makeFile("README.TXT", "first")});
    prompts.asked.clear();
    // The new name differs from README.TXT only in case, yet the duplicate question is asked, so
    // the name comparison is expected to ignore case. Answering Yes keeps both entries.
    add(archive, {makeFile("readme.txt", "second"), makeFile("new.txt", "third")});
    EXPECT_EQ(questionTexts(),
              QStringList{"A file of name 'readme.txt' already exists in the archive. Do you "
                          "still want to add the file?"});
    TArchiveFile file(archive, true);
    ASSERT_EQ(file.CentralDir().Count(), 3);
    EXPECT_EQ(file.CentralDir()[0].FileName, "README.TXT");
    EXPECT_EQ(file.CentralDir()[1].FileName, "readme.txt");
    EXPECT_EQ(file.CentralDir()[2].FileName, "new.txt");

    // Declining the duplicate still rewrites the archive with the other files.
    dir->OpenArchive(archive);
    dir->AddOptions.Files = {source + "readme.txt"};
    prompts.buttonAnswers = {Button::No};
    dir->Add();
    EXPECT_EQ(TArchiveFile(archive, true).CentralDir().Count(), 3);
}

// Answering No to the creation question must throw EUserCancel before any file is written.
TEST_F(RsArchiveTest, CancelledCreationLeavesNothing)
{
    const QString archive = tmp.filePath("never.rs");
    dir->OpenArchive(archive);
    dir->AddOptions.Files = {makeFile("f.txt", "x")};
    prompts.buttonAnswers = {Button::No};
    EXPECT_THROW(dir->Add(), EUserCancel);
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(RsArchiveTest, SkipsFoldersAndUnreadableNames)
{
    const QString archive = tmp.filePath("skip.rs");
    QDir().mkpath(source + "folder");
    // The folder and the wildcard name are each reported through a question, and are then dropped,
    // so only ok.txt gets in.
    add(archive, {source + "folder", source + "*.*", makeFile("ok.txt", "fine")});
    EXPECT_TRUE(questionTexts().contains("Could not add: 'folder'. Adding of folders is not "
                                         "supported."));
    EXPECT_TRUE(questionTexts().contains("Cannot open file: '*.*'.\rIt will not be added."));
    ASSERT_EQ(dir->Count(), 1);
    EXPECT_EQ(dir->Items[0].FileName, "ok.txt");
}

TEST_F(RsArchiveTest, OverwriteQuestionNoSkipsCancelStops)
{
    const QString archive = tmp.filePath("ow.rs");
    add(archive, {makeFile("a.txt", "new a"), makeFile("b.txt", "new b")});
    writeFile(target + "a.txt", "old a");
    writeFile(target + "b.txt", "old b");

    qint64 completed = -1;
    dir->OnCProgress = [&](void *, const QString &, qint64, qint64 done) { completed = done; };
    // The answers go in file order: No keeps the old a.txt and Yes overwrites b.txt. The last
    // progress call reports 1 done.
    prompts.buttonAnswers = {Button::No, Button::Yes};
    extractAll(archive);
    EXPECT_EQ(readFile(target + "a.txt"), "old a");
    EXPECT_EQ(readFile(target + "b.txt"), "new b");
    EXPECT_EQ(completed, 1);

    prompts.buttonAnswers = {Button::Cancel};
    // Cancel at the first overwrite question throws EUserCancel, after a progress report of 0
    // done.
    EXPECT_THROW(extractAll(archive), EUserCancel);
    EXPECT_EQ(completed, 0);
}

TEST_F(RsArchiveTest, TestAndDeleteAreRefused)
{
    const QString archive = tmp.filePath("t.rs");
    add(archive, {makeFile("a.txt", "abc")});
    const QByteArray before = readFile(archive);
    // Test and Delete are called through member pointers. Each must post MsgMethodNotSupported
    // with that exact text and must leave the archive bytes unchanged.
    for (auto op : {&TCakDir2::Test, &TCakDir2::Delete}) {
        messages.clear();
        dir->SelectAll();
        (dir.get()->*op)();
        bool refused = false;
        for (const Message &m : messages)
            refused |= m.code == MsgMethodNotSupported && m.text == "Method not support";
        EXPECT_TRUE(refused);
        EXPECT_EQ(readFile(archive), before);
    }
}

TEST_F(RsArchiveTest, FailedRewriteLeavesOldArchiveIntact)
{
    const QString archive = tmp.filePath("keep.rs");
    add(archive, {makeFile("a.txt", "abc")});
    const QByteArray before = readFile(archive);
    // A file that opens but cannot be read: the kernel refuses reads at offset 0 of it.
    dir->AddOptions.Files = {QStringLiteral("/proc/self/mem")};
    // Besides the throw, the old archive must be byte for byte the same, and no RSQ* file may be
    // left in the folder.
    EXPECT_THROW(dir->Add(), KestraError);
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(QDir(tmp.path()).entryList({"RSQ*"}, QDir::Files), QStringList());
}

// Writes an archive whose members carry the given stored names (content: the name itself).
void writeArchiveWithNames(const QString &path, const QStringList &names)
{
    // Writes members and the central directory directly, skipping the add path, so that stored
    // names the directory would never produce can be tested. Each name's UTF-8 bytes are stored as
    // a single block. The headers stay owned by the vector until SaveHeaders has written them.
    TArchiveFile archive(path, false);
    archive.SeekDataStart();
    TCompressor compressor;
    std::vector<std::unique_ptr<TCentralFileHeader>> headers;
    for (const QString &name : names) {
        auto header = std::make_unique<TCentralFileHeader>();
        header->SetStoredName(name);
        header->DataOffset = quint32(archive.Position());
        const QByteArray bytes = name.toUtf8();
        std::copy(bytes.begin(), bytes.end(), compressor.BlockBuffer() + 1);
        header->PackedSize = compressor.CompressBlock(int(bytes.size()), archive);
        header->UnpackedSize = quint32(bytes.size());
        header->NumBlocks = 1;
        headers.push_back(std::move(header));
    }
    std::vector<const TCentralFileHeader *> all;
    for (const auto &h : headers)
        all.push_back(h.get());
    TCentralDir::SaveHeaders(archive, all);
    archive.Close();
}

TEST_F(RsArchiveTest, HostileNamesExtractByLastComponentInsideTarget)
{
    struct Case
    {
        QString stored;
        QString extractedAs; // empty: not extracted
    };
    const std::vector<Case> cases = {
        {"../evil1.txt", "evil1.txt"},
        {"/tmp/abs2.txt", "abs2.txt"},
        {"a\\..\\..\\back3.txt", "back3.txt"},
        {"c:\\windows\\drive4.txt", "drive4.txt"},
        {"dir/..", ""},
        {"sub/", ""},
    };
    QStringList names;
    for (const Case &c : cases)
        names << c.stored;
    const QString archive = tmp.filePath("hostile.rs");
    writeArchiveWithNames(archive, names);
    QDir().mkpath(target + "inner");
    const QString inner = target + "inner/";
    dir->OpenArchive(archive);
    dir->ExtractOptions.ExtractTo = inner;
    dir->ExtractOptions.ExtractAll = true;
    dir->Extract();
    QStringList expected;
    for (const Case &c : cases) {
        if (c.extractedAs.isEmpty())
            continue;
        expected << c.extractedAs;
        EXPECT_EQ(readFile(inner + c.extractedAs), c.stored.toUtf8());
    }
    expected.sort();
    EXPECT_EQ(QDir(inner).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList());
    // entryList(QDir::Files) leaves out the src and out folders, so the archive is the only file
    // expected here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files),
              QStringList{"hostile.rs"}); // nothing above the target
}

TEST_F(RsArchiveTest, CorruptBlocksEndExtractionCleanly)
{
    const QString archive = tmp.filePath("bad.rs");
    add(archive, {makeFile("data.bin", randomBytes(200000, 9))});
    const QByteArray good = readFile(archive);
    std::mt19937 rng(5);
    int errors = 0, mismatches = 0;
    for (int trial = 0; trial < 60; ++trial) {
        QByteArray bad = good;
        // Anywhere in the block header and packed bits (offsets 4.. before the directory).
        const int at = 4 + int(rng() % unsigned(good.size() - 4 - 12 - 37));
        bad[at] = char(bad[at] ^ (1 << (rng() % 8)));
        const QString path = tmp.filePath(QStringLiteral("bad%1.rs").arg(trial));
        writeFile(path, bad);
        prompts.asked.clear();
        // The old output is removed before each run, so a copy left over from the previous trial
        // cannot pass the comparison.
        QFile::remove(target + "data.bin");
        try {
            // Each flipped bit must end in one of three ways: a KestraError with a message, a "CRC
            // does not match!" question, or output identical to the source. More than 50 of the 60
            // trials must be caught by one of the first two.
            extractAll(path);
            bool crcBox = false;
            for (const auto &q : prompts.asked)
                crcBox |= q.text == "CRC does not match!";
            if (crcBox)
                ++mismatches;
            else
                EXPECT_EQ(readFile(target + "data.bin"), readFile(source + "data.bin"));
        } catch (const KestraError &e) {
            ++errors;
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    EXPECT_GT(errors + mismatches, 50);
}

TEST(RsArchiveManager, NameWithoutExtensionGetsRs)
{
    QTemporaryDir tmp;
    TArchiveManager manager;
    // A name with no extension gets ".rs" appended, and a 16-byte file is created under the new
    // name.
    manager.OpenArchive(tmp.filePath("data"), false);
    EXPECT_EQ(manager.ArchiveFullName, tmp.filePath("data.rs"));
    EXPECT_EQ(readFile(tmp.filePath("data.rs")).size(), 16);
}

} // namespace
