// Engine utilities: path text, masks, safe target paths, sizes, file lists, dates, the registry
// helpers and association layout, .reg merging, running files, shortcuts and mail results.

#include "engine/Utilities.h"
#include "engine/KestraError.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Converts to std::string so gtest can print both sides of a failed EXPECT_EQ as readable text;
// every QString result below is compared through it.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Writes an executable shell script.
void writeScript(const QString &path, const QByteArray &body)
{
    // The shebang is added here, so callers pass only the script body. The owner execute bit is
    // added to the permissions the new file already has, and the other bits are left as they were.
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// Points the registry helpers at a fresh file for one test.
class UtilitiesRegistryFixture : public ::testing::Test
{
protected:
    // Each test gets its own registry.ini in a fresh temporary folder, so keys written by one test
    // are never seen by the next. The ASSERT stops SetUp before the path is set if the folder
    // could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        RegistryStore::setDefaultPath(m_dir.filePath("registry.ini"));
    }
    void TearDown() override { RegistryStore::setDefaultPath(QString()); }
    // The shared store that the helper functions write into. Tests read it directly for what the
    // helpers don't report, such as whether a key exists or whether a value is set at all.
    RegistryStore &store() { return RegistryStore::instance(); }
    QTemporaryDir m_dir;
};

} // namespace

TEST(UtilitiesPathText, RoutinesGiveTheDocumentedText)
{
    using Routine = std::function<QString(const QString &)>;
    // Each case names its routine, so a failure message says which call gave the wrong text.
    struct Case
    {
        const char *routine;
        Routine call;
        QString input;
        QString expected;
    };
    const Routine topFolder = TopFolder;
    // Edge cases fixed here: RemoveTrailingSlash drops only one slash, so "a//" keeps one.
    // RemoveDrive only strips a leading slash. SlashToBackslash, as tested, turns backslashes into
    // slashes. TopFolder skips one leading slash but gives empty text for "//a/b". ExtractFilePath
    // keeps its trailing slash, and ExtractFileName is empty for a path that ends in one.
    const std::vector<Case> cases = {
        {"AppendSlash", AppendSlash, "", ""},
        {"AppendSlash", AppendSlash, "/", "/"},
        {"AppendSlash", AppendSlash, "/x", "/x/"},
        {"AppendSlash", AppendSlash, "a/b/", "a/b/"},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "", ""},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "a/b/", "a/b"},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "a//", "a/"},
        {"RemoveTrailingSlash", RemoveTrailingSlash, "a", "a"},
        {"RemoveLeadingSlash", RemoveLeadingSlash, "/a/", "a/"},
        {"RemoveLeadingSlash", RemoveLeadingSlash, "a", "a"},
        {"RemoveLeadingSlash", RemoveLeadingSlash, "", ""},
        {"RemoveDrive", RemoveDrive, "/a/b", "a/b"},
        {"RemoveDrive", RemoveDrive, "a/b", "a/b"},
        {"RemoveExtension", RemoveExtension, "dir.x/file", "dir.x/file"},
        {"RemoveExtension", RemoveExtension, "file.tar.gz", "file.tar"},
        {"RemoveExtension", RemoveExtension, "dir.x/file.txt", "dir.x/file"},
        {"RemoveExtension", RemoveExtension, "plain", "plain"},
        {"SlashToBackslash", SlashToBackslash, "a\\b\\c.txt", "a/b/c.txt"},
        {"TopFolder", topFolder, "a/b/c/", "a"},
        {"TopFolder", topFolder, "a", "a"},
        {"TopFolder", topFolder, "a/", "a"},
        {"TopFolder", topFolder, "/a/b/c/", "a"},
        {"TopFolder", topFolder, "//a/b", ""},
        {"TopFolder", topFolder, "", ""},
        {"ExtractFileName", ExtractFileName, "a/b/c.txt", "c.txt"},
        {"ExtractFileName", ExtractFileName, "c.txt", "c.txt"},
        {"ExtractFileName", ExtractFileName, "a/b/", ""},
        {"ExtractFilePath", ExtractFilePath, "a/b/c.txt", "a/b/"},
        {"ExtractFilePath", ExtractFilePath, "c.txt", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(c.call(c.input)), s(c.expected)) << c.routine << "(\"" << s(c.input) << "\")";
    // Every occurrence is replaced, not only the first: both dashes in "a-b-c" change.
    EXPECT_EQ(s(ReplaceChar("a-b-c", '-', '_')), "a_b_c");
}

