// TAR-family archives through TCakCmArc and tar32.so: archives written by bsdtar (plain, gzip,
// bzip2, compress) list like `bsdtar -tv` and extract byte for byte; rpm, deb and cpio fixtures
// list like bsdtar; hostile names stay inside the target.

#include "adapters/common_archiver/ArchiveFile.h"
#include "engine/KestraError.h"
#include "tests/common_archiver/ModuleFixture.h"

using namespace CommonArchiverTest;

namespace {

class TarArchives : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (!haveTool("bsdtar"))
            SKIP_MISSING_PEER() << "bsdtar is not installed";
    }

    // Writes the archive bytes as name, then expects the listing bsdtar gives and an extraction
    // of exactly the sources that ends in "OK".
    void expectWholeAsBsdtar(const QString &name, const QByteArray &bytes,
                             const QMap<QString, QByteArray> &sources)
    {
        const QString archive = root + name;
        TestSupport::writeFile(archive, bytes);
        EXPECT_EQ(listThroughDirectory(archive), bsdtarListing(archive));
        const QString target = root + "out-" + name + "/";
        messages.clear();
        extractAll(archive, target);
        EXPECT_EQ(filesBelow(target), sources);
        EXPECT_EQ(messages, QStringList{"OK"});
    }
};

TEST_F(TarArchives, ListAndExtractWhatBsdtarWrote)
{
    const QMap<QString, QByteArray> sources = makeSources();
    struct Case
    {
        const char *name;
        const char *flag;
        bool ofDot; // made of "." (entries "./", "./a.txt", ...) instead of the names
    };
    const std::vector<Case> cases = {{"plain.tar", nullptr, false}, {"gzip.tgz", "-z", false},
                                     {"gzip.tar.gz", "-z", false},  {"bzip2.tar.bz2", "-j", false},
                                     {"bzip2.tb2", "-j", false},    {"compress.tar.Z", "-Z", false},
                                     {"dot.tar", nullptr, true},    {"dot.tgz", "-z", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = root + c.name;
        QStringList arguments = {"-cf", archive};
        if (c.flag)
            arguments.append(c.flag);
        arguments += c.ofDot ? QStringList{"."} : QStringList{"a.txt", "dir", "empty.dat"};
        ASSERT_EQ(run(root + "src", "bsdtar", arguments), 0);

        EXPECT_EQ(listThroughDirectory(archive), bsdtarListing(archive));
        // Entry times are the files' modification times (MS-DOS times: two-second steps).
        for (const ContentType &entry : dir->Items) {
            const TDateTime modified = DateTimeFromQt(
                QFileInfo(root + "src/" + entry.Path + entry.FileName).lastModified());
            EXPECT_NEAR(entry.Time, modified, 2.0 / 86400) << s(entry.FileName);
        }
        EXPECT_EQ(dir->ArchiveType, TCakDir2::extensionOf(archive).toUpper() == ".TAR" ? _Tar
                                    : TCakDir2::extensionOf(archive).toUpper() == ".TGZ" ||
                                            TCakDir2::extensionOf(archive).toUpper() == ".GZ" ||
                                            TCakDir2::extensionOf(archive).toUpper() == ".Z"
                                        ? _Tgz
                                        : _Bz2);
        const QString target = root + "out-" + c.name + "/";
        messages.clear();
        extractAll(archive, target);
        EXPECT_EQ(filesBelow(target), sources);
        EXPECT_EQ(messages, QStringList{"OK"});
    }
}

TEST_F(TarArchives, ExtractSelectedFlatAndOverwriteQuestion)
{
    makeSources();
    const QString archive = root + "sel.tar";
    ASSERT_EQ(run(root + "src", "bsdtar", {"-cf", archive, "a.txt", "dir"}), 0);
    dir->OpenArchive(archive);
    dir->SelectByMask("*.txt", QString());
    ASSERT_EQ(dir->SelectedCount(), 2);
    const QString target = root + "flat/";
    TestSupport::writeFile(target + "a.txt", "old");
    dir->ExtractOptions.ExtractTo = target;
    dir->ExtractOptions.UseFolderNames = false;
    QStringList asked;
    dir->OnCOverwrite = [&](void *, const QString &file, bool &overwrite, bool &all) {
        asked.append(file);
        overwrite = false;
        all = false;
    };
    dir->Extract();
    EXPECT_EQ(asked, QStringList{"a.txt"});
    EXPECT_EQ(TestSupport::readFile(target + "a.txt"), QByteArray("old"));
    EXPECT_EQ(TestSupport::readFile(target + "c.txt"), QByteArray("gamma ").repeated(1000));
    EXPECT_FALSE(QFileInfo::exists(target + "b.bin"));
    EXPECT_TRUE(progress.contains("c.txt"));

    // Answered yes: the old file is replaced.
    dir->OnCOverwrite = [&](void *, const QString &, bool &overwrite, bool &) { overwrite = true; };
    dir->Extract();
    EXPECT_EQ(TestSupport::readFile(target + "a.txt"), QByteArray("alpha\n"));

    // With folders: a file that exists below a sub-folder is asked about, and only that one.
    const QString nested = root + "nested/";
    TestSupport::writeFile(nested + "dir/sub/c.txt", "old");
    dir->ExtractOptions.ExtractTo = nested;
    dir->ExtractOptions.UseFolderNames = true;
    asked.clear();
    dir->OnCOverwrite = [&](void *, const QString &file, bool &overwrite, bool &all) {
        asked.append(file);
        overwrite = false;
        all = false;
    };
    dir->Extract();
    EXPECT_EQ(asked, QStringList{"dir/sub/c.txt"});
    EXPECT_EQ(TestSupport::readFile(nested + "dir/sub/c.txt"), QByteArray("old"));
    EXPECT_EQ(TestSupport::readFile(nested + "a.txt"), QByteArray("alpha\n"));
}

TEST_F(TarArchives, HostileNamesStayInsideTheTarget)
{
    // bsdtar keeps "..", absolute names and outward links when told to (-P).
    TestSupport::writeFile(root + "w/inner.txt", "inside");
    TestSupport::writeFile(root + "w/up.txt", "escape");
    ASSERT_TRUE(QFile::link("/etc/passwd", root + "w/out-link"));
    const QString archive = root + "hostile.tar";
    ASSERT_EQ(run(root + "w", "bsdtar",
                  {"-cPf", archive, "-s", ",^up.txt$,../up.txt,", "-s",
                   ",^inner.txt$,/tmp/kestra-abs-test.txt,", "inner.txt", "up.txt", "out-link"}),
              0);
    TestSupport::writeFile(root + "w/plain.txt", "fine");
    ASSERT_EQ(run(root + "w", "bsdtar", {"-rf", archive, "plain.txt"}), 0);
    QFile::remove("/tmp/kestra-abs-test.txt");
    const QString target = root + "t/out/";
    extractAll(archive, target);
    EXPECT_FALSE(QFileInfo::exists(root + "t/up.txt"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/kestra-abs-test.txt"));
    // A link is made as the link it is, as bsdtar makes it; nothing is written through it.
    EXPECT_TRUE(QFileInfo(target + "out-link").isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(target + "out-link"), QStringLiteral("/etc/passwd"));
    EXPECT_EQ(TestSupport::readFile(target + "plain.txt"), QByteArray("fine"));
    EXPECT_TRUE(messages.contains("Not valid filename")) << s(messages.join('|'));
    EXPECT_TRUE(messages.contains("2 of 4 entries were not extracted")) << s(messages.join('|'));
}

// gzip streams of several members, and bytes after the last member (padding, junk), read as
// bsdtar reads them.
TEST_F(TarArchives, GzipMembersAndTrailingBytes)
{
    const QMap<QString, QByteArray> sources = makeSources();
    ASSERT_EQ(run(root + "src", "bsdtar", {"-cf", root + "whole.tar", "a.txt", "dir", "empty.dat"}),
              0);
    const QByteArray tar = TestSupport::readFile(root + "whole.tar");
    // The tar cut in three at points inside entries, each part packed as its own member.
    QByteArray members;
    const qsizetype cuts[] = {0, 700, tar.size() / 2, tar.size()};
    for (int i = 0; i < 3; ++i) {
        const QString part = root + "part" + QString::number(i);
        TestSupport::writeFile(part, tar.mid(cuts[i], cuts[i + 1] - cuts[i]));
        ASSERT_EQ(run(root, "gzip", {"-1", part}), 0);
        members += TestSupport::readFile(part + ".gz");
    }
    ASSERT_EQ(run(root, "gzip", {"-9", "-k", root + "whole.tar"}), 0);
    const QByteArray single = TestSupport::readFile(root + "whole.tar.gz");
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"members.tgz", members},
        {"padded.tgz", single + QByteArray(4096, '\0')},
        {"junk.tgz", single + QByteArray("this is no gzip member")},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        expectWholeAsBsdtar(name, bytes, sources);
    }
}

// xz streams are decoded by tar32 itself with the threaded decoder: one block, many blocks
// (what xz -T writes, decoded on several cores), two streams in a row and stream padding all
// list like bsdtar and extract byte for byte; a changed byte is reported, never taken for a
// good end.
TEST_F(TarArchives, XzStreamsListAndExtractWhole)
{
    if (!haveTool("xz"))
        SKIP_MISSING_PEER() << "xz is not installed";
    const QMap<QString, QByteArray> sources = makeSources();
    ASSERT_EQ(run(root + "src", "bsdtar", {"-cf", root + "whole.tar", "a.txt", "dir", "empty.dat"}),
              0);
    const QByteArray tar = TestSupport::readFile(root + "whole.tar");
    // Compresses bytes with xz and the given options; answers the stream.
    const auto xz = [&](const QByteArray &bytes, const QStringList &options) {
        const QString part = root + "part";
        TestSupport::writeFile(part, bytes);
        QFile::remove(part + ".xz");
        EXPECT_EQ(run(root, "xz", options + QStringList{part}), 0);
        return TestSupport::readFile(part + ".xz");
    };
    const QByteArray single = xz(tar, {"-6"});
    const QByteArray blocks = xz(tar, {"-T2", "--block-size=8192"});
    const QByteArray joined = xz(tar.left(5000), {"-1"}) + xz(tar.mid(5000), {"-1"});
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"single.txz", single},
        {"blocks.tar.xz", blocks},
        {"joined.txz", joined},
        {"padded.txz", single + QByteArray(8, '\0')},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        expectWholeAsBsdtar(name, bytes, sources);
    }

    // One changed byte in the middle of the multi-block stream.
    QByteArray damaged = blocks;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x10);
    const QString archive = root + "damaged.txz";
    TestSupport::writeFile(archive, damaged);
    messages.clear();
    dir->OpenArchive(archive);
    dir->ExtractOptions.ExtractTo = root + "damaged-out/";
    dir->ExtractOptions.ExtractAll = true;
    dir->Extract();
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_FALSE(messages.contains("OK")) << s(messages.join('|'));
}

