// The command lines of the members whose modules no library here serves (and of the ZIP, CAB and
// RAR members), built from the option set and handed to a stand-in module that records them:
// one table of cases over the family, then listing and extraction through the stand-in.

#include "adapters/common_archiver/Arj32.h"
#include "adapters/common_archiver/BGA32.h"
#include "adapters/common_archiver/Bel32.h"
#include "adapters/common_archiver/Cab32.h"
#include "adapters/common_archiver/GCA32.h"
#include "adapters/common_archiver/Imp32.h"
#include "adapters/common_archiver/Rar32.h"
#include "adapters/common_archiver/YZ1.h"
#include "adapters/common_archiver/Zip32.h"
#include "engine/KestraError.h"
#include "tests/common_archiver/ModuleFixture.h"

#include <functional>

using namespace CommonArchiverTest;

namespace {

const QStringList StandInNames = {"bga32.so",   "ungca32.so", "unbel32.so", "yz1.so",
                                  "unimp32.so", "cab32.so",   "unrar32.so", "unzip32.so",
                                  "zip32j.so",  "lmzip32.so"};

class MemberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no case runs against a
        // half-built folder.
        ASSERT_TRUE(m_temp.isValid());
        folder = m_temp.path() + "/";
        // QFile::copy does not overwrite, which is why the folder must start empty and why a test
        // that deletes a copy can copy it back later.
        for (const QString &name : StandInNames)
            ASSERT_TRUE(QFile::copy(QStringLiteral(FAMILY_TEST_MODULE), folder + name));
        // Set only after all copies exist, so the first member that loads a module already finds
        // every name here.
        Folders::setProgramFolderOverride(folder);
    }
    void TearDown() override
    {
        // Unloads whatever the members left loaded; a test that calls FreeDLL itself only does so
        // to make a member look for its modules again.
        FreeAllDLLs();
        Folders::setProgramFolderOverride(QString());
    }

    // The last command line the stand-in called file received.
    QString received(const QString &file)
    {
        // A separate loader on the same path; a load failure answers "not loaded", which can never
        // equal an expected command line, so the comparison fails visibly.
        ModuleLoader loader;
        if (!loader.load(folder + file))
            return "not loaded";
        auto last = loader.bind<int (*)(char *, uint32_t)>("FamilyTestLastCommand");
        char buffer[4096] = {};
        last(buffer, sizeof buffer);
        return QString::fromUtf8(buffer);
    }

    QString container(const QString &name, const QList<QPair<QString, QString>> &entries)
    {
        QByteArray text = "KESTRA-TEST-ARCHIVE\n";
        for (const auto &[entry, content] : entries)
            text += (entry + '\t' + content + '\n').toUtf8();
        TestSupport::writeFile(folder + name, text);
        return folder + name;
    }

    QString folder;

private:
    QTemporaryDir m_temp;
};

enum class Op { Unpack, Pack, Remove, Update, Sfx };

struct Case
{
    const char *what;
    std::function<std::unique_ptr<TArchiver>()> member;
    const char *module; // the stand-in that receives the line
    Op op;
    std::function<void(TArchiverOptions &)> options;
    QStringList files;
    const char *expected;
};

// Wraps a member type as a factory that builds a fresh instance on every call.
template <class Member> std::function<std::unique_ptr<TArchiver>()> make()
{
    return [] { return std::make_unique<Member>(); };
}

// Maps an Op to the matching TArchiver slot; the trailing -1 is reached only for a value outside
// the enum.
int runOp(TArchiver &member, Op op, const ArchiverCall &call)
{
    switch (op) {
    case Op::Unpack:
        return member.UnpackFiles(call);
    case Op::Pack:
        return member.PackFiles(call);
    case Op::Remove:
        return member.RemoveItems(call);
    case Op::Update:
        return member.UpdateArchive(call);
    case Op::Sfx:
        return member.MakeSfx(call);
    }
    return -1;
}