TEST(UtilitiesPathText, MatchesMaskUsesWindowsWildcards)
{
    struct Case
    {
        QString name;
        QString mask;
        bool matches;
    };
    // "*.*" matches a name with no dot, and "*" matches a name starting with a dot. Matching
    // ignores case in names, masks and [a-c] ranges. An unclosed "[" is taken literally, and an
    // empty mask matches nothing. "a*?c" fails on "ac" because "?" needs a character of its own.
    const std::vector<Case> cases = {
        {"README", "*.*", true},  {"a.txt", "*.*", true},   {".hidden", "*", true},
        {"a.TXT", "*.txt", true}, {"A.txt", "a.TXT", true}, {"a.txt.bak", "*.txt", false},
        {"txt", "*.txt", false},  {"ab.c", "?b.c", true},   {"b.c", "?b.c", false},
        {"b.c", "[a-c].c", true}, {"B.c", "[a-c].c", true}, {"d.c", "[a-c].c", false},
        {"abc", "a*c", true},     {"ac", "a*?c", false},    {"a1b2c", "a*b*c", true},
        {"x", "", false},         {"[x", "[x", true},       {"data.rs", "*.r?", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << s(c.name) << " vs " << s(c.mask);
}

TEST(UtilitiesSafeTargetPath, RefusesEscapesAndKeepsInsideNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The target ends in '/', so each allowed result is simply target plus the cleaned relative
    // name, with single separators.
    const QString target = dir.path() + "/out/";
    QDir().mkpath(target);
    struct Case
    {
        QString name;
        std::optional<QString> expected;
    };
    // Backslashes count as separators, and "." parts and doubled slashes are dropped from the
    // result. ".." counts only as a whole part, so "dots..name" stays. Refused are empty names,
    // absolute names with either slash, any walk above the target such as a/../../x, and names
    // that resolve to the target itself, "./" and "a/..".
    const std::vector<Case> cases = {
        {"a/b.txt", target + "a/b.txt"},
        {"a\\b.txt", target + "a/b.txt"},
        {"./a//b.txt", target + "a/b.txt"},
        {"dots..name", target + "dots..name"},
        {"", std::nullopt},
        {"./", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a\\..\\..\\x", std::nullopt},
        {"a/..", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SafeTargetPath(target, c.name), c.expected) << s(c.name);
    }
}

TEST(UtilitiesSafeTargetPath, FollowsExistingLinksOnlyWhenTheyStayInside)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.path() + "/out/";
    const QString outside = dir.path() + "/elsewhere/";
    QDir().mkpath(target + "inner");
    QDir().mkpath(outside);
    writeFile(outside + "secret.txt", "keep");
    // Five links are made inside target. escape points at a folder outside by absolute path, and
    // relative climbs out with ../elsewhere. file.txt points at a file outside, dangling points at
    // a missing entry outside, and alias points at a folder inside.
    ASSERT_TRUE(QFile::link(outside, target + "escape"));
    ASSERT_TRUE(QFile::link(target + "inner", target + "alias"));
    ASSERT_TRUE(QFile::link("../elsewhere", target + "relative"));
    ASSERT_TRUE(QFile::link(outside + "secret.txt", target + "file.txt"));
    ASSERT_TRUE(QFile::link(outside + "missing", target + "dangling"));

    struct Case
    {
        QString name;
        bool allowed;
    };
    // Every link that leads outside is refused: to a folder, to a file, by relative path or to
    // nothing. The link named on its own is refused as well, as the plain escape case shows. A
    // link to inner and folders that don't exist yet are allowed.
    const std::vector<Case> cases = {
        {"escape/x.txt", false}, {"escape", false},          {"relative/x.txt", false},
        {"file.txt", false},     {"dangling/x", false},      {"alias/x.txt", true},
        {"inner/x.txt", true},   {"new/folder/x.txt", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeTargetPath(target, c.name).has_value(), c.allowed) << s(c.name);
}

TEST(UtilitiesFormatSizeKb, UsesDecimalKilobytesAndTheLocaleSeparators)
{
    struct Case
    {
        qint64 size;
        const char *english;
        const char *italian;
    };
    // Sizes are divided by 1000, not 1024: 1024 bytes is 1.024, shown as "1.02 kb". Below 1000 kb
    // two decimals are shown. 999995 bytes rounds to 1000.00, and there the text switches to a
    // whole number with group separators, "1,000 kb". Zero alone has no decimals. 1234567890 /
    // 1000 = 1234567.89, which rounds to 1,234,568.
    const std::vector<Case> cases = {
        {0, "0 kb", "0 kb"},
        {1, "0.00 kb", "0,00 kb"},
        {1024, "1.02 kb", "1,02 kb"},
        {500000, "500.00 kb", "500,00 kb"},
        {999990, "999.99 kb", "999,99 kb"},
        {999995, "1,000 kb", "1.000 kb"},
        {2000000, "2,000 kb", "2.000 kb"},
        {1234567890, "1,234,568 kb", "1.234.568 kb"},
    };
    // The default locale is process-wide, so it is saved and put back after the loop. Without
    // that, later tests would format numbers the Italian way.
    const QLocale saved;
    for (const Case &c : cases) {
        // Both locales are set inside the loop so each case checks that the separators swap.
        // English uses "." for decimals and "," for groups; Italian uses the reverse.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(s(FormatSizeKb(c.size)), c.english) << c.size;
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        EXPECT_EQ(s(FormatSizeKb(c.size)), c.italian) << c.size;
    }
    QLocale::setDefault(saved);
}

TEST(UtilitiesExpandFileList, FindsFilesByMaskAndRecursesOnlyWithWildcards)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + "/d/";
    // The tree holds a hidden file, a hidden folder, a nested folder and an upper-case extension.
    // It also holds a folder named list.txt, whose name matches *.txt but which must not be listed
    // as a file.
    for (const char *file : {"a.txt", ".h.txt", "c.doc", "sub/b.txt", "sub/a.txt", "sub/deep/e.TXT",
                             ".hid/f.txt", "list.txt/inside.doc"})
        writeFile(d + file, "x");
    ASSERT_TRUE(QFile::link(d + "a.txt", d + "l.txt"));   // a link to a file is a file
    ASSERT_TRUE(QFile::link(d, d + "sub/loop"));          // a linked folder is not followed
    ASSERT_TRUE(QFile::link(d + "gone", d + "dead.txt")); // a dangling link is no file

    struct Case
    {
        QString spec;
        bool recurse;
        QStringList expected;
    };
    // .h.txt and l.txt (a link to a file) count as top-level matches, while dead.txt, a link to
    // nothing, never appears. The below list leaves out anything under sub/loop, so the link back
    // to d is not walked.
    const QStringList top = {d + "a.txt", d + ".h.txt", d + "l.txt"};
    const QStringList below = {d + "sub/b.txt", d + "sub/a.txt", d + "sub/deep/e.TXT",
                               d + ".hid/f.txt"};
    // Results go below the top only when recurse is set and the mask holds a "*": a.txt and ?.txt
    // stay at the top even with recurse on. Matching ignores case, but results keep the names on
    // disk, so A.TXT returns a.txt. A missing folder gives an empty list rather than an error.
    const std::vector<Case> cases = {
        {d + "*.txt", false, top},
        {d + "*.txt", true, top + below},
        {d + "*.*", false, top + QStringList{d + "c.doc"}},
        {d + "*.doc", true, {d + "c.doc", d + "list.txt/inside.doc"}},
        {d + "a.txt", true, {d + "a.txt"}},
        {d + "A.TXT", false, {d + "a.txt"}},
        {d + "?.txt", true, {d + "a.txt", d + "l.txt"}}, // "?" alone does not recurse
        {d + "none.*", true, {}},
        {dir.path() + "/missing/*.txt", true, {}},
    };
    for (const Case &c : cases) {
        const QStringList got = ExpandFileList(c.spec, c.recurse);
        // Results are compared sorted, since order within one folder isn't fixed. Only the
        // folder-before-sub-folders rule below checks order.
        QStringList sortedGot = got, sortedExpected = c.expected;
        sortedGot.sort();
        sortedExpected.sort();
        EXPECT_EQ(s(sortedGot.join("\n")), s(sortedExpected.join("\n")))
            << s(c.spec) << " recurse=" << c.recurse;
        // A folder's own files come before those of its sub-folders.
        int lastTop = -1, firstBelow = int(got.size());
        // A name with a '/' after d lies in a sub-folder, and the last top-level index must come
        // before the first deeper one. With an empty list lastTop stays -1 and firstBelow is 0, so
        // the check still holds.
        for (int i = 0; i < got.size(); ++i) {
            if (got[i].mid(d.size()).contains('/'))
                firstBelow = std::min(firstBelow, i);
            else
                lastTop = i;
        }
        EXPECT_LT(lastTop, firstBelow) << s(c.spec);
    }
}

TEST(UtilitiesFiles, ConcatFilesJoinsTheNamedFilesAndReplacesTheTarget)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray first, third;
    // char(i * 7) wraps past 255, giving a varied byte pattern over 1234 bytes, so a lost or
    // misplaced block would show.
    for (int i = 0; i < 1234; ++i)
        first.append(char(i * 7));
    third = QByteArray(500, 'z'); // exactly one block
    writeFile(dir.filePath("1"), first);
    writeFile(dir.filePath("3"), third);
    // The target starts longer than the joined result, so the equality check proves it is
    // replaced, not overwritten in place.
    writeFile(dir.filePath("target"), QByteArray(5000, 'o'));

    // The empty name in second place is skipped: the target becomes file 1 followed by file 3.
    ConcatFiles(dir.filePath("1"), "", dir.filePath("3"), dir.filePath("target"));
    EXPECT_EQ(readFile(dir.filePath("target")), first + third);

    // With every source empty, the target still exists, truncated to zero bytes.
    ConcatFiles("", "", "", dir.filePath("target"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("target")));
    EXPECT_EQ(FileSizeOf(dir.filePath("target")), 0);

    // A missing source and a target folder that doesn't exist both surface as EInOutError.
    EXPECT_THROW(ConcatFiles(dir.filePath("1"), dir.filePath("absent"), "", dir.filePath("t2")),
                 EInOutError);
    EXPECT_THROW(ConcatFiles(dir.filePath("1"), "", "", dir.filePath("no/such/folder/t")),
                 EInOutError);
}

TEST(UtilitiesFiles, SizesNamesAndFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("f.bin"), QByteArray(1500, 'x'));
    EXPECT_EQ(FileSizeOf(dir.filePath("f.bin")), 1500);
    // FileSizeOf gives 0 both for a missing path and for a folder, so a result of 0 cannot tell
    // these apart from an empty file.
    EXPECT_EQ(FileSizeOf(dir.filePath("missing")), 0);
    EXPECT_EQ(FileSizeOf(dir.path()), 0);
    EXPECT_EQ(s(ShortNameOf(dir.filePath("f.bin"))), "f.bin");
    // For a missing file the short name is empty text, not the name that was passed in.
    EXPECT_EQ(s(ShortNameOf(dir.filePath("missing"))), "");

    // An empty path is accepted without throwing, and a nested path is made in one call. A path
    // below a regular file throws EInOutError.
    ForceFolder("");
    ForceFolder(dir.filePath("x/y/z"));
    EXPECT_TRUE(QFileInfo(dir.filePath("x/y/z")).isDir());
    EXPECT_THROW(ForceFolder(dir.filePath("f.bin/below")), EInOutError);
}