TEST_F(TarArchives, CorruptInputListsNothingAndDoesNotCrash)
{
    makeSources();
    const QString archive = root + "bad.tgz";
    ASSERT_EQ(run(root + "src", "bsdtar", {"-czf", archive, "a.txt", "dir"}), 0);
    QByteArray bytes = TestSupport::readFile(archive);
    const QList<QByteArray> damaged = {bytes.left(bytes.size() / 2), QByteArray(1000, '\0'),
                                       QByteArray("not an archive at all")};
    for (const QByteArray &data : damaged) {
        TestSupport::writeFile(archive, data);
        dir->OpenArchive(archive);
        dir->ExtractOptions.ExtractTo = root + "bad-out/";
        dir->ExtractOptions.ExtractAll = true;
        dir->Extract();
        // What was listed is extracted as far as it goes, and the damage is reported: by the
        // listing when nothing could be listed, by the extraction otherwise.
        int files = 0;
        for (const ContentType &entry : dir->Items)
            files += entry.FileName.isEmpty() ? 0 : 1;
        EXPECT_LE(files, 2);
        if (data.count('\0') == data.size()) {
            // Zero blocks are an empty tar to bsdtar too.
            EXPECT_EQ(files, 0);
        } else {
            EXPECT_FALSE(messages.isEmpty()) << s(messages.join('|'));
            EXPECT_FALSE(messages.contains("OK")) << s(messages.join('|'));
        }
        messages.clear();
    }
}

