// The common-archiver layer without modules: the members' command lines, TCmdOpt, type
// detection by extension, FilterFiles, the adapter's result table and its add-path helpers.

#include "adapters/common_archiver/ArchiveFile.h"
#include "adapters/common_archiver/ArchiverMembers.h"
#include "adapters/common_archiver/CakCmArc.h"
#include "adapters/common_archiver/CmdOpt.h"
#include "adapters/common_archiver/Filters.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using CommonArchiver::TArchiveFile;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// Points the program folder at an empty folder, so every member fails to load its module after
// it has built its command line.
class NoModules
{
public:
    // The override is given with a trailing slash because the folder is used as a prefix. The
    // destructor resets it with an empty QString when the object goes out of scope, so the
    // override does not carry into later code.
    NoModules() { Folders::setProgramFolderOverride(m_dir.path() + QLatin1Char('/')); }
    ~NoModules() { Folders::setProgramFolderOverride(QString()); }

private:
    // QTemporaryDir deletes its folder when destroyed. Members are destroyed after the destructor
    // body runs, so the override is reset before the folder is removed.
    QTemporaryDir m_dir;
};

// One row of the command-line table. It holds the member to build, how to set its options, which
// operation to call, the call's archive, files and folder, and the exact command line expected
// afterwards.
struct CommandCase
{
    const char *name;
    std::function<std::unique_ptr<TArchiver>()> member;
    std::function<void(TArchiverOptions &)> setOptions;
    std::function<int(TArchiver &, const ArchiverCall &)> operation;
    QString archive;
    QStringList files;
    QString folder;
    // When true, the loop gives the member a non-null OwnerWindow before the call. In the LHA row
    // that uses it, -n1 appears in the line although N is 0.
    bool window;
    QString expected;
};

// Returns a factory rather than an object, so each row builds a fresh member inside the loop.
template <class Member> std::function<std::unique_ptr<TArchiver>()> make()
{
    return [] { return std::make_unique<Member>(); };
}

// These wrappers give the three member operations one signature, so any of them fits the operation
// field of a row.
int unpack(TArchiver &m, const ArchiverCall &c)
{
    return m.UnpackFiles(c);
}
int pack(TArchiver &m, const ArchiverCall &c)
{
    return m.PackFiles(c);
}
int removeItems(TArchiver &m, const ArchiverCall &c)
{
    return m.RemoveItems(c);
}