TEST_F(MemberTest, CommandLinesOfTheFamily)
{
    // Leaves every option at its default, so those rows show each member's default switches.
    const auto none = [](TArchiverOptions &) {};
    const std::vector<Case> cases = {
        // RAR: "-x" unless X is 0; "-u" when C <= 0, "-y" when M > 0, "-s" when P > 0.
        {"rar defaults",
         make<TRar32>(),
         "unrar32.so",
         Op::Unpack,
         none,
         {"n.txt"},
         R"(-x -u  "/a/b.rar" "/out/" "n.txt" )"},
        {"rar every switch",
         make<TRar32>(),
         "unrar32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.X = 0, o.C = 1, o.M = 1, o.P = 1; },
         {"n.txt"},
         R"(-e -y -s  "/a/b.rar" "/out/" "n.txt" )"},
        // CAB: "-x" / "-a" / "-f" without files.
        {"cab unpack",
         make<TCab32>(),
         "cab32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.C = 1, o.N = 1, o.R = 1, o.X = 0, o.Ji = 1; },
         {"n.txt"},
         R"(-x -o -i -r -j -q  "/a/b.rar" "/out/" "n.txt" )"},
        {"cab pack",
         make<TCab32>(),
         "cab32.so",
         Op::Pack,
         none,
         {"f1", "f2"},
         R"(-a  "/a/b.rar" "/out/" "f1" "f2" )"},
        {"cab self-extractor",
         make<TCab32>(),
         "cab32.so",
         Op::Sfx,
         none,
         {"ignored"},
         R"(-f  "/a/b.rar" "/out/")"},
        // BGA: "-n" when C <= 0 else "-o", "-j" when X <= 0, "-l" + Jm.
        {"bga unpack defaults",
         make<TBGA32>(),
         "bga32.so",
         Op::Unpack,
         none,
         {"n"},
         R"(x -n -j  "/a/b.rar" "/out/" "n" )"},
        {"bga pack every switch",
         make<TBGA32>(),
         "bga32.so",
         Op::Pack,
         [](TArchiverOptions &o) { o.A = 1, o.C = 1, o.N = 1, o.R = 1, o.X = 1, o.Jm = 5; },
         {"n"},
         R"(a -a -o -i -r -l5  "/a/b.rar" "/out/" "n" )"},
        {"bga remove has no folder",
         make<TBGA32>(),
         "bga32.so",
         Op::Remove,
         none,
         {"n"},
         R"(d -n -j  "/a/b.rar" "n" )"},
        {"bga self-extractor",
         make<TBGA32>(),
         "bga32.so",
         Op::Sfx,
         none,
         {"n"},
         R"(s -n -j  "/a/b.rar" "/out/")"},
        // GCA: "ex" with names, "e" without.
        {"gca with names",
         make<TGCA32>(),
         "ungca32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.N = 1, o.X = 1, o.Y = 0; },
         {"n"},
         R"(ex -sx1 -xx1 -yx0  "/a/b.rar" "/out/" "n" )"},
        {"gca without names",
         make<TGCA32>(),
         "ungca32.so",
         Op::Unpack,
         none,
         {},
         R"(e  "/a/b.rar" "/out/" )"},
        // BEL: only the user options, the archive and the folder.
        {"bel",
         make<TBel32>(),
         "unbel32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.X = 1, o.N = 1; },
         {"n"},
         R"(x  "/a/b.rar" "/out/")"},
        // YZ1: y from M (0 or 2 -> 2 with c 2, 1 -> 1, 9 -> 0), "-i", "-z" + P, "-x" + X.
        {"yz1 method 0",
         make<TYZ1>(),
         "yz1.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.M = 0, o.C = 1; },
         {"n"},
         R"(x -+ -c2 -y2  "/a/b.rar" "/out/" "n" )"},
        {"yz1 method 1",
         make<TYZ1>(),
         "yz1.so",
         Op::Pack,
         [](TArchiverOptions &o) { o.M = 1, o.C = 1, o.N = 1, o.P = 3, o.X = 1; },
         {"n"},
         R"(c -+ -c1 -y1 -i -z3 -x1  "/a/b.rar" "/out/" "n" )"},
        {"yz1 method 9",
         make<TYZ1>(),
         "yz1.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.M = 9; },
         {"n"},
         R"(x -+ -y0  "/a/b.rar" "/out/" "n" )"},
        {"yz1 other method",
         make<TYZ1>(),
         "yz1.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.M = 5, o.C = 4; },
         {"n"},
         R"(x -+ -c4  "/a/b.rar" "/out/" "n" )"},
        // IMP: "-a" when P > 0.
        {"imp",
         make<TImp32>(),
         "unimp32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.P = 1; },
         {"n"},
         R"(x -a  "/a/b.rar" "/out/" "n" )"},
        // ZIP: the name filter turns "\" into "/" and "[" into "[[]".
        {"zip unpack",
         make<TZip32>(),
         "unzip32.so",
         Op::Unpack,
         [](TArchiverOptions &o) { o.C = 1, o.N = 1, o.X = 0; },
         {"a\\[x].txt"},
         R"(-x -o --i -j  "/a/b.rar" "/out/" "a/[[]x].txt" )"},
        {"zip pack defaults",
         make<TZip32>(),
         "zip32j.so",
         Op::Pack,
         none,
         {"f"},
         R"( -D  "/a/b.rar" "/out/" "f" )"},
        {"zip pack every switch",
         make<TZip32>(),
         "zip32j.so",
         Op::Pack,
         [](TArchiverOptions &o) {
             // Comma expressions: each assignment runs in order within one statement.
             o.A = 2, o.L = 1, o.N = 1, o.R = 1, o.U = 1, o.X = 0, o.Jc = 1, o.Ji = 1, o.Jm = 9,
             o.Gd = 1;
         },
         {"f"},
         R"( -S -v -q -r -o -u -j -FF -k -9 -J  "/a/b.rar" "/out/" "f" )"},
        {"zip remove",
         make<TZip32>(),
         "zip32j.so",
         Op::Remove,
         none,
         {"f"},
         R"(-d -D  "/a/b.rar" "f" )"},
        {"zip update",
         make<TZip32>(),
         "zip32j.so",
         Op::Update,
         [](TArchiverOptions &o) { o.A = 1; },
         {"f"},
         R"(-f -S -D  "/a/b.rar" "/out/" "f" )"},
        // ARJ: the LHA builder with "x".
        {"arj",
         make<TArj32>(),
         "",
         Op::Unpack,
         [](TArchiverOptions &o) { o.X = 1; },
         {"*.txt"},
         R"(x -+ -a1 -x1  "/a/b.rar" "/out/" "*.txt" )"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new member per case, so no loaded module or earlier line carries over.
        std::unique_ptr<TArchiver> member = c.member();
        TArchiverOptions options;
        c.options(options);
        ArchiverCall call;
        call.ArchiveName = "/a/b.rar";
        // Passed without a trailing slash, so any "/out/" in an expected line comes from the
        // member.
        call.Folder = "/out";
        call.Files = c.files;
        call.Options = &options;
        // The ARJ row still expects its full line, so the member must build CommandLine before it
        // fails to load its module.
        try {
            runOp(*member, c.op, call);
        } catch (const EArchiver &e) {
            // Only the ARJ member, whose module is not among the stand-ins, may fail to load.
            EXPECT_STREQ(c.module, "") << s(e.message());
        }
        // Checked even when the operation threw, since CommandLine is set before the module is
        // called.
        EXPECT_EQ(s(member->CommandLine), c.expected);
        if (*c.module) {
            EXPECT_EQ(s(received(c.module)), c.expected);
        }
    }
}

// Each row calls a slot the member rejects and expects an EArchiver whose message names that slot.
// The call carries no files or folder, and the folder holds no self-extractor stubs, so ZIP and
// YZ1 fail on their missing stub files.
TEST_F(MemberTest, SlotsAMemberDoesNotHaveFailWithTheirNames)
{
    TArchiverOptions options;
    ArchiverCall call;
    call.ArchiveName = folder + "a.x";
    call.Options = &options;
    const std::vector<
        std::tuple<const char *, std::function<std::unique_ptr<TArchiver>()>, Op, const char *>>
        cases = {{"gca pack", make<TGCA32>(), Op::Pack, "PackFiles Exception"},
                 {"bel pack", make<TBel32>(), Op::Pack, "PackFiles Exception"},
                 {"imp remove", make<TImp32>(), Op::Remove, "RemoveItems Exception"},
                 {"rar pack", make<TRar32>(), Op::Pack, "PackFiles Exception"},
                 {"arj pack", make<TArj32>(), Op::Pack, "PackFiles Exception"},
                 {"arj self-extractor", make<TArj32>(), Op::Sfx, "MakeSfx Exception"},
                 {"cab remove", make<TCab32>(), Op::Remove, "RemoveItems Exception"},
                 {"yz1 remove", make<TYZ1>(), Op::Remove, "RemoveItems Exception"},
                 {"zip self-extractor without its stub", make<TZip32>(), Op::Sfx,
                  "ZIP sfx16.dat Exception"},
                 {"yz1 self-extractor without its stub", make<TYZ1>(), Op::Sfx,
                  "Yz1 yzdos16.sfx Exception"}};
    for (const auto &[what, factory, op, message] : cases) {
        SCOPED_TRACE(what);
        std::unique_ptr<TArchiver> member = factory();
        try {
            runOp(*member, op, call);
            // Reached only if the slot returned normally, which counts as a failure.
            ADD_FAILURE() << "accepted";
        } catch (const EArchiver &e) {
            EXPECT_EQ(s(e.message()), message);
        }
    }
}

TEST_F(MemberTest, ZipPacksWithTheCombinedModuleAloneAndMakesSelfExtractors)
{
    // Only lmzip32.so: its short form, without the name filter.
    QFile::remove(folder + "zip32j.so");
    TArchiverOptions options;
    options.C = 1;
    options.X = 0;
    ArchiverCall call;
    call.ArchiveName = "/a/b.zip";
    call.Folder = "/base";
    call.Files = {"a\\[x].txt"};
    call.Options = &options;
    TZip32 zip;
    zip.PackFiles(call);
    EXPECT_EQ(s(zip.CommandLine), R"(-ru -o -j  "/a/b.zip" "/base/" "a\[x].txt" )");
    EXPECT_EQ(s(received("lmzip32.so")), s(zip.CommandLine));
    // Freed so the next PackFiles looks for its modules again and sees that lmzip32.so is gone
    // too.
    zip.FreeDLL();

    // No packing module at all.
    QFile::remove(folder + "lmzip32.so");
    try {
        zip.PackFiles(call);
        ADD_FAILURE() << "packed without a packing module";
    } catch (const EArchiver &e) {
        EXPECT_EQ(s(e.message()),
                  "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。");
    }
    zip.FreeDLL();

    // With zip32j.so and the stub: stub + archive joined, then "-A" + the new file.
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAMILY_TEST_MODULE), folder + "zip32j.so"));
    // The only stub written here, so it is the one Gw = 3 must lead to; the output is the stub
    // bytes followed by the archive bytes, "STUB" + "ARCHIVE".
    TestSupport::writeFile(folder + "sfx32gui.dat", "STUB");
    TestSupport::writeFile(folder + "in/b.zip", "ARCHIVE");
    call.ArchiveName = folder + "in/b.zip";
    call.Folder = folder + "out";
    QDir().mkpath(call.Folder);
    options.Gw = 3;
    EXPECT_EQ(zip.MakeSfx(call), 0);
    EXPECT_EQ(TestSupport::readFile(folder + "out/b.EXE"), "STUBARCHIVE");
    // The joined file is named after the archive's base name with ".EXE", inside call.Folder, and
    // only that path is passed to zip32j.so after "-A".
    EXPECT_EQ(s(zip.CommandLine), s("-A " + folder + "out/b.EXE"));
    EXPECT_EQ(s(received("zip32j.so")), s(zip.CommandLine));
}

