// Failures that must never pass as success, on archives the tests make with the peer tools:
// sparse tar members keep their holes and their size, 7z archives with encrypted names open with
// their password, damaged input is reported, entries that are not extracted are named and
// counted, a name stored twice is two rows, folders are rows and are made, links stay links.

#include "tests/common_archiver/ModuleFixture.h"

#include <sys/stat.h>

using namespace CommonArchiverTest;

namespace {

class NothingLost : public ModuleTest
{
protected:
    bool reportedError() const
    {
        for (const QString &message : messages)
            if (message != QLatin1String("OK"))
                return true;
        return false;
    }
    int fileRows() const
    {
        int files = 0;
        for (const ContentType &entry : dir->Items)
            files += entry.FileName.isEmpty() ? 0 : 1;
        return files;
    }
};

// A 3 MiB file whose data sits at the start and in the middle and which ends in a hole: the
// case where the trailing hole used to be dropped.
TEST_F(NothingLost, SparseTarMembersKeepTheirSizeAndHoles)
{
    if (!haveTool("tar"))
        SKIP_MISSING_PEER() << "GNU tar writes the sparse formats";
    const QString source = root + "src/sparse.bin";
    QDir().mkpath(root + "src");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("head of the file");
        file.seek(1 << 20);
        file.write(QByteArray(5000, 'm'));
        ASSERT_TRUE(file.resize(3 << 20));
    }
    const QByteArray expected = TestSupport::readFile(source);
    struct Case
    {
        const char *name;
        QStringList switches;
    };
    const std::vector<Case> cases = {
        {"oldgnu.tar", {"--format=oldgnu"}},
        {"gnu.tar", {"--format=gnu"}},
        {"pax01.tar", {"--format=posix", "--sparse-version=0.1"}},
        {"pax10.tar", {"--format=posix", "--sparse-version=1.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        ASSERT_EQ(run(root + "src", "tar",
                      QStringList{"-S", "-cf", archive} + c.switches + QStringList{"sparse.bin"}),
                  0);
        messages.clear();
        const QString target = root + "out-" + c.name + "/";
        extractAll(archive, target);
        EXPECT_EQ(messages, QStringList{"OK"});
        const QByteArray written = TestSupport::readFile(target + "sparse.bin");
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
        // Holes stay holes where the file system keeps them (tmpfs and ext4 do).
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(target + "sparse.bin").constData(), &st), 0);
        EXPECT_LT(qint64(st.st_blocks) * 512, qint64(expected.size()));
    }
}

TEST_F(NothingLost, SevenZipWithEncryptedNamesOpensWithItsPassword)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz writes the 7z archives";
    const QMap<QString, QByteArray> sources = makeSources();
    const QString archive = root + "hidden.7z";
    ASSERT_EQ(run(root + "src", "7zz", {"a", "-mhe=on", "-pright one", archive, "."}), 0);
    struct Case
    {
        const char *password;
        bool lists;
        const char *message; // the error expected, when it does not list
    };
    const std::vector<Case> cases = {
        {"", false, "A password is needed: the archive is encrypted"},
        {"wrong", false, "Wrong password"},
        {"right one", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        messages.clear();
        // Listing starts without a password and asks for one (the user gives the same answer
        // each time they are asked); an empty answer gives up.
        int asked = 0;
        dir->OnCPassword = [&](void *, const QString &, const QString &, QString &answer) {
            ++asked;
            answer = QString::fromUtf8(c.password);
        };
        dir->OpenArchive(archive);
        EXPECT_GE(asked, 1);
        if (!c.lists) {
            EXPECT_EQ(dir->Count(), 0);
            EXPECT_TRUE(messages.contains(QString::fromUtf8(c.message))) << s(messages.join('|'));
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << s(messages.join('|'));
        EXPECT_EQ(fileRows(), sources.size());
        const QString target = root + "out/";
        dir->ExtractOptions.ExtractTo = target;
        dir->ExtractOptions.UseFolderNames = true;
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        EXPECT_EQ(filesBelow(target), sources);
    }
    // Nobody to ask: the need for a password is the error.
    dir->OnCPassword = nullptr;
    messages.clear();
    dir->OpenArchive(archive);
    EXPECT_EQ(dir->Count(), 0);
    EXPECT_TRUE(messages.contains("A password is needed: the archive is encrypted"));
}

// Input that is damaged, cut or no archive at all is an error, for listing, extracting and
// testing alike; nothing ends in "OK".
TEST_F(NothingLost, DamagedInputIsReported)
{
    makeSources();
    QByteArray sevenZip, tar, lzh;
    if (haveTool("7zz")) {
        ASSERT_EQ(run(root + "src", "7zz", {"a", root + "good.7z", "."}), 0);
        sevenZip = TestSupport::readFile(root + "good.7z");
    }
    ASSERT_EQ(run(root + "src", "bsdtar", {"-cf", root + "good.tar", "a.txt", "dir"}), 0);
    tar = TestSupport::readFile(root + "good.tar");
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"zero.7z", QByteArray()},
        {"text.7z", QByteArray("this is not an archive\n")},
        {"text.lzh", QByteArray("this is not an archive either, but it is long enough\n")},
        {"text.tgz", QByteArray("\x1f\x8b plainly broken gzip", 22)},
        // Cut inside the big member: the header promises more data than there is.
        {"cut.tar", tar.left(4096)},
    };
    if (!sevenZip.isEmpty())
        cases.push_back({"cut.7z", sevenZip.left(sevenZip.size() / 2)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        TestSupport::writeFile(archive, c.bytes);
        for (OperationType op : {_OpList, _OpExtract, _OpTest}) {
            SCOPED_TRACE(int(op));
            messages.clear();
            dir->OpenArchive(archive);
            if (op == _OpExtract) {
                dir->ExtractOptions.ExtractTo = root + "out-" + c.name + "/";
                dir->ExtractOptions.ExtractAll = true;
                dir->Extract();
            } else if (op == _OpTest) {
                dir->Test();
            }
            EXPECT_TRUE(reportedError()) << s(messages.join('|'));
            EXPECT_FALSE(messages.contains("OK")) << s(messages.join('|'));
        }
    }
}