// Each member must finish its whole command line before it loads its module. NoModules makes that
// load throw EArchiver, and the test then reads CommandLine, which has already been filled.
TEST(CommonArchiverLayer, MembersBuildTheirCommandLines)
{
    NoModules noModules;
    const auto none = [](TArchiverOptions &) {};
    // The expected strings are compared exactly, so every blank counts, doubled and trailing ones
    // included. For example, LHA extract with X = 1 yields "x -+ -a1 -x1" followed by two blanks
    // before the quoted archive.
    const std::vector<CommandCase> cases = {
        {"LHA extract, the reference example",
         make<TLha32>(),
         [](TArchiverOptions &o) { o.X = 1; },
         unpack,
         "/a/b.lzh",
         {"*.txt"},
         "/out",
         false,
         R"(x -+ -a1 -x1  "/a/b.lzh" "/out/" "*.txt" )"},
        {"LHA always -a1, -n1 with a registered window",
         make<TLha32>(),
         [](TArchiverOptions &o) {
             // A = 5 still comes out as -a1, and C = 1 gives -c1.
             o.A = 5;
             o.N = 0;
             o.C = 1;
         },
         unpack,
         "/a/b.lzh",
         {},
         "",
         true,
         R"(x -+ -a1 -c1 -n1  "/a/b.lzh" )"},
        {"LHA pack with dates, exclusions and G switches",
         make<TLha32>(),
         [](TArchiverOptions &o) {
             // The switches appear in a fixed order, not the order set here: -w (with a slash
             // added to /tmp), -jo, -jx, -gr, -gw, the user options, then archive, folder, files
             // and finally the user file list, unquoted.
             o.Jo = "031231";
             o.Jx = {"*.bak"};
             o.Gw = 3;
             o.Gr = "x";
             o.UserOptions = "-q";
             o.UserFileList = "extra";
             o.W = "/tmp";
         },
         pack,
         "/a/b.lzh",
         {"a/x.txt", "b/y.txt"},
         "/data",
         false,
         R"(u -+ -a1 "-w/tmp/" "-jo031231" "-jx*.bak" "-grx" -gw3 -q "/a/b.lzh" "/data/" "a/x.txt" "b/y.txt" extra)"},
        {"LHA delete passes no folder",
         make<TLha32>(),
         none,
         removeItems,
         "/a/b.lzh",
         {"dir/f.txt"},
         "dir/",
         false,
         R"(d -+ -a1  "/a/b.lzh" "dir/f.txt" )"},
        {"tar extract",
         make<TTar32>(),
         [](TArchiverOptions &o) {
             // The tar32-family rows show -f before the archive and -o before the folder. Here X =
             // 1 and A = 0 give -I and --use-directory=1.
             o.X = 1;
             o.A = 0;
         },
         unpack,
         "/a/b.tar",
         {"f.txt"},
         "/out",
         false,
         R"(x -I --use-directory=1  -f "/a/b.tar" -o "/out/" "f.txt" )"},
        {"tgz pack with a level",
         make<TTgz32>(),
         [](TArchiverOptions &o) {
             // For tgz, Jm = 6 becomes -z6. The bz2 row below sets nothing and gets -B with no
             // level.
             o.A = 1;
             o.Jm = 6;
             o.N = 1;
             o.O = 1;
             o.P = 0;
         },
         pack,
         "/a/b.tgz",
         {"f.txt"},
         "/in",
         false,
         R"(c -AH --display-dialog=0 -g --check-all-path=0 -z6  -f "/a/b.tgz" -o "/in/" "f.txt" )"},
        {"bz2 pack without a level",
         make<TBZ232>(),
         none,
         pack,
         "/a/b.tar.bz2",
         {"f"},
         "",
         false,
         R"(c -B  -f "/a/b.tar.bz2" "f" )"},
        {"7z extract with folders, password and -hide",
         make<TSevenZip32>(),
         [](TArchiverOptions &o) {
             // For 7z, the folder's trailing slash is dropped inside "-o/out". UserOptions already
             // starts with a blank and is copied as it is, which is why two blanks follow
             // "-o/out". The archive name containing a blank is quoted.
             o.X = 1;
             o.UserOptions = " -psecret -hide";
         },
         unpack,
         "/a/b c.7z",
         {"d/f.txt"},
         "/out/",
         false,
         R"(x "/a/b c.7z" "-o/out"  -psecret -hide "d/f.txt" )"},
        {"7z extract flat",
         make<TSevenZip32>(),
         [](TArchiverOptions &o) { o.X = 0; },
         unpack,
         "/a/b.7z",
         {},
         "/out",
         false,
         R"(e "/a/b.7z" "-o/out"  )"},
        {"7z pack PPMd",
         make<TSevenZip32>(),
         [](TArchiverOptions &o) { o.SevenMethod = 0; },
         pack,
         "/a/b.7z",
         {"f"},
         "",
         false,
         R"(a -t7z -ms=off -m0=PPMD -m0o=7 "/a/b.7z"  "f" )"},
        {"7z pack BCJ2",
         make<TSevenZip32>(),
         [](TArchiverOptions &o) { o.SevenMethod = 2; },
         pack,
         "/a/b.7z",
         {"f"},
         "",
         false,
         R"(a -t7z -ms=off -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3 -mx "/a/b.7z"  "f" )"},
        {"7z delete",
         make<TSevenZip32>(),
         none,
         removeItems,
         "/a/b.7z",
         {"d/f"},
         "d/",
         false,
         R"(d "/a/b.7z"  "d/f" )"},
    };
    // SCOPED_TRACE tags every failure with the row name. Each pass gets a fresh member and fresh
    // options, so no switch carries over from one row to the next.
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TArchiver> member = c.member();
        TArchiverOptions options;
        c.setOptions(options);
        ArchiverCall call;
        call.ArchiveName = c.archive;
        call.Files = c.files;
        call.Folder = c.folder;
        call.Options = &options;
        // Any non-null address serves for OwnerWindow, and the options object is at hand.
        if (c.window)
            member->OwnerWindow = &options;
        // The throw comes from the failed module load, and CommandLine must still hold the line
        // built before it.
        EXPECT_THROW(c.operation(*member, call), EArchiver);
        EXPECT_EQ(s(member->CommandLine), s(c.expected));
    }
}