TEST(UtilitiesFiles, TempRootAndNewTempFolders)
{
    const QString root = TempRoot();
    // Taken together, the two expectations tie Folders::systemTempFolder() to TMPDIR plus a slash
    // in this test environment.
    EXPECT_EQ(s(root), s(Folders::systemTempFolder() + "KESTRA3TEMP/"));
    EXPECT_EQ(s(root), s(qEnvironmentVariable("TMPDIR") + "/KESTRA3TEMP/"));
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Deleting the root and calling again shows that TempRoot makes the folder on each call rather
    // than relying on an earlier one.
    QDir(root).removeRecursively();
    EXPECT_TRUE(QFileInfo(TempRoot()).isDir()) << "created again on every call";

    // The first folder gets a file before the second call, so the second folder must get a
    // different number rather than reuse a busy one.
    const QString first = NewTempFolder();
    writeFile(first + "busy", "x");
    const QString second = NewTempFolder();
    EXPECT_NE(first, second);
    for (const QString &folder : {first, second}) {
        EXPECT_TRUE(folder.startsWith(root) && folder.endsWith('/')) << s(folder);
        bool numeric = false;
        // Strips the root and the trailing slash, and what remains must be a bare unsigned number:
        // root + "12/" leaves "12".
        folder.mid(root.size()).chopped(1).toUInt(&numeric);
        EXPECT_TRUE(numeric) << s(folder);
    }
    // The newly made folder starts empty.
    EXPECT_TRUE(QDir(second).isEmpty());
}

