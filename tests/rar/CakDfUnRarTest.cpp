// RAR archives end to end through TCakDir2, row 5 (TCakDfUnRar over TDFUnRar and unrar.so):
// listing against bsdtar and the extracted data, extraction of all and of a selection,
// overwrite questions, encrypted archives, volume sets, test messages and the missing module.
// No tool here writes RAR, so the tests read the shared fixtures and skip without them.

#include "adapters/zip_rar/CakDfUnRar.h"
#include "adapters/zip_rar/DFUnRar.h"
#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/StoredRar.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace RarTest;

namespace {

class CakDfUnRarTest : public RarDirectoryTest
{
protected:
    bool needFixtures() { return !m_fixtures.isEmpty(); }

    int errorCount() const
    {
        int n = 0;
        for (const Message &m : messages)
            n += m.type == MtError;
        return n;
    }
    bool hasErrorContaining(const QString &text) const
    {
        for (const Message &m : messages)
            if (m.type == MtError && m.text.contains(text))
                return true;
        return false;
    }

    void extractAll(const QString &archive, const QString &target)
    {
        dir->OpenArchive(archive);
        dir->ExtractOptions.ExtractTo = target;
        dir->Extract();
    }
};

#define REQUIRE_FIXTURES()                                                                         \
    if (!needFixtures())                                                                           \
    GTEST_SKIP() << "no RAR fixtures (KESTRA_FIXTURES); no tool here writes RAR"

// Names, sizes, dates and the encrypted flag as bsdtar lists them; the CRC text is the
// upper-case hexadecimal CRC-32 of the bytes bsdtar extracts, without leading zeros.
TEST_F(CakDfUnRarTest, ListingMatchesBsdtar)
{
    REQUIRE_FIXTURES();
    for (const QString &archive : {QStringLiteral("Rar.rar"), QStringLiteral("Rar5.comment.rar"),
                                   QStringLiteral("test_read_format_rar5_multiple_files.rar")}) {
        SCOPED_TRACE(archive.toStdString());
        dir->OpenArchive(fixture(archive));
        EXPECT_EQ(dir->ArchiveType, _Rar);
        const QMap<QString, qint64> expected = bsdtarListing(fixture(archive));
        const QString out = temp(archive);
        ASSERT_TRUE(bsdtarExtract(fixture(archive), out));
        QMap<QString, qint64> listed;
        for (const ContentType &e : dir->Items) {
            const QString name = e.Path + e.FileName;
            listed[name] = qint64(e.Size);
            EXPECT_FALSE(e.Encrypted);
            const QFileInfo file(out + "/" + name);
            if (file.isFile()) {
                EXPECT_EQ(e.CRC, QStringLiteral("%1")
                                     .arg(crc32Of(TestSupport::readFile(file.filePath())), 8, 16,
                                          QLatin1Char('0'))
                                     .toUpper())
                    << name.toStdString();
                // The stored MS-DOS time has two-second steps; bsdtar sets the same time.
                EXPECT_NEAR(DateTimeToQt(e.Time).toSecsSinceEpoch(),
                            file.lastModified().toSecsSinceEpoch(), 2)
                    << name.toStdString();
            }
        }
        EXPECT_EQ(listed, expected);
    }
}

// Extracting everything writes what bsdtar writes; with two entries selected only those two.
TEST_F(CakDfUnRarTest, ExtractAllAndSelection)
{
    REQUIRE_FIXTURES();
    const QString archive = fixture("Rar.rar");
    ASSERT_TRUE(bsdtarExtract(archive, temp("bsdtar")));
    const QMap<QString, QByteArray> expected = filesBelow(temp("bsdtar"));

    extractAll(archive, temp("all"));
    EXPECT_EQ(filesBelow(temp("all")), expected);
    EXPECT_EQ(errorCount(), 0);

    struct Case
    {
        QStringList selected;
    };
    const std::vector<Case> cases = {{{"тест.txt", "jpg/test.jpg"}}, {{"exe/test.exe"}}};
    for (const Case &c : cases) {
        const QString target = temp("sel" + QString::number(c.selected.size()));
        dir->OpenArchive(archive);
        for (ContentType &e : dir->Items)
            e.Selected = c.selected.contains(e.Path + e.FileName);
        dir->ExtractOptions.ExtractTo = target;
        dir->Extract();
        QMap<QString, QByteArray> want;
        for (const QString &name : c.selected)
            want[name] = expected[name];
        EXPECT_EQ(filesBelow(target), want);
    }
}

// Extracting onto existing files asks for each; "yes to all" extracts the rest unasked, "no"
// keeps the old content.
TEST_F(CakDfUnRarTest, OverwriteAsksThroughTheDirectory)
{
    REQUIRE_FIXTURES();
    const QString archive = fixture("Rar.rar");
    extractAll(archive, temp("out"));
    struct Case
    {
        bool overwrite;
        bool applyToAll;
        int expectedQuestions;
    };
    for (const Case &c : std::vector<Case>{{true, true, 1}, {false, false, 3}}) {
        for (const QString &name : filesBelow(temp("out")).keys())
            TestSupport::writeFile(temp("out/" + name), "old");
        dir->OverwriteAll = 0;
        int questions = 0;
        dir->OnCOverwrite = [&](void *, const QString &, bool &overwrite, bool &applyToAll) {
            ++questions;
            overwrite = c.overwrite;
            applyToAll = c.applyToAll;
        };
        extractAll(archive, temp("out"));
        EXPECT_EQ(questions, c.expectedQuestions);
        for (const QByteArray &content : filesBelow(temp("out")))
            EXPECT_EQ(content == "old", !c.overwrite);
    }
}

// Testing an intact archive raises no error; the component's status reports come with empty
// texts. A damaged copy reports an error.
TEST_F(CakDfUnRarTest, TestReportsOnlyRealErrors)
{
    REQUIRE_FIXTURES();
    for (const QString &archive :
         {QStringLiteral("Rar.rar"), QStringLiteral("Rar5.multi.part01.rar"),
          QStringLiteral("test_rar_multivolume_single_file.part1.rar")}) {
        SCOPED_TRACE(archive.toStdString());
        messages.clear();
        dir->OpenArchive(fixture(archive));
        messages.clear();
        dir->Test();
        EXPECT_EQ(errorCount(), 0);
        int statuses = 0;
        for (const Message &m : messages) {
            if (m.type == MtStatus) {
                ++statuses;
                EXPECT_TRUE(m.text.isEmpty());
            }
        }
        EXPECT_EQ(statuses, 3);
    }
    QByteArray damaged = TestSupport::readFile(fixture("Rar.rar"));
    damaged[20000] = char(damaged[20000] ^ 0xff);
    TestSupport::writeFile(temp("damaged.rar"), damaged);
    messages.clear();
    dir->OpenArchive(temp("damaged.rar"));
    dir->Test();
    EXPECT_GT(errorCount(), 0);
}

// Volume sets list and extract across their volumes and report each change; with a volume
// missing the operation ends with an error instead of asking forever.
TEST_F(CakDfUnRarTest, VolumeSetsAndMissingVolume)
{
    REQUIRE_FIXTURES();
    extractAll(fixture("Rar5.multi.part01.rar"), temp("multi"));
    const QMap<QString, QByteArray> got = filesBelow(temp("multi"));
    ASSERT_TRUE(bsdtarExtract(fixture("Rar.rar"), temp("single")));
    EXPECT_EQ(got, filesBelow(temp("single"))); // the same three files as Rar.rar
    int changes = 0;
    for (const Message &m : messages)
        changes += m.errCode == MsgVolumeChange;
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(errorCount(), 0);

    for (int part : {1, 2, 4})
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("Rar5.multi.part0%1.rar").arg(part)),
                                temp(QStringLiteral("Rar5.multi.part0%1.rar").arg(part))));
    messages.clear();
    extractAll(temp("Rar5.multi.part01.rar"), temp("broken"));
    EXPECT_TRUE(hasErrorContaining("Volumn-Fehler"));
}

