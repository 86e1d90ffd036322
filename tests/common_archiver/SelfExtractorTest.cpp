// Self-extractors of the common-archiver kinds: a TAR-family archive becomes kmtarsef.exe plus
// the archive ("name.EXE"), a 7z archive the console 7z self-extractor module plus the archive
// ("name.exe"); both programs run here and give back the files byte for byte. bzip2 tars and
// missing stubs are refused without leaving a file behind. Programs are typed by content.

#include "adapters/common_archiver/ArchiveFile.h"
#include "engine/KestraError.h"
#include "tests/common_archiver/ModuleFixture.h"

using namespace CommonArchiverTest;

namespace {

class SelfExtractors : public ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        if (!haveTool("bsdtar") || !haveTool("7zz"))
            SKIP_MISSING_PEER() << "bsdtar and 7zz are needed to make the archives";
    }

    // The archive made from root + "src" with the files a.txt, dir and empty.dat.
    void makeArchive(const QString &archive, const QString &tool, const QStringList &switches)
    {
        const QStringList arguments = tool == "7zz"
                                          ? QStringList{"a"} + switches + QStringList{archive}
                                          : switches + QStringList{archive};
        ASSERT_EQ(run(root + "src", tool, arguments + QStringList{"a.txt", "dir", "empty.dat"}), 0);
    }
};