TEST_F(TarArchives, FixturesListLikeBsdtar)
{
    const QString fixtures = TestSupport::fixturesFolder();
    if (fixtures.isEmpty())
        GTEST_SKIP() << "no shared fixtures (KESTRA_FIXTURES)";
    const QStringList names = {"rpm/test_read_format_cpio_svr4_gzip_rpm.rpm",
                               "rpm/test_read_format_cpio_svr4_bzip2_rpm.rpm",
                               "ar/testpkg_0.0.1_all.deb",
                               "cpio/archives_FreeBSD_newc.cpio",
                               "cpio/archives_SunOS_odc.cpio",
                               "tar/bla.tar.Z",
                               "tar/test_compat_gzip_1.tgz",
                               "tar/test_compat_bzip2_1.tbz",
                               "tar/longpath_vmgump_gnu.tar",
                               "tar/pax_gnu_sparse.tar"};
    for (const QString &name : names) {
        SCOPED_TRACE(s(name));
        const QString path = fixtures + name;
        if (!QFileInfo::exists(path))
            continue;
        // Through the layer, since .deb, .cpio and .tbz have no directory row.
        CommonArchiver::TArchiveFile file;
        file.setFileName(path);
        ASSERT_NE(file.ArchiverType(), AtNone);
        ASSERT_EQ(file.FindOpen(nullptr, 0), 0);
        QMap<QString, quint64> listed;
        ArchiveEntryInfo info{};
        for (int r = file.FindFirst("*.*", info); r == 0; r = file.FindNext(info)) {
            if (!(info.Attributes & 0x10))
                listed.insert(QString::fromUtf8(info.FileName), info.OriginalSize);
            info = ArchiveEntryInfo{};
        }
        file.Archiver()->FindClose(file.FindHandle);
        EXPECT_EQ(listed, bsdtarListing(path));
    }
    // Extraction through the layer gives what bsdtar gives.
    for (const char *name : {"rpm/test_read_format_cpio_svr4_gzip_rpm.rpm",
                             "rpm/test_read_format_cpio_svr4_bzip2_rpm.rpm",
                             "ar/testpkg_0.0.1_all.deb", "cpio/archives_FreeBSD_newc.cpio",
                             "tar/test_compat_bzip2_1.tbz", "tar/longpath_vmgump_gnu.tar"}) {
        SCOPED_TRACE(name);
        const QString path = fixtures + name;
        if (!QFileInfo::exists(path))
            continue;
        const QString target = root + "out/" + QFileInfo(path).fileName() + "/";
        CommonArchiver::TArchiveFile file;
        file.setFileName(path);
        file.Options.X = 1;
        EXPECT_EQ(file.UnpackFiles(nullptr, nullptr, {}, target), 0);
        const QString peer = root + "peer/" + QFileInfo(path).fileName() + "/";
        QDir().mkpath(peer);
        ASSERT_EQ(run(peer, "bsdtar", {"-xf", path}), 0);
        const QMap<QString, QByteArray> expected = filesBelow(peer);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(filesBelow(target), expected);
    }
}

} // namespace