// Solid RAR 4 archives and a RAR 2.0 volume set, whose data unar decodes under the module:
// extracting all or one entry writes what unar itself writes, testing raises no error, and a
// damaged solid copy reports one and leaves no file of the damaged entry.
TEST_F(CakDfUnRarTest, SolidAndOldArchivesExtractAndTest)
{
    REQUIRE_FIXTURES();
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    for (const QString &archive :
         {QStringLiteral("Rar.solid.rar"), QStringLiteral("Rar.comment.rar"),
          QStringLiteral("Rar2.multi.rar")}) {
        SCOPED_TRACE(archive.toStdString());
        ASSERT_TRUE(unarExtract(fixture(archive), temp(archive + ".unar")));
        const QMap<QString, QByteArray> expected = filesBelow(temp(archive + ".unar"));
        ASSERT_EQ(expected.size(), 3);
        messages.clear();
        extractAll(fixture(archive), temp(archive + ".all"));
        EXPECT_EQ(filesBelow(temp(archive + ".all")), expected);
        EXPECT_EQ(errorCount(), 0);

        dir->OpenArchive(fixture(archive));
        for (ContentType &e : dir->Items)
            e.Selected = e.Path + e.FileName == QLatin1String("jpg/test.jpg");
        dir->ExtractOptions.ExtractTo = temp(archive + ".one");
        dir->Extract();
        EXPECT_EQ(filesBelow(temp(archive + ".one")),
                  (QMap<QString, QByteArray>{{"jpg/test.jpg", expected["jpg/test.jpg"]}}));

        messages.clear();
        dir->Test();
        EXPECT_EQ(errorCount(), 0);
    }
    QByteArray damaged = TestSupport::readFile(fixture("Rar.solid.rar"));
    damaged[40000] = char(damaged[40000] ^ 0xff); // inside jpg/test.jpg
    TestSupport::writeFile(temp("damaged.rar"), damaged);
    messages.clear();
    dir->OpenArchive(temp("damaged.rar"));
    dir->Test();
    EXPECT_GT(errorCount(), 0);
    messages.clear();
    extractAll(temp("damaged.rar"), temp("damaged"));
    EXPECT_TRUE(hasErrorContaining("Fehlerhafte Daten"));
    EXPECT_FALSE(filesBelow(temp("damaged")).contains("jpg/test.jpg"));
}