// A name stored twice is two rows; extraction keeps the last one, as bsdtar does. Folders are
// rows (no name, no CRC) and empty ones are made.
TEST_F(NothingLost, RepeatedNamesAndFolders)
{
    TestSupport::writeFile(root + "w/same.txt", "first");
    QDir().mkpath(root + "w/empty/inner");
    const QString archive = root + "twice.tar";
    ASSERT_EQ(run(root + "w", "bsdtar", {"-cf", archive, "same.txt", "empty"}), 0);
    TestSupport::writeFile(root + "w/same.txt", "second, longer");
    ASSERT_EQ(run(root + "w", "bsdtar", {"-rf", archive, "same.txt"}), 0);

    dir->OpenArchive(archive);
    QList<quint64> sizes;
    QStringList folders;
    for (const ContentType &entry : dir->Items) {
        if (entry.FileName == "same.txt")
            sizes.append(entry.Size);
        if (entry.FileName.isEmpty()) {
            folders.append(entry.Path);
            EXPECT_TRUE(entry.CRC.isEmpty());
        }
    }
    EXPECT_EQ(sizes, (QList<quint64>{5, 14}));
    EXPECT_EQ(folders, (QStringList{"empty/", "empty/inner/"}));

    const QString target = root + "out/";
    extractAll(archive, target);
    EXPECT_EQ(TestSupport::readFile(target + "same.txt"), QByteArray("second, longer"));
    EXPECT_TRUE(QFileInfo(target + "empty/inner").isDir());
    EXPECT_EQ(messages.last(), "OK");
}

// Links are made as links whatever they point at; a later entry of the same name replaces the
// link instead of writing through it, and an entry below a link is refused, counted, and the
// rest is extracted.
TEST_F(NothingLost, LinksStayLinksAndAreNeverFollowed)
{
    QDir().mkpath(root + "w");
    QDir().mkpath(root + "victim");
    ASSERT_TRUE(QFile::link(root + "victim", root + "w/outside"));
    ASSERT_TRUE(QFile::link("/nonexistent/target", root + "w/dangling"));
    const QString archive = root + "links.tar";
    ASSERT_EQ(run(root + "w", "bsdtar", {"-cf", archive, "outside", "dangling"}), 0);
    // Then a plain file named like the first link, and a file below the second.
    QFile::remove(root + "w/dangling");
    TestSupport::writeFile(root + "w/dangling", "plain now");
    TestSupport::writeFile(root + "w/file.txt", "kept");
    ASSERT_EQ(run(root + "w", "bsdtar", {"-rf", archive, "dangling", "file.txt"}), 0);
    TestSupport::writeFile(root + "w2/outside/planted.txt", "must not land in victim");
    ASSERT_EQ(run(root + "w2", "bsdtar", {"-rf", archive, "outside/planted.txt"}), 0);

    const QString target = root + "out/";
    extractAll(archive, target);
    EXPECT_TRUE(QFileInfo(target + "outside").isSymLink());
    EXPECT_FALSE(QFileInfo(target + "dangling").isSymLink());
    EXPECT_EQ(TestSupport::readFile(target + "dangling"), QByteArray("plain now"));
    EXPECT_EQ(TestSupport::readFile(target + "file.txt"), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(root + "victim/planted.txt"));
    EXPECT_TRUE(messages.contains("1 of 5 entries were not extracted")) << s(messages.join('|'));
}