// The self-extractor is the stub, then the archive, then its size as four big-endian bytes: 300 =
// 0x012C gives 00 00 01 2C. With no Folder set, the result is written beside the archive as
// in/d.exe.
TEST_F(MemberTest, YZ1SelfExtractorEndsWithTheArchiveSize)
{
    TestSupport::writeFile(folder + "yzw32cui.sfx", "W32");
    TestSupport::writeFile(folder + "yzdos16.sfx", "DOS");
    const QByteArray archive(300, 'q');
    TestSupport::writeFile(folder + "in/d.yz1", archive);
    TArchiverOptions options;
    ArchiverCall call;
    call.ArchiveName = folder + "in/d.yz1";
    call.Options = &options;
    TYZ1 yz1;
    struct Case
    {
        qint8 gw;
        const char *stub;
    };
    // Gw 0 picks the "DOS" stub and Gw 1 the "W32" one; the same call is reused and d.exe is
    // rewritten each pass.
    for (const Case c : {Case{0, "DOS"}, Case{1, "W32"}}) {
        options.Gw = c.gw;
        EXPECT_EQ(yz1.MakeSfx(call), 0);
        EXPECT_EQ(TestSupport::readFile(folder + "in/d.exe"),
                  QByteArray(c.stub) + archive + QByteArray("\x00\x00\x01\x2c", 4));
    }
    // The Windows stub's stand-in is used when the first choice is missing.
    QFile::remove(folder + "yzw32cui.sfx");
    // The fallback stub, taken once yzw32cui.sfx has been removed.
    TestSupport::writeFile(folder + "yzdec.exe", "DEC");
    options.Gw = 1;
    EXPECT_EQ(yz1.MakeSfx(call), 0);
    EXPECT_TRUE(TestSupport::readFile(folder + "in/d.exe").startsWith("DEC"));
}