// The temporary root holds extracted entries (decrypted ones too): it is made private, and a
// name another user or a link got hold of first in the shared folder is not used.
TEST(UtilitiesFiles, TempRootIsPrivateAndNeverSomeoneElses)
{
    const QString shared = Folders::systemTempFolder() + "KESTRA3TEMP";
    const QString own = Folders::systemTempFolder() + QString("KESTRA3TEMP-%1/").arg(geteuid());
    // reset removes the shared name whether it is a link (QFile::remove) or a folder, and clears
    // the per-user folder, so each step starts with neither in place.
    auto reset = [&] {
        QFile::remove(shared);
        QDir(shared).removeRecursively();
        QDir(own).removeRecursively();
    };
    // lstat reports on the entry itself, not on what a link points to; only the permission bits
    // are kept.
    auto mode = [](const QString &path) {
        struct stat info = {};
        lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };

    reset();
    // First step: a shared folder we own but left open to all is used as the root and narrowed to
    // 0700.
    ASSERT_TRUE(QDir().mkdir(shared));
    chmod(QFile::encodeName(shared).constData(), 0777);
    EXPECT_EQ(s(TempRoot()), s(shared + "/"));
    EXPECT_EQ(mode(shared), 0700u) << "an existing folder of ours is narrowed";

    reset();
    QTemporaryDir elsewhere;
    // Second step: the shared name is a link to another folder. TempRoot must not use it and falls
    // back to the name with the effective user id appended, also set to 0700. The NewTempFolder
    // call then checks that nothing lands in the link's target.
    ASSERT_TRUE(QFile::link(elsewhere.path(), shared));
    const QString root = TempRoot();
    EXPECT_EQ(s(root), s(own));
    EXPECT_EQ(mode(own), 0700u);
    NewTempFolder();
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing is written through the link";

    if (geteuid() == 0) { // only root can hand the shared name to another user here
        reset();
        ASSERT_TRUE(QDir().mkdir(shared));
        // Third step: the shared folder belongs to another user id, so the per-user folder is
        // chosen again.
        ASSERT_EQ(chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
        EXPECT_EQ(s(TempRoot()), s(own));
    }
    // Leaves neither name behind for later tests.
    reset();
}

TEST(UtilitiesDates, DateTimeCountsDaysSince30December1899LocalTime)
{
    struct Case
    {
        QDateTime when;
        TDateTime value;
    };
    // Day 0 is midnight on 30 December 1899, and the fraction is the time of day: 18:00 is 0.75,
    // so 1 January 1900 at 18:00 is 2.75. Before day 0 the sign covers the day count only. 29
    // December at 06:00 is -1.25, not the -0.75 a continuous time line would give.
    const std::vector<Case> cases = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeFromQt(c.when), c.value) << s(c.when.toString(Qt::ISODate));
        // The reverse conversion must give back exactly the same QDateTime, including the negative
        // case.
        EXPECT_EQ(DateTimeToQt(c.value), c.when) << c.value;
    }
    // Now() must match the current time to within one second, which is 1/86400 of a day.
    EXPECT_NEAR(Now(), DateTimeFromQt(QDateTime::currentDateTime()), 1.0 / 86400);
}

TEST(UtilitiesDates, DosDatesConvertBothWaysAndRejectInvalidPairs)
{
    struct Case
    {
        QDate date;
        QTime time;
    };
    const std::vector<Case> valid = {
        {QDate(1980, 1, 1), QTime(0, 0, 0)},
        {QDate(2024, 2, 29), QTime(12, 34, 56)},
        {QDate(2107, 12, 31), QTime(23, 59, 58)},
    };
    for (const Case &c : valid) {
        // Packs the date in DOS form: years since 1980 in the top seven bits, the month in the
        // next four and the day in the low five. 29 February 2024 gives (44 << 9) | (2 << 5) | 29
        // = 22621.
        const quint16 dosDate =
            quint16(((c.date.year() - 1980) << 9) | (c.date.month() << 5) | c.date.day());
        // The time packs hour, minute and seconds halved, so only even seconds survive: 12:34:56
        // gives (12 << 11) | (34 << 5) | 28 = 25692. That is why the last valid case ends at
        // 23:59:58.
        const quint16 dosTime =
            quint16((c.time.hour() << 11) | (c.time.minute() << 5) | (c.time.second() / 2));
        const TDateTime value = DosDateToDateTime(dosDate, dosTime);
        EXPECT_DOUBLE_EQ(value, DateTimeFromQt(QDateTime(c.date, c.time)))
            << s(c.date.toString(Qt::ISODate));
        quint16 backDate = 0, backTime = 0;
        ASSERT_TRUE(DateTimeToDosDate(value, backDate, backTime));
        EXPECT_EQ(backDate, dosDate);
        EXPECT_EQ(backTime, dosTime);
    }

    struct Invalid
    {
        const char *why;
        quint16 date;
        quint16 time;
    };
    // The raw years here are offsets from 1980: 44 is 2024 and 43 is 2023, a non-leap year. A time
    // field of 30 means 60 seconds. A zero date with a non-zero time is rejected too, and every
    // bad pair yields 0.0.
    const std::vector<Invalid> invalid = {
        {"both zero", 0, 0},
        {"month 0", (44 << 9) | (0 << 5) | 1, 0},
        {"month 13", (44 << 9) | (13 << 5) | 1, 0},
        {"day 0", (44 << 9) | (1 << 5) | 0, 0},
        {"30 February", (43 << 9) | (2 << 5) | 30, 0},
        {"29 February 2023", (43 << 9) | (2 << 5) | 29, 0},
        {"hour 24", (44 << 9) | (1 << 5) | 1, 24 << 11},
        {"minute 60", (44 << 9) | (1 << 5) | 1, 60 << 5},
        {"60 seconds", (44 << 9) | (1 << 5) | 1, 30},
        {"time without a date", 0, (12 << 11)},
    };
    for (const Invalid &c : invalid)
        EXPECT_EQ(DosDateToDateTime(c.date, c.time), 0.0) << c.why;

    quint16 date = 0, time = 0;
    // 1979 lies before 1980. 2108 would need year offset 128, and 128 << 9 = 65536 does not fit in
    // 16 bits. Both conversions therefore report failure.
    EXPECT_FALSE(DateTimeToDosDate(DateTimeFromQt(QDateTime(QDate(1979, 12, 31), QTime(23, 59))),
                                   date, time));
    EXPECT_FALSE(
        DateTimeToDosDate(DateTimeFromQt(QDateTime(QDate(2108, 1, 1), QTime(0, 0))), date, time));
}