// Testing reads every entry: a good archive passes, a flipped byte inside the data fails.
TEST_F(NothingLost, TestReadsEveryEntry)
{
    if (!haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz writes the 7z archive";
    makeSources();
    const QString archive = root + "t.7z";
    ASSERT_EQ(run(root + "src", "7zz", {"a", "-m0=Copy", archive, "."}), 0);
    dir->OpenArchive(archive);
    messages.clear();
    dir->Test();
    EXPECT_FALSE(reportedError()) << s(messages.join('|'));
    QByteArray bytes = TestSupport::readFile(archive);
    const qsizetype at = bytes.indexOf(QByteArray(100, '\x5a'));
    ASSERT_GT(at, 0);
    bytes[at + 50] = 'X';
    TestSupport::writeFile(archive, bytes);
    dir->OpenArchive(archive);
    messages.clear();
    dir->Test();
    EXPECT_TRUE(reportedError()) << s(messages.join('|'));
}

} // namespace

namespace {

// The kinds libarchive reads, by the names users give them, list and extract like bsdtar; a
// 7z self-extractor goes to the 7z adapter by its content; the fixtures' RAR and LHA
// self-extractors list when the fixtures are present.
TEST_F(NothingLost, MoreKindsAndSelfExtractorsByContent)
{
    const QMap<QString, QByteArray> sources = makeSources();
    struct Case
    {
        const char *name;
        QStringList switches;
    };
    const std::vector<Case> cases = {
        {"a.tar.xz", {"--xz"}},
        {"a.txz", {"--xz"}},
        {"a.tar.zst", {"--zstd"}},
        {"a.tzst", {"--zstd"}},
        {"a.tar.lz4", {"--lz4"}},
        {"a.tar.lz", {"--lzip"}},
        {"a.tbz2", {"--bzip2"}},
        {"a.cpio", {"--format", "newc"}},
        {"a.iso", {"--format", "iso9660"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        ASSERT_EQ(run(root + "src", "bsdtar",
                      QStringList{"-c"} + c.switches + QStringList{"-f", archive, "a.txt", "dir"}),
                  0);
        messages.clear();
        EXPECT_EQ(listThroughDirectory(archive).keys(), bsdtarListing(archive).keys());
        const QString target = root + "out-" + c.name + "/";
        extractAll(archive, target);
        QMap<QString, QByteArray> expected = sources;
        expected.remove("empty.dat");
        EXPECT_EQ(filesBelow(target), expected) << s(messages.join('|'));
    }
    // A lone compressed file is one entry named after it.
    TestSupport::writeFile(root + "lone.txt", "alone\n");
    ASSERT_EQ(run(root, "bsdtar",
                  {"-c", "--format", "raw", "--xz", "-f", root + "lone.txt.xz", "lone.txt"}),
              0);
    EXPECT_EQ(listThroughDirectory(root + "lone.txt.xz").keys(), QStringList{"lone.txt"});

    if (haveTool("7zz") &&
        QFileInfo::exists(QStringLiteral(KESTRA_MODULE_FOLDER) + "Stub/7zC.sfx")) {
        ASSERT_EQ(run(root + "src", "7zz", {"a", root + "inner.7z", "a.txt"}), 0);
        QByteArray program =
            TestSupport::readFile(QStringLiteral(KESTRA_MODULE_FOLDER) + "Stub/7zC.sfx");
        program += TestSupport::readFile(root + "inner.7z");
        TestSupport::writeFile(root + "setup.exe", program);
        EXPECT_EQ(TCakDir2::extensionOf(root + "setup.exe"), QStringLiteral(".7Z"));
        EXPECT_EQ(listThroughDirectory(root + "setup.exe").keys(), QStringList{"a.txt"});
    }
    const QString fixtures = TestSupport::fixturesFolder();
    if (!fixtures.isEmpty()) {
        struct Program
        {
            const char *path;
            const char *extension;
        };
        for (const Program &p : {Program{"rar/test_read_format_rar_sfx.exe", ".RAR"},
                                 Program{"lha/lha213_sfx.exe", ".LZH"},
                                 Program{"zip/test_read_format_zip_sfx.exe", ".exe"}}) {
            const QString file = fixtures + QLatin1Char('/') + p.path;
            if (QFileInfo::exists(file)) {
                EXPECT_EQ(TCakDir2::extensionOf(file), QString::fromLatin1(p.extension)) << p.path;
            }
        }
    }
}

} // namespace