// Covers calls refused before any module is touched, and the load-failure message for each
// archiver type.
TEST(CommonArchiverLayer, RefusalsBeforeTheModule)
{
    NoModules noModules;
    TArchiverOptions options;
    ArchiverCall call;
    call.Options = &options;
    call.ArchiveName = "/a/b.lzh";

    // LHA packing rejects Jso with an EArchiver that names it. The check comes before the line is
    // built, so CommandLine stays empty.
    options.Jso = 1;
    TLha32 lha;
    try {
        lha.PackFiles(call);
        FAIL() << "jso accepted";
    } catch (const EArchiver &e) {
        EXPECT_TRUE(e.message().contains("jso"));
    }
    EXPECT_TRUE(lha.CommandLine.isEmpty()) << "nothing may be built or sent";

    // 7z data is written only under ".7z" and ".7zip".
    TArchiverOptions plain;
    call.Options = &plain;
    // None of these names ends in a 7z extension, so PackFiles returns ARCHIVER_METHOD instead of
    // throwing. Because no module exists here, this shows the check runs before any load.
    for (const char *name : {"/a/b.tb2", "/a/b.rpm", "/a/b.zoo", "/a/b"}) {
        call.ArchiveName = name;
        TSevenZip32 seven;
        EXPECT_EQ(seven.PackFiles(call), ARCHIVER_METHOD) << name;
    }
    call.ArchiveName = "/a/b.tar.bz2";
    TBZ232 bz2;
    try {
        // The bz2 member refuses MakeSfx with its own message before reaching any module.
        bz2.MakeSfx(call);
        FAIL() << "bz2 self-extractor accepted";
    } catch (const EArchiver &e) {
        EXPECT_EQ(s(e.message()), "BZ2 Exception");
    }

    // Every archiver type gets a member whose module fails with that module's own message.
    const std::vector<std::pair<TArchiverType, const char *>> loadMessages = {
        {AtLha, "Lha UNLHA32.DLL Exception"},   {At7z, "7-ZIP32.DLL Exception"},
        {AtTar, "tar/tgz/taz/bz2 tar32.dll"},   {AtTgz, "tar/tgz/taz/bz2 tar32.dll"},
        {AtBZ2, "tar/tgz/taz/bz2 tar32.dll"},   {AtZip, "ZIP UNZIP32.DLL ZIP32J.DLL Exception"},
        {AtCab, "CAB CAB32.DLL Exception"},     {AtRar, "UNRAR32.DLL"},
        {AtBga, "Bga BGA32.DLL Exception"},     {AtYz1, "Yz1 LoadDll Exception"},
        {AtGCA, "UnGCA UNGCA32.DLL Exception"}, {AtImp, "Imp UnImp32.DLL Exception"},
        {AtArj, "XACRETT.DLL Exception"},       {AtBel, "XACRETT.DLL Exception"},
        {AtXacRett, "XACRETT.DLL Exception"}};
    // CreateArchiverMember must return a member for each listed type, and that member's LoadDLL
    // fails under NoModules with its own text. The tar, tgz and bz2 types share one message, and
    // so do the three XACRETT types.
    for (const auto &[type, message] : loadMessages) {
        std::unique_ptr<TArchiver> member = CreateArchiverMember(type);
        try {
            member->LoadDLL();
            FAIL() << message;
        } catch (const EArchiver &e) {
            EXPECT_EQ(s(e.message()), message);
        }
    }
    // AtNone and AtAutoDetect name no archiver, so no member is created for them.
    EXPECT_EQ(CreateArchiverMember(AtNone), nullptr);
    EXPECT_EQ(CreateArchiverMember(AtAutoDetect), nullptr);
}