TEST_F(SelfExtractors, ProgramsGiveBackWhatTheArchiveHolds)
{
    const QMap<QString, QByteArray> sources = makeSources();
    struct Case
    {
        const char *archive;
        const char *tool;
        QStringList switches;
        const char *program;  // what the operation writes
        const char *stub;     // the stub it starts with, in the program folder
        QStringList runFlags; // how the program is told to extract into a folder without asking
    };
    const std::vector<Case> cases = {
        {"plain.tar", "bsdtar", {"-cf"}, "plain.EXE", "kmtarsef.exe", {"-y", "-d"}},
        {"gzip.tgz", "bsdtar", {"-czf"}, "gzip.EXE", "kmtarsef.exe", {"-y", "-d"}},
        {"gzip.taz", "bsdtar", {"-czf"}, "gzip.EXE", "kmtarsef.exe", {"-y", "-d"}},
        {"compress.tar.Z", "bsdtar", {"-cZf"}, "compress.tar.EXE", "kmtarsef.exe", {"-y", "-d"}},
        {"lzma2.7z", "7zz", {"-m0=LZMA2"}, "lzma2.exe", "Stub/7zC.sfx", {"-y", "-o"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        const QString stub = QStringLiteral(KESTRA_MODULE_FOLDER) + c.stub;
        if (!QFileInfo::exists(stub)) {
            ADD_FAILURE() << "the build did not place " << c.stub;
            continue;
        }
        const QString archive = root + c.archive;
        makeArchive(archive, c.tool, c.switches);
        dir->OpenArchive(archive);
        messages.clear();
        dir->RunOperation(_OpSfx);
        EXPECT_EQ(messages, QStringList{"OK"});

        const QString program = root + c.program;
        ASSERT_TRUE(QFileInfo(program).isExecutable());
        EXPECT_EQ(TestSupport::readFile(program),
                  TestSupport::readFile(stub) + TestSupport::readFile(archive));

        const QString target = root + "out-" + c.archive;
        QStringList arguments = c.runFlags;
        if (arguments.last() == "-o")
            arguments.last() += target;
        else
            arguments.append(target);
        QByteArray output;
        EXPECT_EQ(run(root, program, arguments, &output), 0) << output.constData();
        EXPECT_EQ(filesBelow(target), sources);
    }
}

TEST_F(SelfExtractors, RefusalsLeaveNoProgram)
{
    makeSources();
    // bzip2 tars have no self-extractor.
    makeArchive(root + "b.tar.bz2", "bsdtar", {"-cjf"});
    dir->OpenArchive(root + "b.tar.bz2");
    try {
        dir->RunOperation(_OpSfx);
        ADD_FAILURE() << "a bzip2 tar became a self-extractor";
    } catch (const EArchiver &error) {
        EXPECT_EQ(error.message(), "BZ2 Exception");
    }
    EXPECT_FALSE(QFileInfo::exists(root + "b.tar.EXE"));

    // A program folder with the modules but without the stubs.
    const QString bare = root + "bare/";
    QDir().mkpath(bare);
    for (const char *module : {"tar32.so", "7-zip32.so"})
        ASSERT_TRUE(QFile::link(QStringLiteral(KESTRA_MODULE_FOLDER) + module, bare + module));
    Folders::setProgramFolderOverride(bare);
    struct Case
    {
        const char *archive;
        const char *tool;
        QStringList switches;
        const char *program;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"t.tar", "bsdtar", {"-cf"}, "t.EXE", "tar/tgz kmtarsef.exe Exception"},
        {"s.7z", "7zz", {}, "s.exe", "The 7z self-extractor module is missing: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        makeArchive(root + c.archive, c.tool, c.switches);
        const QByteArray before = TestSupport::readFile(root + c.archive);
        dir->OpenArchive(root + c.archive);
        try {
            dir->RunOperation(_OpSfx);
            ADD_FAILURE() << "a self-extractor was made without its stub";
        } catch (const EArchiver &error) {
            EXPECT_TRUE(error.message().startsWith(c.message)) << s(error.message());
        }
        EXPECT_FALSE(QFileInfo::exists(root + c.program));
        EXPECT_EQ(TestSupport::readFile(root + c.archive), before);
    }
}

TEST_F(SelfExtractors, TarProgramKeepsHostileNamesInside)
{
    TestSupport::writeFile(root + "w/up.txt", "escape");
    TestSupport::writeFile(root + "w/plain.txt", "fine");
    ASSERT_TRUE(QFile::link("/etc/passwd", root + "w/out-link"));
    const QString archive = root + "hostile.tar";
    ASSERT_EQ(
        run(root + "w", "bsdtar",
            {"-cPf", archive, "-s", ",^up.txt$,../up.txt,", "up.txt", "out-link", "plain.txt"}),
        0);
    dir->OpenArchive(archive);
    dir->RunOperation(_OpSfx);
    const QString target = root + "t/out";
    QByteArray output;
    // Refused entries make the program end with a failure; the others are extracted.
    EXPECT_EQ(run(root, root + "hostile.EXE", {"-y", "-d", target}, &output), 1);
    EXPECT_FALSE(QFileInfo::exists(root + "t/up.txt"));
    EXPECT_FALSE(QFileInfo(target + "/out-link").isSymLink());
    EXPECT_EQ(TestSupport::readFile(target + "/plain.txt"), QByteArray("fine"));
    EXPECT_TRUE(output.contains("out-link")) << output.constData();

    // Run on its own, the stub says that nothing is attached.
    EXPECT_EQ(run(root, QStringLiteral(KESTRA_MODULE_FOLDER) + "kmtarsef.exe", {"-l"}, &output), 1);
    EXPECT_TRUE(output.contains("No archive is attached")) << output.constData();
}

} // namespace

namespace {

// Programs (".exe") are typed by what the modules find in them; the last check that accepts a
// file wins (tar, then 7z, ..., LHA last).
TEST_F(SelfExtractors, ProgramsAreTypedByContent)
{
    makeSources();
    struct Case
    {
        const char *name;
        TArchiverType type;
    };
    std::vector<Case> cases;
    const auto made = [&](const char *archive, const char *tool, const QStringList &switches,
                          const char *program, TArchiverType type) {
        makeArchive(root + archive, tool, switches);
        QFile::copy(root + archive, root + program);
        cases.push_back({program, type});
    };
    made("p.tar", "bsdtar", {"-cf"}, "tar.exe", AtTar);
    made("g.tgz", "bsdtar", {"-czf"}, "tgz.exe", AtTgz);
    made("b.tar.bz2", "bsdtar", {"-cjf"}, "tbz.exe", AtBZ2);
    made("s.7z", "7zz", {}, "plain7z.exe", At7z);
    // A 7z self-extractor made by the operation.
    dir->OpenArchive(root + "s.7z");
    dir->RunOperation(_OpSfx);
    cases.push_back({"s.exe", At7z});
    TestSupport::writeFile(root + "text.exe", "just some text, no archive\n");
    cases.push_back({"text.exe", AtNone});

    const QString fixtures = TestSupport::fixturesFolder();
    const QString lhaSfx = fixtures + "lha/lha213_sfx.exe";
    if (!fixtures.isEmpty() && QFileInfo::exists(lhaSfx)) {
        QFile::copy(lhaSfx, root + "lha.exe");
        cases.push_back({"lha.exe", AtLha});
        // The same program with a 7z joined to it: the 7z check accepts it too, LHA comes later.
        TestSupport::writeFile(root + "both.exe", TestSupport::readFile(lhaSfx) +
                                                      TestSupport::readFile(root + "s.7z"));
        cases.push_back({"both.exe", AtLha});
    }
    for (const Case &c : cases)
        EXPECT_EQ(CommonArchiver::TArchiveFile::DetectArchiverType(root + c.name, true), c.type)
            << c.name;
}

} // namespace
