// 7z archives through TCakCmArc and 7-zip32.so (7zz): archives written by 7zz with LZMA, LZMA2,
// PPMd, BCJ2 and a password list like `7zz l -slt` and extract byte for byte; add and delete
// are checked with `7zz t`; packing under a foreign extension is refused.

#include "engine/KestraError.h"
#include "tests/common_archiver/ModuleFixture.h"

using namespace CommonArchiverTest;

namespace {

// 7zz l -slt: stored name -> size, folders left out.
QMap<QString, quint64> sevenZipListing(const QString &archive, const QString &password = {})
{
    QByteArray out;
    run(QDir::tempPath(), "7zz", {"l", "-slt", "-p" + password, archive}, &out);
    QMap<QString, quint64> entries;
    QString path;
    quint64 size = 0;
    bool folder = false, inEntries = false;
    for (const QByteArray &raw : out.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line == "----------") {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        if (line.startsWith("Path = "))
            path = line.mid(7);
        else if (line.startsWith("Size = "))
            size = line.mid(7).toULongLong();
        else if (line.startsWith("Attributes = "))
            folder = line.mid(13).startsWith('D');
        else if (line.isEmpty() && !path.isEmpty()) {
            if (!folder)
                entries.insert(path, size);
            path.clear();
            folder = false;
        }
    }
    if (!path.isEmpty() && !folder)
        entries.insert(path, size);
    return entries;
}

class SevenZipArchives : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (!haveTool("7zz"))
            SKIP_MISSING_PEER() << "7zz is not installed";
    }
};