// Each TCmdOpt item is appended to Text with a leading blank. The table pins down when items are
// skipped, how values are quoted, and when a dash goes before the name.
TEST(CommonArchiverLayer, CmdOptItems)
{
    struct Case
    {
        const char *name;
        std::function<void(TCmdOpt &)> build;
        const char *expected;
    };
    // AddInt skips -1 entirely. With an empty name it still writes the dash, giving " -5".
    const std::vector<Case> cases = {
        {"AddInt -1 adds nothing", [](TCmdOpt &c) { c.AddInt("x", -1); }, ""},
        {"AddInt with an empty name", [](TCmdOpt &c) { c.AddInt("", 5); }, " -5"},
        {"AddStr with an empty value adds nothing", [](TCmdOpt &c) { c.AddStr("jo", ""); }, ""},
        {"AddStr without a name quotes the value", [](TCmdOpt &c) { c.AddStr("", "a b"); },
         R"( "a b")"},
        {"AddStr quotes name and value together", [](TCmdOpt &c) { c.AddStr("jo", "1"); },
         R"( "-jo1")"},
        {"AddStr with a leading blank drops the dash", [](TCmdOpt &c) { c.AddStr(" @", "f"); },
         R"( "@f")"},
        {"AddStr quoting separately",
         [](TCmdOpt &c) {
             // With QuoteSeparately the name stays outside the quotes, giving -f "a b" instead of
             // a single quoted "-fa b".
             c.QuoteSeparately = true;
             c.AddStr("f", "a b");
         },
         R"( -f "a b")"},
        {"AddDir appends the slash", [](TCmdOpt &c) { c.AddDir("", "/out"); }, R"( "/out/")"},
        {"AddDir keeps a slash", [](TCmdOpt &c) { c.AddDir("w", "/out/"); }, R"( "-w/out/")"},
        {"AddSwitch",
         [](TCmdOpt &c) {
             c.AddSwitch("r", true);
             c.AddSwitch("q", false);
         },
         " -r"},
        {"AddFiles through the name filter",
         [](TCmdOpt &c) {
             // NameFilter runs on each name before it is quoted, so "a" is written as "A".
             c.NameFilter = [](const QString &n) { return n.toUpper(); };
             c.AddFiles("", {"a", "b"});
         },
         R"( "A" "B")"},
    };
    for (const Case &c : cases) {
        TCmdOpt cmd;
        c.build(cmd);
        EXPECT_EQ(s(cmd.Text), c.expected) << c.name;
    }
}

// With UseResponseFile, the names go into ResFileName, each quoted on its own CRLF-ended line. The
// command line ends with the quoted "@" plus the response path, followed by UserFileList.
TEST(CommonArchiverLayer, ResponseFileCarriesTheNames)
{
    QTemporaryDir dir;
    const QString response = dir.filePath("names.rsp");
    TArchiverOptions options;
    options.ResFileName = response;
    options.UserFileList = "tail";
    ArchiverCall call;
    call.Options = &options;
    call.ArchiveName = "/a/b.lzh";
    call.Files = {"a b.txt", "c.txt"};
    call.UseResponseFile = true;
    NoModules noModules;
    TLha32 lha;
    // The response file is written while the line is built, before the module load fails, so it
    // can be read afterwards.
    EXPECT_THROW(lha.PackFiles(call), EArchiver);
    EXPECT_TRUE(lha.CommandLine.endsWith(QStringLiteral(" \"@") + response + "\" tail"))
        << s(lha.CommandLine);
    EXPECT_EQ(TestSupport::readFile(response), QByteArray("\"a b.txt\"\r\n\"c.txt\"\r\n"));
}

// DetectArchiverType is called with true, and the rows show case mattering per extension: "x.aRJ"
// is ARJ but "x.ARJ" is not, while "x.LZS" and "x.TGZ" are still found. ".7zip" is not 7z here,
// and "dir.tar/file" has no extension in its last part.
TEST(CommonArchiverLayer, TypeByExtension)
{
    const std::vector<std::pair<const char *, TArchiverType>> cases = {
        {"x.lzh", AtLha},     {"x.LZS", AtLha},        {"x.arj", AtArj},
        {"x.aRJ", AtArj},     {"x.ARJ", AtNone},       {"x.uu", AtNone},
        {"x.7z", At7z},       {"x.7zip", AtNone},      {"x.TGZ", AtTgz},
        {"x.Z", AtTgz},       {"x.taz", AtTgz},        {"x.deb", AtTar},
        {"x.rpm", AtTar},     {"x.cpio", AtTar},       {"x.tb2", AtBZ2},
        {"x.tbz", AtBZ2},     {"x.gza", AtBga},        {"x.zoo", AtXacRett},
        {"x.b64", AtXacRett}, {"noextension", AtNone}, {"dir.tar/file", AtNone}};
    for (const auto &[name, type] : cases)
        EXPECT_EQ(TArchiveFile::DetectArchiverType(name, true), type) << name;
}

