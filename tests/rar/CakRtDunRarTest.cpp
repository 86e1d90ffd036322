// Row 6, TCakRtDunRar over TdRar3 and unrar.so, driven directly (the registry never chooses it):
// listing, extraction of all, of a selection and of nothing, test, a missing volume, the codes it
// refuses and its result table. The fixture tests skip without the shared fixtures.

#include "adapters/zip_rar/CakRtDunRar.h"
#include "adapters/zip_rar/DRar3.h"
#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "platform/Folders.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace RarTest;

namespace {

// Adds to the recording directory a TCakRtDunRar adapter that the tests call straight through
// Process, so the directory's own choice of row never takes part.
class CakRtDunRarTest : public RarDirectoryTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because it creates dir, which the adapter receives both
        // at construction and through SetDirectory.
        RarDirectoryTest::SetUp();
        adapter = std::make_unique<TCakRtDunRar>(dir.get());
        adapter->SetDirectory(dir.get());
    }
    void TearDown() override
    {
        // The adapter holds dir, so it is released before the base teardown clears the program
        // folder override.
        adapter.reset();
        RarDirectoryTest::TearDown();
    }

    // Only the archive name is set, and the directory does not open it, so the listing comes from
    // the adapter alone. Callers that list again clear Items and invalidate the entry index first.
    void list(const QString &archive)
    {
        dir->SetArchiveNameOnly(archive);
        adapter->Process(_OpList);
    }
    // Collects the texts of MtError messages in arrival order. This adapter also reports outcomes
    // that are not failures, such as the end of the archive, with that type.
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const Message &m : messages)
            if (m.type == MtError)
                texts << m.text;
        return texts;
    }

    std::unique_ptr<TCakRtDunRar> adapter;
};

#define REQUIRE_FIXTURES()                                                                         \
    if (m_fixtures.isEmpty())                                                                      \
    GTEST_SKIP() << "no RAR fixtures (KESTRA_FIXTURES); no tool here writes RAR"

// Unlike row 5, this row writes the CRC as eight hexadecimal digits with leading zeros and gives a
// directory such as exe the CRC 00000000. It counts directories among the six entries and leaves
// the encrypted flag unset, even for the encrypted archive.
TEST_F(CakRtDunRarTest, ListsWithEightDigitCrcAndNoEncryptedFlag)
{
    REQUIRE_FIXTURES();
    EXPECT_TRUE(adapter->CanDo(_OpTest));
    EXPECT_FALSE(adapter->CanDo(_OpAdd));
    list(fixture("Rar.rar"));
    QMap<QString, QString> crcs;
    for (const ContentType &e : dir->Items)
        crcs[e.Path + e.FileName] = e.CRC;
    EXPECT_EQ(crcs.size(), 6);
    EXPECT_EQ(crcs["jpg/test.jpg"], "088814E3");
    EXPECT_EQ(crcs["exe"], "00000000");

    // Both are cleared so that the count checked below belongs to the second archive alone.
    dir->Items.clear();
    dir->invalidateEntryIndex();
    list(fixture("test_read_format_rar_encryption_data.rar"));
    ASSERT_EQ(dir->Count(), 2);
    EXPECT_FALSE(dir->Items[0].Encrypted);
}