namespace {

TEST_F(TarArchives, AddWritesWhatBsdtarReads)
{
    const QMap<QString, QByteArray> sources = makeSources();
    for (const char *name : {"new.tar", "new.tgz", "new.tar.bz2", "new.tb2"}) {
        SCOPED_TRACE(name);
        const QString archive = root + name;
        dir->SetArchiveNameOnly(archive);
        dir->AddOptions.Files = {root + "src/a.txt", root + "src/dir/*.*"};
        dir->AddOptions.Recurse = true;
        dir->AddOptions.StoreFolderNames = true;
        messages.clear();
        dir->Add();
        EXPECT_EQ(messages, QStringList{"OK"});
        const QMap<QString, quint64> expected = {
            {"a.txt", 6}, {"dir/b.bin", 70004}, {"dir/sub/c.txt", 6000}};
        EXPECT_EQ(bsdtarListing(archive), expected);
        EXPECT_EQ(listThroughDirectory(archive), expected);

        // A second add keeps the entries already there and replaces the same name.
        TestSupport::writeFile(root + "src/a.txt", "changed");
        dir->AddOptions.Files = {root + "src/a.txt", root + "src/empty.dat"};
        dir->Add();
        QMap<QString, quint64> after = expected;
        after["a.txt"] = 7;
        after["empty.dat"] = 0;
        EXPECT_EQ(bsdtarListing(archive), after);
        TestSupport::writeFile(root + "src/a.txt", sources["a.txt"]);
    }
    // Deleting rewrites the archive without the entries, in the same compression.
    for (const char *name : {"new.tar", "new.tgz", "new.tbz", "new.txz", "new.tzst"}) {
        SCOPED_TRACE(name);
        const QString archive = root + name;
        if (!QFileInfo::exists(archive)) {
            const QString option = QString::fromLatin1(name).endsWith("txz")    ? "--xz"
                                   : QString::fromLatin1(name).endsWith("tzst") ? "--zstd"
                                   : QString::fromLatin1(name).endsWith("tbz")  ? "-j"
                                                                                : "-z";
            ASSERT_EQ(run(root + "src", "bsdtar", {"-c", option, "-f", archive, "a.txt", "dir"}),
                      0);
        }
        // The compression's magic bytes (a plain tar has its first name there).
        const QByteArray magic = TestSupport::readFile(archive).left(3);
        dir->OpenArchive(archive);
        for (ContentType &entry : dir->Items)
            entry.Selected = entry.FileName == "a.txt" || entry.FileName == "c.txt";
        messages.clear();
        dir->Delete();
        QMap<QString, quint64> left = bsdtarListing(archive);
        EXPECT_FALSE(left.contains("a.txt")) << s(messages.join('|'));
        EXPECT_FALSE(left.contains("dir/sub/c.txt"));
        EXPECT_EQ(left.value("dir/b.bin"), quint64(sources["dir/b.bin"].size()));
        if (!QString::fromLatin1(name).endsWith(".tar")) {
            EXPECT_EQ(TestSupport::readFile(archive).left(3), magic);
        }
    }
}

} // namespace