// The type starts as AtAutoDetect with no member. Giving a file name creates the member the name
// implies.
TEST(CommonArchiverLayer, ArchiverTypeProperty)
{
    TArchiveFile file;
    EXPECT_EQ(file.ArchiverType(), AtAutoDetect);
    EXPECT_EQ(file.Archiver(), nullptr);
    file.setFileName("/a/b.lzh");
    TArchiver *lha = file.Archiver();
    ASSERT_NE(dynamic_cast<TLha32 *>(lha), nullptr);
    // AtNone leaves both the detected type and the same member object. AtAutoDetect is reported
    // back but also keeps that member.
    file.setArchiverType(AtNone);
    EXPECT_EQ(file.ArchiverType(), AtLha);
    EXPECT_EQ(file.Archiver(), lha);
    file.setArchiverType(AtAutoDetect);
    EXPECT_EQ(file.ArchiverType(), AtAutoDetect);
    EXPECT_EQ(file.Archiver(), lha);
    file.setArchiverType(AtTgz);
    EXPECT_NE(dynamic_cast<TTgz32 *>(file.Archiver()), nullptr);
    try {
        // A value that setArchiverType does not accept throws EArchiver with this message.
        file.setArchiverType(17);
        FAIL();
    } catch (const EArchiver &e) {
        EXPECT_EQ(s(e.message()), "CsReading not found in ComponentState Exception");
    }
    TArchiveFile empty;
    // ".uu" detects as AtNone, so UnpackFiles fails its type check, and that error is raised
    // instead of a module-load one.
    empty.setFileName("/a/b.uu");
    NoModules noModules;
    try {
        empty.UnpackFiles(nullptr, nullptr, {}, "/out");
        FAIL();
    } catch (const EArchiver &e) {
        EXPECT_EQ(s(e.message()), "CheckArchiverType Exception");
    }
    // setOutputSize resizes OutputBuffer to the given count, and the buffer starts with a zero
    // byte.
    empty.setOutputSize(16);
    EXPECT_EQ(empty.OutputBuffer.size(), 16);
    EXPECT_EQ(empty.OutputBuffer[0], '\0');
}

// ParseFilterDate takes the date text, a time used when the text has none, and 2003 as its third
// argument. Traced rows: "031231" gives 2003-12-31 with the given time, and a leading "l" is
// accepted. "600101123000" reads as 1960 at 12:30, and a 14-digit text carries its own time. Seven
// digits, empty text or month 13 give a null QDateTime.
TEST(CommonArchiverLayer, FilterDates)
{
    const std::vector<std::tuple<const char *, const char *, QDateTime>> cases = {
        {"031231", "000000", QDateTime(QDate(2003, 12, 31), QTime(0, 0))},
        {"l031231", "000000", QDateTime(QDate(2003, 12, 31), QTime(0, 0))},
        {"20040115", "235959", QDateTime(QDate(2004, 1, 15), QTime(23, 59, 59))},
        {"600101123000", "000000", QDateTime(QDate(1960, 1, 1), QTime(12, 30))},
        {"20040115083000", "235959", QDateTime(QDate(2004, 1, 15), QTime(8, 30))},
        {"0312311", "000000", QDateTime()},
        {"", "000000", QDateTime()},
        {"041341", "000000", QDateTime()},
    };
    for (const auto &[text, time, expected] : cases)
        EXPECT_EQ(ParseFilterDate(text, time, 2003), expected) << text;
}