// Extract-all writes every file, a selection only its files, and neither writes nothing.
TEST_F(CakRtDunRarTest, ExtractAllSelectionAndNothing)
{
    REQUIRE_FIXTURES();
    ASSERT_TRUE(bsdtarExtract(fixture("Rar.rar"), temp("bsdtar")));
    const QMap<QString, QByteArray> all = filesBelow(temp("bsdtar"));
    struct Case
    {
        bool extractAll;
        QStringList selected;
        QStringList expected;
    };
    // ExtractAll wins over an empty selection. Without it the selection decides, and an empty one
    // writes no file at all.
    const std::vector<Case> cases = {
        {true, {}, all.keys()},
        {false, {"jpg/test.jpg", "тест.txt"}, {"jpg/test.jpg", "тест.txt"}},
        {false, {}, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own folder, so files written by an earlier case cannot count for a
        // later one.
        const QString target = temp("out" + QString::number(n++));
        dir->Items.clear();
        dir->invalidateEntryIndex();
        list(fixture("Rar.rar"));
        for (ContentType &e : dir->Items)
            e.Selected = c.selected.contains(e.Path + e.FileName);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.ExtractAll = c.extractAll;
        adapter->Process(_OpExtract);
        const QMap<QString, QByteArray> got = filesBelow(target);
        // Keys come back in QMap order, which compares UTF-16 code units, so "jpg/test.jpg"
        // precedes "тест.txt"; the expected lists are written in that order.
        EXPECT_EQ(got.keys(), c.expected);
        for (auto it = got.begin(); it != got.end(); ++it)
            EXPECT_EQ(it.value(), all[it.key()]);
    }
}

// A test pass over an intact archive ends with the end-of-archive report only; a set with a
// volume missing reports the volume change and ends with the open error.
TEST_F(CakRtDunRarTest, TestAndMissingVolume)
{
    REQUIRE_FIXTURES();
    dir->SetArchiveNameOnly(fixture("Rar5.comment.rar"));
    adapter->Process(_OpTest);
    // A clean pass still leaves one MtError message, the end-of-archive report, and nothing else.
    EXPECT_EQ(errorTexts(), QStringList{"End of archive, All Done !"});

    // Only the first two volumes are copied, so the set breaks when the third one is needed.
    for (const char *name : {"Rar5.multi.part01.rar", "Rar5.multi.part02.rar"})
        ASSERT_TRUE(QFile::copy(fixture(name), temp(name)));
    messages.clear();
    dir->SetArchiveNameOnly(temp("Rar5.multi.part01.rar"));
    adapter->Process(_OpTest);
    bool volumeChange = false;
    for (const Message &m : messages)
        volumeChange |= m.errCode == MsgVolumeChange;
    EXPECT_TRUE(volumeChange);
    // The volume change comes under another type, so the open failure is the only error text.
    EXPECT_EQ(errorTexts(), QStringList{"File open error"});
}

TEST_F(CakRtDunRarTest, OtherCodesAreNotSupported)
{
    // The archive is never created, yet no open error appears; the refusal is the only message.
    dir->SetArchiveNameOnly(temp("none.rar"));
    adapter->Process(_OpDelete);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Method not support");
}

// The module missing at the given place gives the dll error.
TEST_F(CakRtDunRarTest, MissingModuleReportsDllError)
{
    TdRar3 rar;
    // This folder does not exist, so List cannot load the module and passes Rar3ModuleMissing to
    // OnError.
    rar.Path2UnrarDll = temp("nowhere/");
    int code = 0;
    rar.OnError = [&](TdRar3 *, int c) { code = c; };
    rar.List();
    EXPECT_EQ(code, Rar3ModuleMissing);
    EXPECT_EQ(TCakRtDunRar::translateResult(code).text, "Internal error (related to dll)");
}

TEST_F(CakRtDunRarTest, ResultTable)
{
    struct Case
    {
        int code;
        int errCode;
        MessageType type;
        QString text;
    };
    // Several codes share one report: 11 and 255 are user skips, 100 and 128 plain information,
    // and 10, 12 and 16 MsgOther with fixed texts. Code 21 has a text of its own, and 42 gets one
    // built from the number after a carriage return.
    const std::vector<Case> cases = {
        {0, MsgFileOpened, MtError, "File Opened"},
        {11, MsgUserSkip, MtError, "User Skip"},
        {255, MsgUserSkip, MtError, "User Skip"},
        {100, 0, MtInformation, "OK"},
        {128, 0, MtInformation, "OK"},
        {101, MsgReadError, MtError, "Read Error"},
        {132, MsgMethodNotSupported, MtError, "Method not support"},
        {10, MsgOther, MtError, "End of archive, All Done !"},
        {12, MsgOther, MtError, "CRC error, data damaged"},
        {16, MsgOther, MtError,
         "File create error, either a ReadOnly-File or a directory that already exists..."},
        {21, MsgOther, MtError, "Unkown error 21"},
        {42, MsgOther, MtError, "Unknown error !\rCode :42"},
    };
    for (const Case &c : cases) {
        const MessageReport t = TCakRtDunRar::translateResult(c.code);
        // cErrCode carries back the code passed in, and every text is compared verbatim.
        EXPECT_EQ(t.cErrCode, c.code) << c.code;
        EXPECT_EQ(t.errCode, c.errCode) << c.code;
        EXPECT_EQ(t.type, c.type) << c.code;
        EXPECT_EQ(t.text, c.text) << c.code;
    }
}

} // namespace