TEST_F(MemberTest, MembersListAndExtractThroughTheirModules)
{
    const QString archive = container("t.box", {{"one.txt", "first"}, {"sub/two.txt", "second"}});
    const std::vector<std::pair<const char *, std::function<std::unique_ptr<TArchiver>()>>>
        members = {{"bga", make<TBGA32>()}, {"gca", make<TGCA32>()}, {"bel", make<TBel32>()},
                   {"yz1", make<TYZ1>()},   {"imp", make<TImp32>()}, {"cab", make<TCab32>()},
                   {"rar", make<TRar32>()}, {"zip", make<TZip32>()}};
    for (const auto &[what, factory] : members) {
        SCOPED_TRACE(what);
        std::unique_ptr<TArchiver> member = factory();
        // No window, the container path, and mode 0; a null handle would make the rest of this
        // member's checks meaningless, hence the fatal check.
        void *handle = member->FindOpen(nullptr, archive, 0);
        ASSERT_NE(handle, nullptr);
        QStringList names;
        ArchiveEntryInfo info{};
        // FindFirst starts the walk with the mask and FindNext continues it; any non-zero result
        // ends the loop.
        for (int result = member->FindFirst(handle, info, "*.*"); result == 0;
             result = member->FindNext(handle, info))
            names << QString::fromUtf8(info.FileName);
        // Closed before the comparison, so a failing name check does not leave the handle open.
        member->FindClose(handle);
        EXPECT_EQ(names, (QStringList{"one.txt", "sub/two.txt"}));
        EXPECT_NE(member->CheckArchive(archive, 0), 0);

        const QString out = folder + "out-" + what + "/";
        QDir().mkpath(out + "sub");
        TArchiverOptions options;
        ArchiverCall call;
        call.ArchiveName = archive;
        call.Folder = out;
        call.Files = {"sub/two.txt"};
        call.Options = &options;
        EXPECT_EQ(member->UnpackFiles(call), 0);
        // BEL unpacks without names: everything.
        const bool all = std::string(what) == "bel";
        EXPECT_EQ(filesBelow(out).keys(),
                  all ? QStringList({"one.txt", "sub/two.txt"}) : QStringList({"sub/two.txt"}));
    }
}

} // namespace