// Stop pressed while unar decodes a solid archive: the extraction ends at once, the file being
// written is not left behind (nor its temporary file), and unar does not outlive it.
TEST_F(CakDfUnRarTest, StopWhileUnarDecodes)
{
    REQUIRE_FIXTURES();
    if (!unarInstalled())
        SKIP_MISSING_PEER() << "unar is not installed";
    int pumps = 0;
    EventPump::install([&] {
        if (++pumps == 1)
            dir->setStop(true);
    });
    extractAll(fixture("Rar.solid.rar"), temp("stopped"));
    EventPump::install(nullptr);
    EXPECT_EQ(pumps, 1);
    EXPECT_TRUE(filesBelow(temp("stopped")).isEmpty());
    EXPECT_EQ(childProcesses(), QStringList());
}

// Without unar a solid archive still lists whole; extraction writes the first file, which
// libarchive decodes, and then says which program the rest needs.
TEST_F(CakDfUnRarTest, WithoutUnarTheMessageNamesIt)
{
    REQUIRE_FIXTURES();
    QTemporaryDir emptyPath;
    ASSERT_TRUE(emptyPath.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    extractAll(fixture("Rar.solid.rar"), temp("nounar"));
    qputenv("PATH", oldPath);
    EXPECT_EQ(dir->Count(), 6);
    EXPECT_EQ(filesBelow(temp("nounar")).keys(), QStringList{"тест.txt"});
    EXPECT_TRUE(hasErrorContaining("exe/test.exe: Unbekanntes Datenformat: solid RAR 4 and RAR "
                                   "2.0 data need the unar program"));
}

// Encrypted entries list with their flag and set ArchiveNeedPassword; extraction asks for the
// password once, then reports that encrypted RAR archives cannot be read and writes nothing.
// Hidden headers fail at the open with the same clear text.
TEST_F(CakDfUnRarTest, EncryptedArchivesAreReportedClearly)
{
    REQUIRE_FIXTURES();
    dir->OpenArchive(fixture("test_read_format_rar_encryption_data.rar"));
    ASSERT_EQ(dir->Count(), 2);
    EXPECT_TRUE(dir->Items[0].Encrypted);
    EXPECT_TRUE(dir->ArchiveNeedPassword);
    int asked = 0;
    dir->OnCPassword = [&](void *, const QString &, const QString &, QString &password) {
        ++asked;
        password = "12345678";
    };
    dir->ExtractOptions.ExtractTo = temp("enc");
    dir->Extract();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(hasErrorContaining("encrypted RAR archives cannot be read"));
    EXPECT_TRUE(filesBelow(temp("enc")).isEmpty());

    messages.clear();
    dir->OpenArchive(fixture("Rar5.encrypted_filesAndHeader.rar"));
    EXPECT_EQ(dir->Count(), 0);
    EXPECT_TRUE(hasErrorContaining("encrypted RAR archives cannot be read"));
}

// The header record: flags, host, CRC without leading zeros, version, method and attributes.
// FileList holds target names, matched ignoring case (also beyond ASCII); only the named files
// are written. The archive is made by the test, so this runs without the fixtures.
TEST_F(CakDfUnRarTest, FileListIsMatchedIgnoringCase)
{
    const quint32 when = StoredRar::dosTime(2015, 1, 2, 3, 4, 6);
    const std::vector<StoredRar::Entry> entries = {
        {"Docs/ReadMe.TXT", "read me\n", when},
        {"docs/other.txt", "other\n", when},
        {"\xc3\x84rger/\xc3\x96l.bin", "umlauts\n", when},
        {"skip.bin", "skipped\n", when},
    };
    const QString archive = temp(QStringLiteral("case.rar"));
    TestSupport::writeFile(archive, StoredRar::archive(entries));
    const QString folder = temp(QStringLiteral("out"));

    TDFUnRar rar;
    rar.FileName = archive;
    rar.Mode = DFRAR_EXTRACT;
    rar.Directory = folder;
    rar.OverrideEvent = OR_EVENT;
    rar.FileList = {folder + QStringLiteral("/DOCS/readme.txt"),
                    folder + QStringLiteral("/\u00e4RGER/\u00f6L.BIN")};
    std::vector<QString> errors;
    rar.OnError = [&errors](TDFUnRar *, const QString &message, int) { errors.push_back(message); };
    rar.Process();

    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_EQ(TestSupport::readFile(folder + QStringLiteral("/Docs/ReadMe.TXT")), "read me\n");
    EXPECT_EQ(TestSupport::readFile(folder + QStringLiteral("/\u00c4rger/\u00d6l.bin")),
              "umlauts\n");
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/docs/other.txt")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/skip.bin")));
}