// The tree holds top-level .txt and .dat files, one hidden file, and two levels of subfolders.
// Only a.txt is moved back to May 2001, so date limits can select it alone.
class FilterTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = m_dir.path() + QLatin1Char('/');
        for (const char *name :
             {"a.txt", "B.txt", "c.dat", ".hidden.txt", "sub/d.txt", "sub/deep/e.txt", "sub/f.dat"})
            TestSupport::writeFile(root + name, "x");
        ASSERT_TRUE(SetFileTime(root + "a.txt",
                                DateTimeFromQt(QDateTime(QDate(2001, 5, 1), QTime(12, 0)))));
    }
    // FilterFiles reports each found name through the callback with FilterFoundState and size 0.
    // The stopAfter argument makes the callback set stop on that report. After the call, R, P and
    // Jo hold -1, 1 and empty even in rows that set them, so FilterFiles rewrites them in the copy
    // it is given.
    QStringList filter(TArchiverOptions options, const QStringList &specs, bool *aborted = nullptr,
                       int stopAfter = -1)
    {
        bool abort = false;
        int reported = 0;
        const QStringList names = FilterFiles(
            options, root, specs, abort,
            [&](int state, const ExtractingInfoEx *info, bool &stop) {
                EXPECT_EQ(state, FilterFoundState);
                EXPECT_EQ(info->FileSize, 0u);
                if (++reported == stopAfter)
                    stop = true;
            },
            2003);
        if (aborted)
            *aborted = abort;
        EXPECT_EQ(options.R, -1);
        EXPECT_EQ(options.P, 1);
        EXPECT_TRUE(options.Jo.isEmpty());
        return names;
    }
    QString root;

private:
    QTemporaryDir m_dir;
};

// Names come back relative to root and sorted without regard to case, so a.txt comes before B.txt.
TEST_F(FilterTree, RecursionAttributesDatesAndExclusions)
{
    struct Case
    {
        const char *name;
        std::function<void(TArchiverOptions &)> set;
        QStringList specs;
        QStringList expected;
    };
    // In the exclusions row, Jx drops B.txt, and a.txt, matched both by "*.txt" and by name,
    // appears once.
    const std::vector<Case> cases = {
        {"no recursion, sorted without case",
         [](TArchiverOptions &) {},
         {"*.txt"},
         {"a.txt", "B.txt"}},
        {"hidden files with A > 0",
         [](TArchiverOptions &o) { o.A = 1; },
         {"*.txt"},
         {".hidden.txt", "a.txt", "B.txt"}},
        {"R = 1 recurses for a wildcard",
         [](TArchiverOptions &o) { o.R = 1; },
         {"*.txt"},
         {"a.txt", "B.txt", "sub/d.txt", "sub/deep/e.txt"}},
        {"R = 1, P = 1: a plain name is not searched below",
         [](TArchiverOptions &o) {
             // P decides whether a plain name with no wildcard is searched in subfolders when R =
             // 1. It is not with P = 1, and it is with P = 0.
             o.R = 1;
             o.P = 1;
         },
         {"d.txt"},
         {}},
        {"R = 1, P = 0: a plain name is searched below",
         [](TArchiverOptions &o) {
             o.R = 1;
             o.P = 0;
         },
         {"d.txt"},
         {"sub/d.txt"}},
        {"R = 2: a folder spec takes the whole folder",
         [](TArchiverOptions &o) { o.R = 2; },
         {"sub"},
         {"sub/d.txt", "sub/deep/e.txt", "sub/f.dat"}},
        {"exclusions and duplicates",
         [](TArchiverOptions &o) { o.Jx = {"B.txt"}; },
         {"*.txt", "a.txt", "*.dat"},
         {"a.txt", "c.dat"}},
        {"date limits",
         [](TArchiverOptions &o) {
             // Jo and Job bound the file dates. Only a.txt, set to May 2001, falls between
             // 2001-01-01 and 2001-06-01.
             o.Jo = "20010101";
             o.Job = "20010601";
         },
         {"*.*"},
         {"a.txt"}},
    };
    for (const Case &c : cases) {
        TArchiverOptions options;
        c.set(options);
        EXPECT_EQ(filter(options, c.specs), c.expected) << c.name;
    }
    // Stopping on the first report makes FilterFiles return that one name and set the abort flag.
    bool aborted = false;
    EXPECT_EQ(filter(TArchiverOptions(), {"*.*"}, &aborted, 1).size(), 1);
    EXPECT_TRUE(aborted);
}