TEST(UtilitiesDates, FileTimesRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("f"), "x");
    const TDateTime when = DateTimeFromQt(QDateTime(QDate(2001, 9, 8), QTime(7, 6, 4)));
    ASSERT_TRUE(SetFileTime(dir.filePath("f"), when));
    // The tolerance is half a millisecond expressed in days: 0.5 / 86400000.
    EXPECT_NEAR(FileTimeOf(dir.filePath("f")), when, 0.5 / 86400000);
    // Checks the time on disk through Qt itself, so SetFileTime and FileTimeOf can't pass by
    // agreeing on a shared wrong value.
    EXPECT_EQ(QFileInfo(dir.filePath("f")).lastModified(),
              QDateTime(QDate(2001, 9, 8), QTime(7, 6, 4)));
    // A missing file reads as 0.0, and setting its time reports false.
    EXPECT_EQ(FileTimeOf(dir.filePath("missing")), 0.0);
    EXPECT_FALSE(SetFileTime(dir.filePath("missing"), when));
}

TEST_F(UtilitiesRegistryFixture, RegisterExtensionWritesTheAssociationLayout)
{
    const QString program = m_dir.filePath("kestra");
    writeFile(program, "");
    // The extension is given in upper case. The cases show the keys written under the lower-case
    // name and found again whatever case the lookup path uses.
    RegisterExtension("ZIP", program, "/opt/icons/zip.png");

    struct Case
    {
        QString key;
        QString expected;
    };
    // The default value of .zip names the class KESTRA3.zip. The class holds a description, the
    // icon path with ",0" appended, and an open command that passes the file in quotes.
    const std::vector<Case> cases = {
        {".zip", "KESTRA3.zip"},
        {".ZIP", "KESTRA3.zip"},
        {"KESTRA3.zip", "zip Archive"},
        {"KESTRA3.ZIP\\DefaultIcon", "/opt/icons/zip.png,0"},
        {"kestra3.zip\\shell\\open\\command", program + " \"%1\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(ReadRegString(RegistryRoot::ClassesRoot, c.key, "")), s(c.expected))
            << s(c.key);
    // The association is tested the way the application does it.
    EXPECT_EQ(s(ReadRegString(RegistryRoot::ClassesRoot, ".zip", "").toUpper()), "KESTRA3.ZIP");

    // The program path does not exist, so nothing is written: neither the dot key nor the class
    // key.
    RegisterExtension("rar", m_dir.filePath("no-such-program"), "icon");
    EXPECT_FALSE(store().keyExists(RegistryRoot::ClassesRoot, ".rar"));
    EXPECT_FALSE(store().keyExists(RegistryRoot::ClassesRoot, "KESTRA3.rar"));
}

TEST_F(UtilitiesRegistryFixture, UnregisterExtensionRemovesOnlyWhatItWrote)
{
    const QString program = m_dir.filePath("kestra");
    writeFile(program, "");
    const RegistryRoot root = RegistryRoot::ClassesRoot;

    // Plain case: everything goes.
    RegisterExtension("arj", program, "icon");
    // Unregistering with "ARJ" removes keys registered as "arj", so removal ignores case too.
    UnregisterExtension("ARJ");
    EXPECT_FALSE(store().keyExists(root, ".arj"));
    EXPECT_FALSE(store().keyExists(root, "KESTRA3.arj"));

    // Another program keeps a sub-key below the dot key: it and the dot key stay.
    RegisterExtension("zip", program, "icon");
    // The sub-keys of .zip belong to another program. Unregistering must clear only its own
    // default value and the class key, and leave .zip and its sub-keys, including a value set to
    // empty text.
    WriteRegString(root, ".zip\\OpenWithProgids", "Other.zip", "");
    WriteRegString(root, ".zip\\ShellNew", "NullFile", "");
    UnregisterExtension("zip");
    EXPECT_TRUE(store().keyExists(root, ".zip"));
    EXPECT_FALSE(store().value(root, ".zip", "").has_value());
    // ReadRegString gives empty text for both a missing and an empty value, so the store is asked
    // directly whether NullFile still exists.
    EXPECT_EQ(s(ReadRegString(root, ".zip\\ShellNew", "NullFile")), "");
    EXPECT_TRUE(store().value(root, ".zip\\ShellNew", "NullFile").has_value());
    EXPECT_EQ(store().subKeyNames(root, ".zip"), QStringList({"OpenWithProgids", "ShellNew"}));
    EXPECT_FALSE(store().keyExists(root, "KESTRA3.zip"));

    // The dot key names another program: its value stays.
    RegisterExtension("lzh", program, "icon");
    // Once the default value of .lzh names another class, unregistering leaves that value alone
    // but still removes its own class key.
    WriteRegString(root, ".lzh", "", "Other.lzh");
    UnregisterExtension("lzh");
    EXPECT_EQ(s(ReadRegString(root, ".lzh", "")), "Other.lzh");
    EXPECT_FALSE(store().keyExists(root, "KESTRA3.lzh"));
}

TEST_F(UtilitiesRegistryFixture, HelpersReadWriteListAndDeleteTrees)
{
    const RegistryRoot root = RegistryRoot::CurrentUser;
    WriteRegString(root, "Software\\Kestra", "", "default");
    WriteRegString(root, "Software\\Kestra", "Path", "/opt/kestra");
    WriteRegString(root, "Software\\Kestra\\A\\Deep", "x", "1");
    WriteRegString(root, "Software\\Kestra\\B", "y", "2");
    WriteRegString(root, "Software\\Other", "z", "3");

    // Key paths and value names are both matched without regard to case.
    EXPECT_EQ(s(ReadRegString(root, "software\\KESTRA", "path")), "/opt/kestra");
    EXPECT_EQ(s(ReadRegString(root, "Software\\Kestra", "")), "default");
    EXPECT_EQ(s(ReadRegString(root, "Software\\Kestra", "absent")), "");
    // The default value appears in the name list as an empty name. Deleting "PATH" below removes
    // "Path".
    EXPECT_EQ(RegValueNames(root, "Software\\Kestra"), QStringList({"", "Path"}));
    EXPECT_EQ(RegSubKeyNames(root, "Software\\Kestra"), QStringList({"A", "B"}));
    // Listing at the empty path gives the top-level keys under the root.
    EXPECT_EQ(RegSubKeyNames(root, ""), QStringList({"Software"}));

    DeleteRegValue(root, "Software\\Kestra", "PATH");
    EXPECT_EQ(RegValueNames(root, "Software\\Kestra"), QStringList({""}));

    // DeleteRegKeyTree on the empty path deletes nothing, so the whole root can't be wiped this
    // way.
    DeleteRegKeyTree(root, "");
    EXPECT_TRUE(store().keyExists(root, "Software\\Kestra"));
    DeleteRegKeyTree(root, "Software\\Kestra");
    EXPECT_FALSE(store().keyExists(root, "Software\\Kestra"));
    // Deleting one tree leaves its sibling key and values in place.
    EXPECT_EQ(s(ReadRegString(root, "Software\\Other", "z")), "3");
}

TEST_F(UtilitiesRegistryFixture, MergeRegFileAppliesValuesDeletionsAndKeyRemovals)
{
    const RegistryRoot cr = RegistryRoot::ClassesRoot, cu = RegistryRoot::CurrentUser;
    WriteRegString(cu, "Software\\K", "Gone", "old");
    WriteRegString(cu, "Software\\K", "Kept", "old");
    WriteRegString(cr, "Old\\Sub", "v", "1");
    WriteRegString(cr, "Keep", "v", "1");

    // The body covers CRLF line ends, a blank first line and comment lines, and "@" for the
    // default value. It has quoted strings with escaped quotes, backslashes and an "=" inside, and
    // "=-" to delete a value. It also has a dword in hexadecimal (1f gives 31), a hex(2) value
    // continued with a trailing backslash and a plain hex value. Last come a
    // HKEY_LOCAL_MACHINE\SOFTWARE\Classes path, an HKEY_USERS key, and a [-...] line removing a
    // key tree, followed by a value line.
    const QString body = "\r\n"
                         "[HKEY_CLASSES_ROOT\\.abc]\r\n"
                         "@=\"Abc.File\"\r\n"
                         "\"Quoted\"=\"say \\\"hi\\\" in C:\\\\dir = here\"\r\n"
                         "\r\n"
                         "; a comment\r\n"
                         "[HKEY_CURRENT_USER\\Software\\K]\r\n"
                         "\"Gone\"=-\r\n"
                         "\"Num\"=dword:0000001f\r\n"
                         "\"Expand\"=hex(2):25,00,41,00,\\\r\n"
                         "  25,00,00,00\r\n"
                         "\"Bytes\"=hex:01,02\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.def]\r\n"
                         "@=\"Def.File\"\r\n"
                         "[HKEY_USERS\\.DEFAULT\\Ignored]\r\n"
                         "\"a\"=\"b\"\r\n"
                         "[-HKEY_CLASSES_ROOT\\Old]\r\n"
                         "\"after\"=\"ignored\"\r\n";

    struct Variant
    {
        const char *name;
        QByteArray bytes;
    };
    // Starts with a byte order mark followed by the raw UTF-16 units of the text, so the second
    // header form is checked in that encoding.
    QByteArray utf16("\xFF\xFE", 2);
    const QString version5 = "Windows Registry Editor Version 5.00" + body;
    utf16.append(reinterpret_cast<const char *>(version5.utf16()), version5.size() * 2);
    const std::vector<Variant> variants = {{"REGEDIT4", ("REGEDIT4" + body).toUtf8()},
                                           {"version 5, UTF-16", utf16}};
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        const QString file = m_dir.filePath("merge.reg");
        writeFile(file, v.bytes);
        ASSERT_TRUE(MergeRegFile(file));
        // The checks that follow show several rules. Classes under HKEY_LOCAL_MACHINE land in
        // ClassesRoot, and the plain hex value is not stored. HKEY_USERS is skipped. Old goes with
        // its sub-key while Keep stays, and looking up "quoted" finds "Quoted".
        EXPECT_EQ(s(*store().value(cr, ".abc", "")), "Abc.File");
        EXPECT_EQ(s(*store().value(cr, ".abc", "quoted")), "say \"hi\" in C:\\dir = here");
        EXPECT_FALSE(store().value(cu, "Software\\K", "Gone").has_value());
        EXPECT_EQ(s(*store().value(cu, "Software\\K", "Kept")), "old");
        EXPECT_EQ(s(*store().value(cu, "Software\\K", "Num")), "31");
        EXPECT_EQ(s(*store().value(cu, "Software\\K", "Expand")), "%A%");
        EXPECT_FALSE(store().value(cu, "Software\\K", "Bytes").has_value());
        EXPECT_EQ(s(*store().value(cr, ".def", "")), "Def.File");
        EXPECT_FALSE(store().keyExists(cr, "Old"));
        EXPECT_TRUE(store().keyExists(cr, "Keep"));
        EXPECT_FALSE(store().keyExists(cu, ".DEFAULT"));
        // Undo the parts that the next variant must redo.
        WriteRegString(cu, "Software\\K", "Gone", "old");
        WriteRegString(cr, "Old\\Sub", "v", "1");
        DeleteRegKeyTree(cr, ".abc");
    }

    // Not a registry file: nothing is merged.
    const QString bad = m_dir.filePath("bad.reg");
    // This file has a key and a value but no header line. It is refused, and nothing in it is
    // applied.
    writeFile(bad, "[HKEY_CLASSES_ROOT\\.bad]\n@=\"x\"\n");
    EXPECT_FALSE(MergeRegFile(bad));
    EXPECT_FALSE(store().keyExists(cr, ".bad"));
    EXPECT_FALSE(MergeRegFile(m_dir.filePath("missing.reg")));

    // RunFile hands .reg files to the merge.
    writeFile(m_dir.filePath("run.REG"), "REGEDIT4\n[HKEY_CURRENT_USER\\Run]\n\"r\"=\"1\"\n");
    // The extension is upper case and the lines end in LF only. RunFile still picks the merge, and
    // the merge accepts these line ends.
    EXPECT_TRUE(RunFile(m_dir.filePath("run.REG"), ""));
    EXPECT_EQ(s(ReadRegString(cu, "Run", "r")), "1");
}

TEST(UtilitiesShortcut, CreateShortcutWritesAnExecutableLauncher)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name holds spaces and a percent sign, so the URL line must encode both (%20, %25) while
    // the Name line keeps them unchanged.
    const QString document = dir.filePath("My 100% doc.txt");
    writeFile(document, "text");
    const QString program = dir.filePath("tool");
    writeScript(program, "exit 0\n");

    struct Case
    {
        QString target;
        QStringList lines;
    };
    // A document becomes a Link entry with a file URL. An executable becomes an Application entry
    // whose Exec line quotes the path.
    const std::vector<Case> cases = {
        {document,
         {"Type=Link", "URL=file://" + dir.path() + "/My%20100%25%20doc.txt",
          "Name=My 100% doc.txt"}},
        {program, {"Type=Application", "Exec=\"" + program + "\"", "Name=tool"}},
    };
    for (const Case &c : cases) {
        // The Desktop folder does not exist yet, so CreateShortcut has to make it. Both cases
        // write the same path, the second replacing the first.
        const QString link = dir.filePath("Desktop/link.desktop");
        ASSERT_TRUE(CreateShortcut(link, c.target)) << s(c.target);
        const QString text = QString::fromUtf8(readFile(link));
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << s(text);
        for (const QString &line : c.lines)
            EXPECT_TRUE(text.split('\n').contains(line)) << s(line) << " in\n" << s(text);
        EXPECT_TRUE(QFileInfo(link).isExecutable());
    }
    // An empty link path reports failure instead of writing anything.
    EXPECT_FALSE(CreateShortcut("", document));
}