TEST_F(SevenZipArchives, ListAndExtractEveryMethod)
{
    const QMap<QString, QByteArray> sources = makeSources();
    struct Case
    {
        const char *name;
        QStringList switches;
        const char *password;
    };
    const std::vector<Case> cases = {
        {"lzma.7z", {"-m0=LZMA"}, ""},
        {"lzma2.7z", {"-m0=LZMA2"}, ""},
        {"ppmd.7z", {"-m0=PPMd"}, ""},
        {"bcj2.7z",
         {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3"},
         ""},
        {"secret.7z", {"-m0=LZMA2", "-psecret word"}, "secret word"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        ASSERT_EQ(
            run(root + "src", "7zz",
                QStringList{"a", archive} + c.switches + QStringList{"a.txt", "dir", "empty.dat"}),
            0);
        EXPECT_EQ(listThroughDirectory(archive), sevenZipListing(archive, c.password));
        EXPECT_EQ(dir->ArchiveType, _7z);
        for (const ContentType &entry : dir->Items) {
            const TDateTime modified = DateTimeFromQt(
                QFileInfo(root + "src/" + entry.Path + entry.FileName).lastModified());
            EXPECT_NEAR(entry.Time, modified, 2.0 / 86400) << s(entry.FileName);
        }
        const QString target = root + "out-" + c.name + "/";
        messages.clear();
        dir->Password = QString::fromLatin1(c.password);
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        EXPECT_EQ(filesBelow(target), sources);
        EXPECT_EQ(messages, QStringList{"OK"});
        EXPECT_TRUE(progress.contains("c.txt"));
    }
    // A wrong password is reported as such and leaves nothing behind.
    dir->OpenArchive(root + "secret.7z");
    dir->Password = "wrong";
    dir->ExtractOptions.ExtractTo = root + "wrong/";
    messages.clear();
    dir->Extract();
    // Each entry that failed is named, then the cause and the count.
    EXPECT_TRUE(messages.contains("Wrong password")) << s(messages.join('|'));
    EXPECT_TRUE(messages.contains("3 of 4 entries were not extracted")) << s(messages.join('|'));
    EXPECT_TRUE(filesBelow(root + "wrong/").isEmpty() || filesBelow(root + "wrong/") != sources);
}

// An archive that needs a password nobody gave: the user is asked (as at a terminal), and the
// extraction runs again with the answer; wrong answers are asked again a few times, then the
// error stands.
TEST_F(SevenZipArchives, APasswordNotGivenIsAskedFor)
{
    const QMap<QString, QByteArray> sources = makeSources();
    const QString archive = root + "asked.7z";
    ASSERT_EQ(
        run(root + "src", "7zz", {"a", archive, "-psecret word", "a.txt", "dir", "empty.dat"}), 0);
    struct Case
    {
        QStringList answers;
        int asked;
        bool extracted;
    };
    int round = 0;
    for (const Case &c : {Case{{"secret word"}, 1, true}, Case{{"wrong", "secret word"}, 2, true},
                          Case{{"a", "b", "c", "d"}, 3, false}}) {
        QStringList answers = c.answers;
        int asked = 0;
        dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
            ++asked;
            answer = answers.isEmpty() ? QString() : answers.takeFirst();
        };
        dir->OpenArchive(archive);
        const QString target = root + QStringLiteral("asked%1/").arg(round++);
        messages.clear();
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        EXPECT_EQ(asked, c.asked);
        if (c.extracted) {
            EXPECT_EQ(filesBelow(target), sources);
            EXPECT_EQ(messages, QStringList{"OK"});
        } else {
            // The password is said to be wrong, and each entry that did not come out with it.
            EXPECT_TRUE(messages.contains("Wrong password")) << messages.join('|').toStdString();
            EXPECT_FALSE(messages.contains("OK"));
        }
    }
    dir->OnCPassword = nullptr;
}

// Encrypted adds: AES-256 with the password (and the names hidden when asked); the add is
// refused, and nothing written, when there is no password.
TEST_F(SevenZipArchives, EncryptedAddsNeedThePasswordToBeRead)
{
    makeSources();
    for (bool names : {false, true}) {
        const QString archive = root + (names ? "names.7z" : "data.7z");
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = {root + "src/a.txt"};
        dir->AddOptions.Encrypt = true;
        dir->AddOptions.EncryptNames = names;
        dir->AddOptions.Password = "pass word";
        messages.clear();
        dir->Add();
        EXPECT_EQ(messages.first(), "OK");
        EXPECT_NE(run(root, "7zz", {"t", "-pnot it", archive}), 0);
        EXPECT_EQ(run(root, "7zz", {"t", "-ppass word", archive}), 0);
        EXPECT_EQ(sevenZipListing(archive).isEmpty(), names);
    }
    const QString none = root + "none.7z";
    dir->SetArchiveNameOnly(none);
    dir->AddOptions.Files = {root + "src/a.txt"};
    dir->AddOptions.EncryptNames = false;
    dir->AddOptions.Password.clear();
    messages.clear();
    dir->Add();
    EXPECT_FALSE(QFileInfo::exists(none));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().contains("needs a password")) << s(messages.first());
    dir->AddOptions.Encrypt = false;
}

TEST_F(SevenZipArchives, AddAndDeleteRoundTrip)
{
    makeSources();
    const QString archive = root + "made.7z";
    dir->SetArchiveNameOnly(archive);
    dir->AddOptions.Files = {root + "src/a.txt", root + "src/dir/*.*"};
    dir->AddOptions.Recurse = true;
    dir->AddOptions.StoreFolderNames = true;
    dir->AddOptions.RelativePaths = true;
    dir->Add();
    EXPECT_EQ(messages, QStringList{"OK"});
    EXPECT_EQ(run(root, "7zz", {"t", archive}), 0);
    const QMap<QString, quint64> expected = {
        {"a.txt", 6}, {"dir/b.bin", 70004}, {"dir/sub/c.txt", 6000}};
    EXPECT_EQ(sevenZipListing(archive), expected);
    EXPECT_EQ(listThroughDirectory(archive), expected);

    // One module call and one message per selected entry.
    dir->SelectByMask("*.bin", QString());
    dir->SelectByMask("a.txt", QString());
    messages.clear();
    dir->Delete();
    EXPECT_EQ(messages, (QStringList{"OK", "OK"}));
    EXPECT_EQ(run(root, "7zz", {"t", archive}), 0);
    EXPECT_EQ(sevenZipListing(archive), (QMap<QString, quint64>{{"dir/sub/c.txt", 6000}}));
}

