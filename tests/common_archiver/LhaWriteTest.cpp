// Writing LHA archives through the TLha32 command lines and unlha32.so: what it writes is read
// back the same by our own reader, lhasa's lha, bsdtar and 7zz, for every method; updating,
// freshening and deleting rewrite the archive, and failures leave it as it was.

#include "adapters/common_archiver/ArchiveFile.h"
#include "tests/common_archiver/ModuleFixture.h"

#include <random>

using namespace CommonArchiverTest;
using CommonArchiver::TArchiveFile;

namespace {

class LhaWrite : public ModuleTest
{
protected:
    // Edge shapes below root + "src/", plus the Calgary corpus files when present.
    QMap<QString, QByteArray> makeShapes()
    {
        QMap<QString, QByteArray> files = makeSources();
        files["one.bin"] = "x";
        files["runs.bin"] = QByteArray(65536, 'r');
        QByteArray noise(150000, 0);
        std::mt19937 random(7);
        for (char &c : noise)
            c = char(random());
        files["noise.bin"] = noise;
        files[QString::fromUtf8("ünïcödé/café ☃.txt")] = "grüße\n";
        files["tree/a/b/c/deep.txt"] = QByteArray("deep ").repeated(3000);
        const QString fixtures = TestSupport::fixturesFolder();
        const QString corpus = fixtures.isEmpty() ? QString() : fixtures + "../corpus/calgary/";
        for (const QString &name : QDir(corpus).entryList({"*"}, QDir::Files)) {
            if (name != "SHA1SUM")
                files["calgary/" + name] = TestSupport::readFile(corpus + name);
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            TestSupport::writeFile(root + "src/" + it.key(), it.value());
        return files;
    }

    // filter: who resolves the names; with PfArchiver the module sees them as given.
    int pack(const QString &archive, const QStringList &names, qint8 method = -1,
             qint8 storeOnly = -1, TPackFilter filter = PfComponent)
    {
        TArchiveFile file;
        file.setFileName(archive);
        file.Options.PackFilter = filter;
        file.Options.X = 1;
        file.Options.O = method;
        file.Options.Z = storeOnly;
        const int r = file.PackFiles(nullptr, nullptr, names, root + "src/");
        lastCommand = file.LastCommandLine;
        return r;
    }

    QString lastCommand;

    int remove(const QString &archive, const QStringList &names)
    {
        TArchiveFile file;
        file.setFileName(archive);
        return file.RemoveItems(nullptr, nullptr, names, QString());
    }

    // Stored name -> method and packed size, through the module's own listing.
    QMap<QString, std::pair<QString, quint64>> methods(const QString &archive)
    {
        TArchiveFile file;
        file.setFileName(archive);
        QMap<QString, std::pair<QString, quint64>> listed;
        if (file.FindOpen(nullptr, 0) != 0)
            return listed;
        ArchiveEntryInfo info{};
        for (int r = file.FindFirst("*.*", info); r == 0; r = file.FindNext(info)) {
            listed.insert(QString::fromUtf8(info.FileName),
                          {QString::fromLatin1(info.Method), info.CompressedSize});
            info = ArchiveEntryInfo{};
        }
        file.Archiver()->FindClose(file.FindHandle);
        return listed;
    }

    // Extracts archive with every reader present; each must give expected.
    void expectReadersAgree(const QString &archive, const QMap<QString, QByteArray> &expected)
    {
        const QString ours = root + "ours/";
        TArchiveFile file;
        file.setFileName(archive);
        file.Options.X = 1;
        EXPECT_EQ(file.UnpackFiles(nullptr, nullptr, {}, ours), 0);
        EXPECT_EQ(filesBelow(ours), expected);
        QDir(ours).removeRecursively();
        const std::pair<const char *, QStringList> peers[] = {
            {"lha", {"xq", archive}}, {"bsdtar", {"-xf", archive}}, {"7zz", {"x", "-y", archive}}};
        for (const auto &[tool, arguments] : peers) {
            SCOPED_TRACE(tool);
            if (!haveTool(tool))
                continue; // the tests skip through SKIP_MISSING_PEER first
            const QString out = root + "peer/";
            QDir().mkpath(out);
            QByteArray said;
            EXPECT_EQ(run(out, tool, arguments, &said), 0) << said.constData();
            EXPECT_EQ(filesBelow(out), expected);
            QDir(out).removeRecursively();
        }
        // lhasa's own check of every CRC.
        if (haveTool("lha")) {
            EXPECT_EQ(run(root, "lha", {"tq", archive}), 0);
        }
    }
};

TEST_F(LhaWrite, EveryMethodReadsBackAlikeEverywhere)
{
    for (const char *tool : {"lha", "bsdtar", "7zz"})
        if (!haveTool(tool))
            SKIP_MISSING_PEER() << tool << " is needed to read the archives back";
    const QMap<QString, QByteArray> files = makeShapes();
    // Through the layer the list is resolved to files first, as the adapter does; left to the
    // module, the top-level names are walked there, folders stored as entries of their own.
    const QStringList resolved = files.keys();
    const QStringList topLevel =
        QDir(root + "src/").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    struct Case
    {
        qint8 o, z;
        TPackFilter filter;
        const char *method;
    };
    const Case cases[] = {{-1, -1, PfComponent, "-lh5-"}, {5, -1, PfComponent, "-lh5-"},
                          {6, -1, PfComponent, "-lh6-"},  {7, -1, PfComponent, "-lh7-"},
                          {-1, 1, PfComponent, "-lh0-"},  {7, -1, PfArchiver, "-lh7-"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const QString archive =
            root + "out-" + c.method + QString::number(c.o) + QString::number(c.filter) + ".lzh";
        ASSERT_EQ(pack(archive, c.filter == PfArchiver ? topLevel : resolved, c.o, c.z, c.filter),
                  0)
            << s(lastCommand);
        expectReadersAgree(archive, files);
        const auto listed = methods(archive);
        EXPECT_EQ(listed.value("dir/sub/c.txt").first, c.method);
        EXPECT_EQ(listed.value("noise.bin").first, "-lh0-"); // stored when it would not shrink
        EXPECT_EQ(listed.value("noise.bin").second, quint64(files.value("noise.bin").size()));
        EXPECT_EQ(listed.value("empty.dat").first, "-lh0-");
        if (c.z != 1) {
            EXPECT_LT(listed.value("runs.bin").second, 100u);
        }
        EXPECT_EQ(listed.contains("tree/a/b/"), c.filter == PfArchiver);
    }
}

TEST_F(LhaWrite, UpdateAndDeleteRewriteTheArchive)
{
    for (const char *tool : {"lha", "bsdtar", "7zz"})
        if (!haveTool(tool))
            SKIP_MISSING_PEER() << tool << " is needed to read the archives back";
    QMap<QString, QByteArray> files = makeSources();
    const QString archive = root + "work.lzh";
    ASSERT_EQ(pack(archive, {"a.txt", "dir/b.bin", "dir/sub/c.txt"}), 0);
    files.remove("empty.dat");

    // "u": an older copy does not replace the stored one, a newer one does, a new name is added.
    TestSupport::writeFile(root + "src/a.txt", "older\n");
    std::filesystem::last_write_time(s(root + "src/a.txt"),
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::hours(24 * (-10)));
    ASSERT_EQ(pack(archive, {"a.txt", "empty.dat"}), 0);
    files["empty.dat"] = QByteArray();
    expectReadersAgree(archive, files);
    TestSupport::writeFile(root + "src/a.txt", "newer\n");
    std::filesystem::last_write_time(s(root + "src/a.txt"),
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::hours(24 * (10)));
    ASSERT_EQ(pack(archive, {"a.txt"}), 0);
    files["a.txt"] = "newer\n";
    expectReadersAgree(archive, files);

    // Deleting a folder removes what lies below it; the rest is copied unchanged.
    ASSERT_EQ(remove(archive, {"dir/sub"}), 0);
    files.remove("dir/sub/c.txt");
    expectReadersAgree(archive, files);
    EXPECT_FALSE(methods(archive).contains("dir/sub/"));
    ASSERT_EQ(remove(archive, {"*.txt"}), 0);
    files.remove("a.txt");
    expectReadersAgree(archive, files);
    // No temporary file is left beside the archive.
    EXPECT_EQ(QDir(root).entryList({"work.lzh*"}, QDir::Files), QStringList{"work.lzh"});
}

TEST_F(LhaWrite, FailuresLeaveTheArchiveAsItWas)
{
    makeSources();
    const QString archive = root + "keep.lzh";
    ASSERT_EQ(pack(archive, {"a.txt"}), 0);
    const QByteArray before = TestSupport::readFile(archive);
    struct Case
    {
        const char *label;
        QString archive;
        QStringList names;
        int result;
    };
    TestSupport::writeFile(root + "not-lha.lzh", "this is plain text, not an archive\n");
    const Case cases[] = {
        {"missing source", archive, {"a.txt", "no-such-file"}, 0x800F},
        {"not an LHA file", root + "not-lha.lzh", {"a.txt"}, 0x8019},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray was = TestSupport::readFile(c.archive);
        EXPECT_EQ(pack(c.archive, c.names, -1, -1, PfArchiver), c.result);
        EXPECT_EQ(TestSupport::readFile(c.archive), was);
    }
    EXPECT_EQ(TestSupport::readFile(archive), before);
    // Deleting from an archive that does not exist fails; deleting a name it lacks changes
    // nothing.
    EXPECT_NE(remove(root + "absent.lzh", {"a.txt"}), 0);
    EXPECT_FALSE(QFileInfo::exists(root + "absent.lzh"));
    EXPECT_EQ(remove(archive, {"nothing-like-it"}), 0);
    EXPECT_EQ(TestSupport::readFile(archive), before);
    // An archive damaged after its first entry: the reader stops there, and rewriting it would
    // drop the rest, so it is refused.
    const QString damaged = root + "damaged.lzh";
    ASSERT_EQ(pack(damaged, {"a.txt", "dir/b.bin", "dir/sub/c.txt"}), 0);
    QByteArray bytes = TestSupport::readFile(damaged);
    const qsizetype second = bytes.indexOf("-lh", bytes.indexOf("-lh") + 5);
    ASSERT_GT(second, 0);
    bytes[second + 3] = 'Q';
    TestSupport::writeFile(damaged, bytes);
    EXPECT_EQ(remove(damaged, {"a.txt"}), 0x8017);
    EXPECT_EQ(pack(damaged, {"empty.dat"}), 0x8017);
    EXPECT_EQ(TestSupport::readFile(damaged), bytes);
    EXPECT_EQ(QDir(root).entryList({"*.lzh.*"}, QDir::Files), QStringList{});
}

// Adding through the archive directory makes an LHA archive the directory then lists.
TEST_F(ModuleTest, LhaAddThroughTheDirectory)
{
    const QMap<QString, QByteArray> files = makeSources();
    dir->SetArchiveNameOnly(root + "new.lzh");
    dir->AddOptions.Files = {root + "src/a.txt", root + "src/dir/b.bin", root + "src/dir/sub/c.txt",
                             root + "src/empty.dat"};
    dir->AddOptions.StoreFolderNames = true;
    dir->Add();
    EXPECT_EQ(messages, QStringList{"OK"});
    QMap<QString, quint64> expected;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        expected.insert(it.key(), quint64(it.value().size()));
    EXPECT_EQ(listThroughDirectory(root + "new.lzh"), expected);
    extractAll(root + "new.lzh", root + "out/");
    EXPECT_EQ(filesBelow(root + "out/"), files);
}

} // namespace