namespace {

// A stand-in for xdg-email on PATH: records its arguments and exits with a chosen status.
class UtilitiesFakeMailTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // PATH is saved here and restored in TearDown. While the test runs it holds only the bin
        // folder, so the script there is the xdg-email that is found.
        m_savedPath = qgetenv("PATH");
        m_bin = m_dir.filePath("bin");
        // The script prints each argument on its own line into the file named by FAKE_ARGS. It
        // then exits with the number stored in the file named by FAKE_STATUS, which setStatus
        // writes for each case.
        writeScript(m_bin + "/xdg-email",
                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_ARGS\"\n"
                    "read code < \"$FAKE_STATUS\"\nexit $code\n");
        qputenv("PATH", m_bin.toUtf8());
        qputenv("FAKE_ARGS", m_dir.filePath("args").toUtf8());
        qputenv("FAKE_STATUS", m_dir.filePath("status").toUtf8());
        writeFile(m_dir.filePath("archive.zip"), "PK");
        // The caption is changed so the checks can tell that prompts use the current main caption.
        Prompts::setMainCaption("Kestra test");
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        Prompts::setMainCaption("Kestra");
    }
    void setStatus(int status) { writeFile(m_dir.filePath("status"), QByteArray::number(status)); }
    QStringList arguments()
    {
        // Arguments come back one per line with empty lines dropped, so an argument that holds a
        // newline arrives as several entries.
        return QString::fromUtf8(readFile(m_dir.filePath("args"))).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    QString m_bin;
};

} // namespace