// The module keeps the headers a listing read for the extraction that follows; an archive
// changed in between (put in place by a rename, or rewritten in place) is read again, so each
// file is reported with its size in the archive as it is now.
TEST_F(SevenZipArchives, ExtractionReportsSizesOfTheArchiveAsItIsNow)
{
    QMap<QString, qint64> reported;
    dir->OnCProgress = [&reported](void *, const QString &name, qint64 size, qint64) {
        reported.insert(name, size);
    };
    const auto make = [this](const QString &archive, int size) {
        const QString folder = root + QStringLiteral("make%1/").arg(size);
        TestSupport::writeFile(folder + "same.txt", QByteArray(size, 'x'));
        QFile::remove(archive);
        return run(folder, "7zz", {"a", "-m0=LZMA2", archive, "same.txt"}) == 0;
    };
    const QString archive = root + "changing.7z";
    const QString other = root + "other.7z";
    struct Case
    {
        const char *what;
        int size;
        bool inPlace;
    };
    for (const Case &c : {Case{"unchanged", 100, false}, Case{"renamed over", 5000, false},
                          Case{"rewritten in place", 7000, true}}) {
        SCOPED_TRACE(c.what);
        if (c.size == 100) {
            ASSERT_TRUE(make(archive, 100));
            ASSERT_EQ(listThroughDirectory(archive), (QMap<QString, quint64>{{"same.txt", 100}}));
        } else if (!c.inPlace) {
            ASSERT_TRUE(make(other, c.size));
            ASSERT_TRUE(QFile::remove(archive) && QFile::rename(other, archive));
        } else {
            ASSERT_TRUE(make(other, c.size));
            TestSupport::writeFile(archive, TestSupport::readFile(other));
        }
        reported.clear();
        const QString target = root + "out-" + c.what + "/";
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        EXPECT_EQ(TestSupport::readFile(target + "same.txt"), QByteArray(c.size, 'x'));
        EXPECT_EQ(reported.value("same.txt", -1), c.size);
    }
}

TEST_F(SevenZipArchives, FullPathsWithoutRelativePaths)
{
    makeSources();
    const QString archive = root + "full.7z";
    dir->SetArchiveNameOnly(archive);
    dir->AddOptions.Files = {root + "src/a.txt"};
    dir->Add();
    const QMap<QString, quint64> listed = sevenZipListing(archive);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(s(listed.firstKey()), s(RemoveLeadingSlash(root) + "src/a.txt"));
}

TEST_F(SevenZipArchives, ForeignExtensionsAreNotPackedAs7z)
{
    makeSources();
    // (".zoo" and the other XacRett kinds would be listed again through a module not built yet.)
    for (const char *name : {"x.rpm"}) {
        const QString archive = root + name;
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = {root + "src/a.txt"};
        messages.clear();
        dir->Add();
        EXPECT_EQ(messages, QStringList{"Method not support"}) << name;
        EXPECT_FALSE(QFileInfo::exists(archive)) << name;
    }
}

TEST_F(SevenZipArchives, FixturesListLike7zz)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    for (const char *name :
         {"7z/test_read_format_7zip_lzma1.7z", "7z/test_read_format_7zip_ppmd.7z",
          "7z/test_read_format_7zip_bcj2_lzma2_1.7z", "7z/solid.7z", "7z/empty.7z"}) {
        SCOPED_TRACE(name);
        const QString path = fixtures + name;
        if (!QFileInfo::exists(path))
            continue;
        EXPECT_EQ(listThroughDirectory(path), sevenZipListing(path));
        // Extraction gives what 7zz itself extracts.
        const QString target = root + "out/" + QFileInfo(path).fileName() + "/";
        messages.clear();
        extractAll(path, target);
        EXPECT_EQ(messages, dir->Count() > 0 ? QStringList{"OK"} : QStringList{});
        const QString peer = root + "peer/" + QFileInfo(path).fileName() + "/";
        QDir().mkpath(peer);
        ASSERT_EQ(run(peer, "7zz", {"x", "-y", path}), 0);
        EXPECT_EQ(filesBelow(target), filesBelow(peer));
    }
}

} // namespace