// ResultMessageFor maps a module result to two codes, a message type and a text. Both 0 and 1 read
// as OK, and some results share one entry. Anything not listed, negatives included, falls to 9999
// "Unknown error" with cErrCode 0.
TEST(CommonArchiverAdapter, ResultTable)
{
    struct Case
    {
        int result;
        int cErrCode;
        int errCode;
        MessageType type;
        const char *message;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, MtInformation, "OK"},
        {1, 0, 0, MtInformation, "OK"},
        {0x8005, 0x8005, 1014, MtError, "Out of Disk space"},
        {0x8007, 0, 1010, MtError, "User Skip"},
        {0x8020, 0, 1010, MtError, "User Skip"},
        {0x8009, 0x8009, 1005, MtError, "Method not support"},
        {0x800A, 0x800A, 1003, MtError, "Wrong password"},
        {0x8012, 0x8012, 1026, MtInformation, "Require make directory"},
        {0x8018, 0x8018, 1018, MtError, "File Opened"},
        {0x8023, 0x8023, 1005, MtError, "Method not support"},
        {0x8029, 0x8029, 1013, MtError, "Cant find Archive file"},
        {0x802D, 0x802D, 1045, MtError, "End of file"},
        {2, 0, 9999, MtError, "Unknown error"},
        {0x802E, 0, 9999, MtError, "Unknown error"},
        {-1, 0, 9999, MtError, "Unknown error"},
    };
    for (const Case &c : cases) {
        const MessageReport m = TCakCmArc::ResultMessageFor(c.result);
        EXPECT_EQ(m.cErrCode, c.cErrCode) << c.result;
        EXPECT_EQ(m.errCode, c.errCode) << c.result;
        EXPECT_EQ(m.type, c.type) << c.result;
        EXPECT_EQ(m.text, QString::fromLatin1(c.message)) << c.result;
    }
}

TEST(CommonArchiverAdapter, AddPathsAndMembers)
{
    // CommonFolderPrefix cuts at whole folders, so "/data/ab/" and "/data/ac/" share "/data/", not
    // "/data/a". It also compares case, so "/Data/" and "/data/" share only "/".
    EXPECT_EQ(s(TCakCmArc::CommonFolderPrefix("/data/a/", "/data/b/")), "/data/");
    EXPECT_EQ(s(TCakCmArc::CommonFolderPrefix("/data/ab/", "/data/ac/")), "/data/");
    EXPECT_EQ(s(TCakCmArc::CommonFolderPrefix("a/", "b/")), "");
    EXPECT_EQ(s(TCakCmArc::CommonFolderPrefix("/Data/", "/data/")), "/");
    // RelativePath climbs with "../" when the name lies outside the base. Unlike
    // CommonFolderPrefix, it ignores case, so the base "/DATA/" still gives "x.txt".
    const std::vector<std::tuple<const char *, const char *, const char *>> relative = {
        {"/data/", "/data/a/x.txt", "a/x.txt"},
        {"/data/a/", "/data/b/y.txt", "../b/y.txt"},
        {"/", "/data/a/x.txt", "data/a/x.txt"},
        {"/DATA/", "/data/x.txt", "x.txt"},
    };
    for (const auto &[base, name, expected] : relative)
        EXPECT_EQ(s(TCakCmArc::RelativePath(base, name)), expected) << name;
    // For adding, ArchiverTypeFromExtension ignores case. It sends rpm, zoo and extensionless
    // names to 7z, although DetectArchiverType treats rpm as tar and zoo as XACRETT.
    const std::vector<std::pair<const char *, TArchiverType>> add = {
        {"a.lzh", AtLha}, {"a.TAR", AtTar}, {"a.z", AtTgz},  {"a.bz2", AtBZ2}, {"a.tb2", AtBZ2},
        {"a.7z", At7z},   {"a.rpm", At7z},  {"a.zoo", At7z}, {"a.gca", AtGCA}, {"a", At7z}};
    for (const auto &[name, type] : add)
        EXPECT_EQ(TCakCmArc::ArchiverTypeFromExtension(name), type) << name;
}

} // namespace