TEST_F(UtilitiesFakeMailTool, SendMailMapsResultsOntoTheMailTable)
{
    struct Case
    {
        const char *why;
        int toolStatus; // -1: no tool on PATH
        QString attachment;
        int result;
        QString text;
    };
    const QString archive = m_dir.filePath("archive.zip");
    // Tool status maps to result as follows. 0 gives 0 with no prompt, 1 and 4 give 2 with
    // "Unknown error.", 2 gives 11 and 5 gives 12. Status 3, or no tool at all, gives 1 with "User
    // Abort!". A missing attachment gives 11 even when the tool would succeed.
    const std::vector<Case> cases = {
        {"sent", 0, archive, 0, ""},
        {"tool missing", -1, archive, 1, "User Abort!"},
        {"tool lacks a helper", 3, archive, 1, "User Abort!"},
        {"tool finds no file", 2, archive, 11, "Cannot find the attachment"},
        {"tool cannot read", 5, archive, 12, "Cant open the attachment."},
        {"action failed", 4, archive, 2, "Unknown error."},
        {"bad arguments", 1, archive, 2, "Unknown error."},
        {"attachment missing", 0, m_dir.filePath("gone.zip"), 11, "Cannot find the attachment"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The argument file is removed first, so a stale one from the previous case can't be read.
        QFile::remove(m_dir.filePath("args"));
        if (c.toolStatus < 0)
            qputenv("PATH", m_dir.filePath("empty").toUtf8());
        else
            setStatus(c.toolStatus);
        ScriptedPrompts prompts;
        ScopedPrompts scope(&prompts);
        EXPECT_EQ(SendMail("Archive archive.zip", " ", " ", " ", " ", " ", c.attachment,
                           "archive.zip", true),
                  c.result);
        // PATH is put back after every case, since the tool-missing case points it at a folder
        // with nothing in it.
        qputenv("PATH", m_bin.toUtf8());
        // Success asks nothing. Each failure shows exactly one message, with only an OK button,
        // under the caption set in SetUp.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(prompts.asked.isEmpty());
        } else {
            ASSERT_EQ(prompts.asked.size(), 1);
            EXPECT_EQ(s(prompts.asked[0].text), s(c.text));
            EXPECT_EQ(s(prompts.asked[0].caption), "Kestra test");
            EXPECT_EQ(prompts.asked[0].buttons, QList<Prompts::Button>{Prompts::Button::Ok});
        }
    }
}