// The stored Unix mode is applied less what the umask takes away, as any program's new file.
TEST_F(CakDfUnRarTest, StoredModesHonourTheUmask)
{
    const quint32 when = StoredRar::dosTime(2015, 1, 2, 3, 4, 6);
    const std::vector<StoredRar::Entry> entries = {
        {"open.sh", "#!/bin/sh\n", when, 0100777},
        {"plain.txt", "text\n", when, 0100664},
    };
    const QString archive = temp(QStringLiteral("modes.rar"));
    TestSupport::writeFile(archive, StoredRar::archive(entries));
    const mode_t saved = ::umask(077);
    extractAll(archive, temp(QStringLiteral("modes/")));
    ::umask(saved);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(temp(QStringLiteral("modes/open.sh"))).constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0700));
    ASSERT_EQ(::stat(QFile::encodeName(temp(QStringLiteral("modes/plain.txt"))).constData(), &info),
              0);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
}

TEST_F(CakDfUnRarTest, HeaderRecordDecoding)
{
    RARHeaderDataEx h{};
    qstrcpy(h.FileName, "dir/a.txt");
    h.Flags = 0x02 | 0x04 | 0x40;
    h.HostOS = 3;
    h.FileCRC = 0x00ABCDEF;
    h.UnpVer = 29;
    h.Method = 0x33;
    h.FileAttr = (1u << 5) | (1u << 0);
    h.FileTime = (quint32((2011 - 1980) << 9 | 6 << 5 | 23) << 16) | (12 << 11 | 30 << 5 | 5);
    const TDFRarHeaderData d = TDFUnRar::decodeHeader(h);
    EXPECT_TRUE(d.ContinuedOnNext);
    EXPECT_FALSE(d.ContinuedFromPrev);
    EXPECT_TRUE(d.Encrypted);
    EXPECT_FALSE(d.Directory);
    EXPECT_EQ(d.HostOS, "Unix");
    EXPECT_EQ(d.CRC, "00ABCDEF");
    EXPECT_EQ(d.UnpVerMajor, 2);
    EXPECT_EQ(d.UnpVerMinor, 9);
    EXPECT_EQ(d.Method, "normal");
    EXPECT_TRUE(d.AttrArchive);
    EXPECT_TRUE(d.AttrReadOnly);
    EXPECT_FALSE(d.AttrHidden);
    EXPECT_EQ(DateTimeToQt(d.FileTime), QDateTime(QDate(2011, 6, 23), QTime(12, 30, 10)));

    h.Flags = RHDF_DIRECTORY;
    h.HostOS = 7;
    EXPECT_TRUE(TDFUnRar::decodeHeader(h).Directory);
    EXPECT_TRUE(TDFUnRar::decodeHeader(h).HostOS.isEmpty());
}

// Without unrar.so in the program folder ".rar" is an unknown archive: no row accepts it.
TEST_F(CakDfUnRarTest, MissingModuleMakesRarUnknown)
{
    Folders::setProgramFolderOverride(temp("empty/"));
    QDir().mkpath(temp("empty"));
    TestSupport::writeFile(temp("a.rar"), "Rar!\x1a\x07\x00 not really");
    EXPECT_FALSE(dir->CanHandle(temp("a.rar"), _OpList));
    dir->OpenArchive(temp("a.rar"));
    EXPECT_EQ(dir->ArchiveType, _WIT);
    EXPECT_EQ(dir->Count(), 0);
    EXPECT_TRUE(messages.empty());
}

} // namespace