TEST_F(UtilitiesFakeMailTool, SendMailRefusesAnUnreadableAttachmentBeforeStartingTheTool)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString archive = m_dir.filePath("archive.zip");
    // Only the owner's write bit is left, so reading fails for a normal user.
    QFile::setPermissions(archive, QFileDevice::WriteOwner);
    setStatus(0);
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    EXPECT_EQ(SendMail("s", "b", "", "", "", "", archive, "archive.zip", false), 12);
    // No argument file means the tool never ran: the attachment was checked before starting it.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("args")));
}

TEST_F(UtilitiesFakeMailTool, SendMailPassesSubjectBodyAttachmentAndRecipient)
{
    setStatus(0);
    const QString archive = m_dir.filePath("archive.zip");
    EXPECT_EQ(SendMail("Subject line", "Body\ntext", "Me", "me@example.org", "You",
                       "you@example.org", archive, "archive.zip", true),
              0);
    // "Body\ntext" splits into two entries because arguments() reads one entry per line. The
    // sender's name and address and the recipient's name do not appear. The recipient address
    // comes last, after the attachment.
    EXPECT_EQ(arguments(), QStringList({"--utf8", "--subject", "Subject line", "--body", "Body",
                                        "text", "--attach", archive, "you@example.org"}));

    // Blank body and recipient are left out.
    EXPECT_EQ(SendMail("S", " ", " ", " ", " ", " ", archive, "archive.zip", true), 0);
    // Fields holding a single space count as blank: no --body is passed and no recipient is added.
    EXPECT_EQ(arguments(), QStringList({"--utf8", "--subject", "S", "--attach", archive}));
}

namespace {

// Runs fn with an event pump that calls onPump each time the wait loop pumps.
class PumpScope
{
public:
    // Installs onPump for the life of the scope. The destructor installs an empty callback, so the
    // hook never outlives the lambda's captures.
    explicit PumpScope(std::function<void()> onPump) { EventPump::install(std::move(onPump)); }
    ~PumpScope() { EventPump::install({}); }
};

bool processAlive(pid_t pid)
{
    // Signal 0 sends nothing; kill only checks that the process exists and may be signalled.
    return ::kill(pid, 0) == 0;
}

} // namespace

TEST(UtilitiesRunFileAndWait, ReportsAFileThatCannotBeStarted)
{
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    Prompts::setMainCaption("Main window");
    // The prompt must use the caption in effect at the time of the call, which is restored right
    // after.
    EXPECT_FALSE(RunFileAndWait("/no/such/file.txt", ""));
    Prompts::setMainCaption("Kestra");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(s(prompts.asked[0].text), "Unable to run or open this file");
    EXPECT_EQ(s(prompts.asked[0].caption), "Main window");
    EXPECT_EQ(s(prompts.asked[0].kind), "message");
}

TEST(UtilitiesRunFileAndWait, WaitsForTheEndAndHonoursItsTwoFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath("pid");
    const QString done = dir.filePath("done");
    const QString program = dir.filePath("worker.sh");
    // Records its pid and the parameters, works for a while, then marks that it ended.
    // Sleeps in tenths of a second so that a killed worker leaves no long-lived child behind.
    writeScript(program,
                "echo $$ > \"" + pidFile.toUtf8() + "\"\nprintf '%s\\n' \"$@\" > \"" +
                    dir.filePath("params").toUtf8() +
                    "\"\ni=0\nwhile [ $i -lt \"$1\" ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
                    ": > \"" +
                    done.toUtf8() + "\"\n");

    // Runs to its end: the flags left set from before are cleared on entry.
    StopWaiting = true;
    // Both flags start set. If they weren't cleared on entry, the call would return at once and
    // done would be missing.
    TerminateWaiting = true;
    int pumps = 0;
    {
        PumpScope pump([&] { ++pumps; });
        // "10" makes the script loop ten times for 0.1 s, about one second. The quoted pair
        // reaches the script as one parameter, as the params check below shows.
        EXPECT_TRUE(RunFileAndWait(program, "10 \"two words\""));
    }
    EXPECT_TRUE(QFileInfo::exists(done));
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(QString::fromUtf8(readFile(dir.filePath("params"))), "10\ntwo words\n");

    struct Case
    {
        const char *flag;
        bool *set;
        bool stillRunning;
    };
    // TerminateWaiting must end the worker, while StopWaiting must return and leave it running.
    // Each case holds a pointer to its global flag, so one loop covers both.
    const std::vector<Case> cases = {{"TerminateWaiting", &TerminateWaiting, false},
                                     {"StopWaiting", &StopWaiting, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flag);
        QFile::remove(pidFile);
        QFile::remove(done);
        const auto started = std::chrono::steady_clock::now();
        {
            // The flag is set only once the pid file has content. The shell creates the file
            // before echo writes to it, so the file existing could still mean the pid isn't there
            // yet.
            PumpScope pump([&] {
                if (QFileInfo::exists(pidFile) && !readFile(pidFile).isEmpty())
                    *c.set = true;
            });
            // "300" would run for about 30 s. Returning well inside the 10-second bound below
            // shows the flag cut the wait short, and RunFileAndWait still reports true.
            EXPECT_TRUE(RunFileAndWait(program, "300"));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt());
        ASSERT_GT(pid, 0);
        EXPECT_EQ(processAlive(pid), c.stillRunning);
        // A missing done file proves the worker never reached its end on its own.
        EXPECT_FALSE(QFileInfo::exists(done));
        // Under StopWaiting the worker is still alive, so it is killed here to keep it from
        // outliving the test.
        if (processAlive(pid))
            ::kill(pid, SIGKILL); // the worker this test started
    }
    // The case loop leaves each flag set. They are globals, so they are cleared for whatever runs
    // next.
    StopWaiting = TerminateWaiting = false;
}
