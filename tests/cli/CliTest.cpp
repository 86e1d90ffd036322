// End-to-end tests of kestra-cli: the built program is run as a child process on containers the
// tests build, and its exit status, its output and the files it writes are checked.

#include "tests/support/GameContainers.h"
#include "tests/support/StoredRar.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using GameContainers::Entry;
using GameContainers::Layout;

namespace {

// Outcome of one run; exitCode stays -1 when the program is missing, times out or does not exit
// normally, so a test's exit-code check fails in each of these cases too. out and err hold the
// whole of stdout and stderr.
struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs kestra-cli with stdin not a terminal (so nothing is asked), in workFolder if given.
CliResult runCli(const QStringList &arguments, const QString &workFolder = {},
                 const QMap<QString, QString> &environment = {})
{
    CliResult result;
    // The program comes from the build folder named at run time when there is one, otherwise from
    // the path compiled in as KESTRA_CLI_PROGRAM.
    const QString buildFolder = TestSupport::buildFolder();
    const QString program = buildFolder.isEmpty() ? QStringLiteral(KESTRA_CLI_PROGRAM)
                                                  : buildFolder + QStringLiteral("kestra-cli");
    // Reported as a failure of the calling test rather than an abort; the returned -1 makes the
    // caller's own checks fail as well.
    if (!QFileInfo(program).isExecutable()) {
        ADD_FAILURE() << "kestra-cli not found at " << program.toStdString();
        return result;
    }
    QProcess process;
    if (!workFolder.isEmpty())
        process.setWorkingDirectory(workFolder);
    // The child gets the parent's environment unchanged unless extra variables are given; then
    // they are added to a copy of it, replacing variables of the same name.
    if (!environment.isEmpty()) {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.begin(); it != environment.end(); ++it)
            variables.insert(it.key(), it.value());
        process.setProcessEnvironment(variables);
    }
    process.start(program, arguments);
    // Closing the write channel gives the child end of input at once, so anything it reads from
    // stdin returns instead of waiting for the timeout.
    process.closeWriteChannel();
    // A minute per run; on timeout the child is killed and waited for so it does not outlive the
    // test, and the failure names the arguments.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "kestra-cli did not finish: " << arguments.join(' ').toStdString();
        return result;
    }
    // A crash counts as -1, never as whatever exit code the process reported.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is read only after the process has ended, and both streams are decoded as UTF-8.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Failure text for the tests: the exit status, then stdout and stderr in full.
std::string describe(const CliResult &result)
{
    return ("exit " + QString::number(result.exitCode) + "\nstdout:\n" + result.out +
            "\nstderr:\n" + result.err)
        .toStdString();
}

// HOG is the one layout here whose entries have no folders.
bool hasFolders(Layout layout)
{
    return layout != Layout::Hog;
}

// Entries whose names fit the layout's name field; folders where the layout keeps them. One
// entry lies past the first 64 KiB, one is empty, one is exactly 121 bytes.
std::vector<Entry> entriesFor(Layout layout)
{
    // Names follow the layout: flat names for HOG, names with folders where the name field is at
    // least 16 wide, and short upper-case names with a one-letter folder for narrower fields.
    const int width = GameContainers::nameFieldWidth(layout);
    std::vector<QByteArray> names;
    if (!hasFolders(layout))
        names = {"level01.rdl", "descent.txb", "empty.pcx", "big.raw"};
    else if (width >= 16)
        names = {"maps/e1m1.bsp", "snd/door.wav", "empty.lmp", "maps/big.raw"};
    else
        names = {"E1M1", "M/DOOR", "EMPTY", "M/BIG"};
    // Sizes pair with names by position; each of the three name lists holds four names, so every
    // name finds its size, and pattern is seeded with the entry's position plus one.
    const std::vector<qint64> sizes = {4000, 121, 0, 70000};
    std::vector<Entry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({names[i], GameContainers::pattern(sizes[i], int(i) + 1)});
    return entries;
}

// The part after the last '/', or the whole name when there is none (lastIndexOf gives -1, so mid
// starts at 0): "maps/e1m1.bsp" gives "e1m1.bsp", "E1M1" stays "E1M1".
QString fileNameOf(const QByteArray &storedName)
{
    const QString name = QString::fromLatin1(storedName);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Relative names of all files below folder, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Parameterised by layout: SetUp writes a container named game plus the layout's extension holding
// the four entries, and each test reads it back through the program.
class ContainerTest : public ::testing::TestWithParam<Layout>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_entries = entriesFor(GetParam());
        m_archive =
            m_temp.filePath(QStringLiteral("game") + GameContainers::extensionOf(GetParam()));
        ASSERT_TRUE(GameContainers::write(m_archive, GetParam(), m_entries));
    }

    // A path below the test's temporary folder; nothing is created.
    QString folder(const QString &name) const { return m_temp.filePath(name); }

    QTemporaryDir m_temp;
    std::vector<Entry> m_entries;
    QString m_archive;
};

TEST_P(ContainerTest, ListJsonReportsEveryEntryInOrder)
{
    const CliResult result = runCli({"list", "--json", m_archive});
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << describe(result);
    ASSERT_TRUE(document.isArray());
    const QJsonArray array = document.array();
    // One object per entry; the loop below also requires them in the order they were written.
    ASSERT_EQ(array.size(), qsizetype(m_entries.size()));

    const QDateTime archiveTime = QFileInfo(m_archive).lastModified();
    // Taken after the run has finished, so for HOG the listed time lies shortly before it; the
    // check allows 60 seconds either way.
    const QDateTime listedAt = QDateTime::currentDateTime();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        SCOPED_TRACE(m_entries[i].name.toStdString());
        const QJsonObject object = array.at(qsizetype(i)).toObject();
        const QString stored = QString::fromLatin1(m_entries[i].name);
        EXPECT_EQ(object.value("path").toString(), stored);
        EXPECT_EQ(object.value("name").toString(), fileNameOf(m_entries[i].name));
        // The folder field is the stored name without its file name, trailing slash kept:
        // "maps/e1m1.bsp" gives "maps/", a name without a folder gives "".
        EXPECT_EQ(object.value("folder").toString(),
                  stored.left(stored.size() - fileNameOf(m_entries[i].name).size()));
        // The defaults make a missing field fail: -1 for the sizes, true for encrypted; packed is
        // 0 in every listing checked here.
        EXPECT_EQ(object.value("size").toInteger(-1), m_entries[i].data.size());
        EXPECT_EQ(object.value("packed").toInteger(-1), 0);
        EXPECT_EQ(object.value("encrypted").toBool(true), false);
        const QString crc = object.value("crc").toString();
        // HOG entries list the CRC FFFFFFFF; the other layouts list none.
        EXPECT_EQ(crc, GetParam() == Layout::Hog ? QStringLiteral("FFFFFFFF") : QString());

        // Directory containers carry the archive's own time; HOG entries the time of listing.
        const QDateTime time = QDateTime::fromString(object.value("time").toString(), Qt::ISODate);
        ASSERT_TRUE(time.isValid()) << object.value("time").toString().toStdString();
        const QDateTime expected = GetParam() == Layout::Hog ? listedAt : archiveTime;
        EXPECT_LE(std::llabs(time.secsTo(expected)), 60)
            << time.toString(Qt::ISODate).toStdString();
    }
}

TEST_P(ContainerTest, ExtractWithoutEntriesWritesEveryEntry)
{
    struct Case
    {
        const char *label;
        QStringList options;
        bool keepsFolders;
    };
    // The first case keeps folders only where the layout has them, so for HOG both cases expect
    // the same flat names.
    const std::vector<Case> cases = {
        {"folder names kept", {}, hasFolders(GetParam())},
        {"flat", {"--flat"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A separate output folder per case, so the flat case cannot see files left by the other.
        const QString out = folder(QStringLiteral("out-") + c.label);
        const CliResult result =
            runCli(QStringList{"extract", "-o", out} + c.options + QStringList{m_archive});
        ASSERT_EQ(result.exitCode, 0) << describe(result);

        QStringList expectedFiles;
        for (const Entry &entry : m_entries) {
            // Within each entry set the file names are distinct, so flattening never makes two
            // entries compete for one file.
            const QString relative =
                c.keepsFolders ? QString::fromLatin1(entry.name) : fileNameOf(entry.name);
            expectedFiles.append(relative);
            EXPECT_EQ(TestSupport::readFile(out + '/' + relative), entry.data)
                << relative.toStdString();
        }
        expectedFiles.sort();
        // The exact set of files is compared, so nothing extra may be written.
        EXPECT_EQ(filesBelow(out), expectedFiles);
    }
}

TEST_P(ContainerTest, ExtractNamedEntriesWritesOnlyThose)
{
    // The second entry by its exact listed name, the fourth through a mask on its file name.
    const Entry &exact = m_entries[1];
    const Entry &masked = m_entries[3];
    // "*" plus the last three characters of the fourth entry's file name: "big.raw" gives "*raw",
    // "M/BIG" gives "*BIG"; no other entry's file name ends the same way.
    const QString mask = QStringLiteral("*") + fileNameOf(masked.name).right(3);
    const QString out = folder(QStringLiteral("named"));
    const CliResult result =
        runCli({"extract", "-o", out, m_archive, QString::fromLatin1(exact.name), mask});
    ASSERT_EQ(result.exitCode, 0) << describe(result);

    // Both come out under their full stored names, since folder names are kept by default.
    QStringList expectedFiles = {QString::fromLatin1(exact.name), QString::fromLatin1(masked.name)};
    expectedFiles.sort();
    EXPECT_EQ(filesBelow(out), expectedFiles);
    EXPECT_EQ(TestSupport::readFile(out + '/' + QString::fromLatin1(exact.name)), exact.data);
    EXPECT_EQ(TestSupport::readFile(out + '/' + QString::fromLatin1(masked.name)), masked.data);
}

// One instantiation per layout from allLayouts; the test names come from layoutName, which gtest
// requires to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, ContainerTest, ::testing::ValuesIn(GameContainers::allLayouts()),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                             return std::string(GameContainers::layoutName(info.param));
                         });

// A PAK container of the four entries with folders, plus its bytes as written, so a test can show
// that a command left the file untouched.
class PakTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        m_entries = entriesFor(Layout::Pack);
        m_archive = m_temp.filePath(QStringLiteral("maps.pak"));
        ASSERT_TRUE(GameContainers::write(m_archive, Layout::Pack, m_entries));
        m_bytes = TestSupport::readFile(m_archive);
    }

    QTemporaryDir m_temp;
    std::vector<Entry> m_entries;
    QString m_archive;
    QByteArray m_bytes;
};

TEST_F(PakTest, ExtractDefaultsToTheCurrentFolder)
{
    const QString work = m_temp.filePath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    // Without -o the entry is written below the child's working folder, keeping its folder.
    const CliResult result = runCli({"extract", m_archive, "maps/e1m1.bsp"}, work);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(filesBelow(work), QStringList{"maps/e1m1.bsp"});
    EXPECT_EQ(TestSupport::readFile(work + "/maps/e1m1.bsp"), m_entries[0].data);
}

TEST_F(PakTest, OptionsMayStandAnywhereAndTakeInlineValues)
{
    struct Case
    {
        QStringList arguments; // "OUT" stands for the output folder
        QStringList expectedFiles;
    };
    // The first case puts options after the archive and the names; the second uses an option with
    // an inline value and "--", after which the next argument is taken as an entry name.
    const std::vector<Case> cases = {
        {{"extract", m_archive, "maps/e1m1.bsp", "-o", "OUT", "--flat"}, {"e1m1.bsp"}},
        {{"extract", "--password=unused", "-o", "OUT", m_archive, "--", "snd/door.wav"},
         {"snd/door.wav"}},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const QString out = m_temp.filePath(QStringLiteral("anywhere%1").arg(run++));
        QStringList arguments = c.arguments;
        // The anchored pattern replaces only an argument that is exactly "OUT", leaving other
        // arguments alone even if they contain those letters.
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
        const CliResult result = runCli(arguments);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        EXPECT_EQ(filesBelow(out), c.expectedFiles);
    }
}

TEST_F(PakTest, UnmatchedEntryNamesFailWithoutWriting)
{
    struct Case
    {
        QStringList names;
        QString reported;
    };
    // A file name without its folder and a name in another case both miss, and one unmatched mask
    // fails the run even though the other name matches.
    const std::vector<Case> cases = {
        {{"maps/missing.bsp"}, "maps/missing.bsp"},
        // Names are matched exactly: folder and case must agree.
        {{"e1m1.bsp"}, "e1m1.bsp"},
        {{"MAPS/E1M1.BSP"}, "MAPS/E1M1.BSP"},
        {{"maps/e1m1.bsp", "*.nothing"}, "*.nothing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(' ').toStdString());
        const QString out = m_temp.filePath(QStringLiteral("unmatched"));
        const CliResult result = runCli(QStringList{"extract", "-o", out, m_archive} + c.names);
        // Exit 1, the failing name on stderr, and nothing extracted, not even an entry that did
        // match; filesBelow of the never-created folder is empty.
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_TRUE(result.err.contains(c.reported)) << describe(result);
        EXPECT_TRUE(filesBelow(out).isEmpty());
    }
}

TEST_F(PakTest, WritingOperationsFailAndLeaveTheArchiveAlone)
{
    const QString newFile = m_temp.filePath(QStringLiteral("new.txt"));
    TestSupport::writeFile(newFile, "fresh bytes");
    // Adding in two modes, deleting and setting a comment are all refused for a PAK: exit 1, an
    // "error: " line naming the kind, and the archive unchanged.
    const std::vector<QStringList> commands = {
        {"add", m_archive, newFile},
        {"add", "--mode", "update", "--level", "0", m_archive, newFile},
        {"delete", m_archive, "maps/e1m1.bsp"},
        {"comment", m_archive, "--set", "a comment"},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CliResult result = runCli(command);
        EXPECT_EQ(result.exitCode, 1) << describe(result);
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("error: "))) << describe(result);
        EXPECT_TRUE(result.err.contains(QStringLiteral("Pak Archive"))) << describe(result);
        EXPECT_EQ(TestSupport::readFile(m_archive), m_bytes);
    }
}

TEST_F(PakTest, ReadingCommandsSucceed)
{
    struct Case
    {
        QStringList arguments;
        QStringList expectedInOutput;
    };
    // The totals follow from the sizes in entriesFor: 4000 + 121 + 0 + 70000 = 74121 bytes.
    // "comment" on an archive without one succeeds and prints nothing but white space.
    const std::vector<Case> cases = {
        {{"list", m_archive},
         {"maps/e1m1.bsp", "snd/door.wav", "empty.lmp", "maps/big.raw", "4 entries, 74121 bytes"}},
        {{"test", m_archive}, {"no errors"}},
        {{"comment", m_archive}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult result = runCli(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        for (const QString &text : c.expectedInOutput) {
            EXPECT_TRUE(result.out.contains(text)) << text.toStdString() << "\n"
                                                   << describe(result);
        }
        if (c.expectedInOutput.isEmpty()) {
            EXPECT_TRUE(result.out.trimmed().isEmpty()) << describe(result);
        }
    }
}

// Writing operations and the terminal questions, through the ZIP row (skipped when its
// modules are not built).
class ZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // The kinds table decides whether the test runs: its fourth line (index 3, after the
        // column titles) must be row 3, _Zip, with two "yes" columns, or the test is skipped.
        const CliResult kinds = runCli({"kinds"});
        const QStringList lines = kinds.out.split(QLatin1Char('\n'));
        if (lines.size() < 4 ||
            !QRegularExpression(QStringLiteral("^\\s*3\\s+_Zip\\s.*\\syes\\s+yes\\s"))
                 .match(lines.at(3))
                 .hasMatch())
            SKIP_MISSING_PEER() << "the ZIP row cannot list here (modules not built)";
        m_work = m_temp.filePath(QStringLiteral("work"));
        // a.txt holds 11 bytes and b.txt 5000, the sizes the listings below expect.
        TestSupport::writeFile(m_work + "/src/a.txt", "first file\n");
        TestSupport::writeFile(m_work + "/src/sub/b.txt", GameContainers::pattern(5000, 7));
        // Only a path; each test's first add creates the archive.
        m_archive = m_temp.filePath(QStringLiteral("kit.zip"));
    }

    // Entry path -> size, from list --json.
    QMap<QString, qint64> listed(const QString &archive)
    {
        // The JSON listing as path and size; a missing size becomes -1, and two entries with the
        // same path would collapse into one.
        const CliResult result = runCli({"list", "--json", archive});
        EXPECT_EQ(result.exitCode, 0) << describe(result);
        QMap<QString, qint64> entries;
        for (const QJsonValue &value : QJsonDocument::fromJson(result.out.toUtf8()).array())
            entries.insert(value.toObject().value("path").toString(),
                           value.toObject().value("size").toInteger(-1));
        return entries;
    }

    QTemporaryDir m_temp;
    QString m_work;
    QString m_archive;
};

TEST_F(ZipTest, AddListExtractDeleteAndCommentRoundTrip)
{
    // Run in the work folder, so "src" is stored with the relative names src/a.txt and
    // src/sub/b.txt.
    CliResult result = runCli({"add", m_archive, "src"}, m_work);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(listed(m_archive),
              (QMap<QString, qint64>{{"src/a.txt", 11}, {"src/sub/b.txt", 5000}}));

    const QString out = m_temp.filePath(QStringLiteral("out"));
    result = runCli({"extract", "-o", out, m_archive});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(filesBelow(out), (QStringList{"src/a.txt", "src/sub/b.txt"}));
    EXPECT_EQ(TestSupport::readFile(out + "/src/sub/b.txt"), GameContainers::pattern(5000, 7));

    // delete, comment and test act on the archive left by the steps before, so their order
    // matters.
    result = runCli({"delete", m_archive, "src/a.txt"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    EXPECT_EQ(listed(m_archive), (QMap<QString, qint64>{{"src/sub/b.txt", 5000}}));

    result = runCli({"comment", m_archive, "--set", "kit of parts"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    result = runCli({"comment", m_archive});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
    // The comment comes back as given, followed by a newline.
    EXPECT_EQ(result.out, QStringLiteral("kit of parts\n"));

    result = runCli({"test", m_archive});
    EXPECT_EQ(result.exitCode, 0) << describe(result);
}

TEST_F(ZipTest, AddOptionsShapeTheStoredNames)
{
    // A hidden file that only --hidden brings in; the other cases must leave it out.
    TestSupport::writeFile(m_work + "/src/.hidden", "h");
    struct Case
    {
        QStringList options;
        QStringList expected; // "FULL/" stands for the work folder without its leading "/"
    };
    // With --paths full the stored names hold the whole work folder without its leading slash: a
    // work folder /tmp/x/work gives tmp/x/work/src/a.txt.
    const QString full = m_work.mid(1) + QLatin1Char('/');
    const std::vector<Case> cases = {
        {{}, {"src/a.txt", "src/sub/b.txt"}},
        {{"--paths", "relative"}, {"src/a.txt", "src/sub/b.txt"}},
        {{"--paths", "none"}, {"a.txt", "b.txt"}},
        {{"--paths", "full"}, {full + "src/a.txt", full + "src/sub/b.txt"}},
        {{"--hidden", "--level", "0"}, {"src/.hidden", "src/a.txt", "src/sub/b.txt"}},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // A new archive per case, so names from an earlier case cannot show up.
        const QString archive = m_temp.filePath(QStringLiteral("names%1.zip").arg(run++));
        const CliResult result =
            runCli(QStringList{"add"} + c.options + QStringList{archive, "src"}, m_work);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        QStringList names = listed(archive).keys();
        QStringList expected = c.expected;
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

TEST_F(ZipTest, AddModesDecideWhichFilesGoIn)
{
    struct Case
    {
        const char *mode;
        QMap<QString, qint64> expected; // a.txt starts as 3 bytes and is changed to 7
        bool sourcesRemain;
    };
    const std::vector<Case> cases = {
        {"add", {{"a.txt", 7}, {"c.txt", 1}}, true},
        {"freshen", {{"a.txt", 7}}, true},
        {"update", {{"a.txt", 7}, {"c.txt", 1}}, true},
        {"move", {{"a.txt", 7}, {"c.txt", 1}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString folder = m_temp.filePath(QStringLiteral("mode-") + c.mode);
        const QString archive = folder + "/m.zip";
        // Each mode gets its own folder and archive; a.txt is first added as "old" (3 bytes) and
        // then rewritten as "changed" (7 bytes), and c.txt appears only after the first add.
        TestSupport::writeFile(folder + "/a.txt", "old");
        ASSERT_EQ(runCli({"add", archive, "a.txt"}, folder).exitCode, 0);
        TestSupport::writeFile(folder + "/a.txt", "changed");
        TestSupport::writeFile(folder + "/c.txt", "c");
        // A clearly newer time, so that update and freshen see the change.
        QFile changed(folder + "/a.txt");
        ASSERT_TRUE(changed.open(QIODevice::ReadWrite));
        ASSERT_TRUE(changed.setFileTime(QDateTime::currentDateTime().addSecs(120),
                                        QFileDevice::FileModificationTime));
        changed.close();

        const CliResult result =
            runCli({"add", "--mode", c.mode, archive, "a.txt", "c.txt"}, folder);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        // add and update take both files, freshen only replaces a.txt already in the archive and
        // leaves c.txt out, and move takes both and removes the sources; only a.txt is checked for
        // removal.
        EXPECT_EQ(listed(archive), c.expected);
        EXPECT_EQ(QFileInfo::exists(folder + "/a.txt"), c.sourcesRemain);
    }
}

TEST_F(ZipTest, ExistingFilesFollowTheOverwritePolicy)
{
    // The archive holds src/a.txt with "first file\n"; each case first puts a src/a.txt holding
    // "kept" into its output folder.
    ASSERT_EQ(runCli({"add", m_archive, "src/a.txt"}, m_work).exitCode, 0);
    struct Case
    {
        const char *label;
        QStringList options;
        int exitCode;
        QByteArray content;
        QString reported;
    };
    // An empty reported text is contained in any stderr, so the skip and overwrite cases check
    // only the exit code and the content.
    const std::vector<Case> cases = {
        // No terminal to ask: the file is kept, and the extraction counts as failed.
        {"no terminal", {}, 1, "kept", "not overwritten"},
        {"skip", {"--skip"}, 0, "kept", ""},
        {"overwrite", {"--overwrite"}, 0, "first file\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = m_temp.filePath(QStringLiteral("over-") + c.label);
        TestSupport::writeFile(out + "/src/a.txt", "kept");
        const CliResult result =
            runCli(QStringList{"extract", "-o", out} + c.options + QStringList{m_archive});
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        EXPECT_EQ(TestSupport::readFile(out + "/src/a.txt"), c.content);
        EXPECT_TRUE(result.err.contains(c.reported)) << describe(result);
    }
}

TEST_F(ZipTest, EncryptedEntriesNeedTheRightPassword)
{
    const QString secret = QStringLiteral("s3cret-Word");
    CliResult result = runCli(
        {"add", "--encrypt", "--password", secret, "--paths", "none", m_archive, "src"}, m_work);
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    // The password must never be echoed, neither here nor below when extracting.
    EXPECT_FALSE(result.out.contains(secret) || result.err.contains(secret));
    result = runCli({"list", "--json", m_archive});
    for (const QJsonValue &value : QJsonDocument::fromJson(result.out.toUtf8()).array())
        EXPECT_TRUE(value.toObject().value("encrypted").toBool());

    struct Case
    {
        const char *label;
        QStringList options;
        int exitCode;
        bool written;
        QString reported;
    };
    const std::vector<Case> cases = {
        {"right", {"--password", secret}, 0, true, ""},
        {"wrong", {"--password", "not-it"}, 1, false, "error: "},
        {"none without a terminal", {}, 1, false, "error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString out = m_temp.filePath(QStringLiteral("pw-") + c.label);
        result = runCli(QStringList{"extract", "-o", out} + c.options + QStringList{m_archive});
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        // In the failing cases a.txt must not hold the right content; it may be absent altogether.
        EXPECT_EQ(TestSupport::readFile(out + "/a.txt") == "first file\n", c.written);
        EXPECT_TRUE(result.err.contains(c.reported)) << describe(result);
        EXPECT_FALSE(result.out.contains(secret) || result.err.contains(secret));
        // The wrong password is not echoed either.
        EXPECT_FALSE(result.err.contains(QStringLiteral("not-it")));
    }
}

// AES-256 unless the traditional method is asked for; 7zz names the method of each entry.
TEST_F(ZipTest, EncryptionMethodIsAesUnlessZipCryptoIsAsked)
{
    // 7zz lists each entry's technical fields, its method among them, with -slt; -ppw passes the
    // password.
    if (QStandardPaths::findExecutable("7zz").isEmpty())
        SKIP_MISSING_PEER() << "7zz is not installed";
    struct Case
    {
        const char *label;
        QStringList options;
        const char *method;
    };
    // --zipcrypto is given alone, without --encrypt, and still gives encrypted entries with the
    // ZipCrypto method.
    const std::vector<Case> cases = {
        {"default", {"--encrypt"}, "AES-256"},
        {"zipcrypto", {"--zipcrypto"}, "ZipCrypto"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = m_temp.filePath(QStringLiteral("method-%1.zip").arg(c.label));
        const CliResult result =
            runCli(QStringList{"add"} + c.options +
                       QStringList{"--password", "pw", "--paths", "none", archive, "src"},
                   m_work);
        ASSERT_EQ(result.exitCode, 0) << describe(result);
        QProcess sevenZip;
        sevenZip.start("7zz", {"l", "-slt", "-ppw", archive});
        ASSERT_TRUE(sevenZip.waitForFinished(30000));
        const QString listing = QString::fromUtf8(sevenZip.readAllStandardOutput());
        EXPECT_TRUE(listing.contains(QLatin1String(c.method))) << listing.toStdString();
    }
}

// RAR archives made by the test: stored entries, so the module decodes them with libarchive.
class CliRarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    // Writes bytes to a file in the test's temporary folder and returns its path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_temp.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir m_temp;
    // 12 and 70000 bytes; the times use even seconds because the DOS format stores seconds in
    // steps of two, so they list back unchanged.
    const std::vector<StoredRar::Entry> m_entries = {
        {"notes.txt", "first entry\n", StoredRar::dosTime(2001, 2, 3, 4, 5, 6)},
        {"data/block.bin", GameContainers::pattern(70000, 3),
         StoredRar::dosTime(2020, 12, 31, 23, 59, 58)},
    };
};

// The RAR component raises status events with no text around opening the archive; they must not
// come out as blank lines, and every command stays silent on stderr when nothing goes wrong.
TEST_F(CliRarTest, ListExtractAndTestPrintNothingOnStderr)
{
    const QString archive = write(QStringLiteral("two.rar"), StoredRar::archive(m_entries));

    const CliResult list = runCli({"list", archive});
    ASSERT_EQ(list.exitCode, 0) << describe(list);
    EXPECT_EQ(list.err, QString()) << describe(list);
    // Empty lines are dropped, leaving the heading, one row per entry and the totals.
    const QStringList lines = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << describe(list); // titles, two entries, totals
    // Size and packed size are equal because the entries are stored, hence the ratio 0%; the CRC
    // may be any hex number.
    const QRegularExpression notes(
        QStringLiteral("^notes\\.txt\\s+12\\s+12\\s+0%\\s+2001-02-03 04:05:06\\s+[0-9A-F]+$"));
    const QRegularExpression block(
        QStringLiteral("^data/block\\.bin\\s+70000\\s+70000\\s+0%\\s+2020-12-31 23:59:58\\s+"
                       "[0-9A-F]+$"));
    EXPECT_TRUE(notes.match(lines.at(1)).hasMatch()) << lines.at(1).toStdString();
    EXPECT_TRUE(block.match(lines.at(2)).hasMatch()) << lines.at(2).toStdString();

    const QString out = m_temp.filePath(QStringLiteral("out"));
    const CliResult extract = runCli({"extract", "-o", out, archive});
    ASSERT_EQ(extract.exitCode, 0) << describe(extract);
    EXPECT_EQ(extract.err, QString()) << describe(extract);
    for (const StoredRar::Entry &entry : m_entries)
        EXPECT_EQ(TestSupport::readFile(out + QLatin1Char('/') + QString::fromLatin1(entry.name)),
                  entry.data)
            << entry.name.toStdString();

    const CliResult test = runCli({"test", archive});
    EXPECT_EQ(test.exitCode, 0) << describe(test);
    EXPECT_EQ(test.err, QString()) << describe(test);
}

// The archive is found behind other bytes (a self-extractor's program) wherever it starts within
// the first 4 MiB, also when its signature straddles two of the blocks the search reads; past
// that it is not found.
TEST_F(CliRarTest, ArchiveIsFoundBehindAPrefixWithinFourMebibytes)
{
    const QByteArray plain = StoredRar::archive(m_entries);
    const CliResult reference = runCli({"list", write(QStringLiteral("plain.rar"), plain)});
    ASSERT_EQ(reference.exitCode, 0) << describe(reference);

    struct Case
    {
        qsizetype prefix;
        bool found;
    };
    // 4 << 20 is 4194304 bytes.
    const qsizetype limit = 4 << 20;
    // The search reads a first block of 4096 bytes, then blocks of 65536: signatures across both
    // kinds of boundary are found.
    const qsizetype secondEnd = 4096 + 65536;
    // 4096 - 3 and secondEnd - 3 put the signature across the first and the second block boundary.
    // The look-alike is six bytes and one short, so the signature is seven: starting at limit - 7
    // it ends exactly at 4 MiB and is found, starting at limit - 6 it crosses the limit and is
    // not.
    const std::vector<Case> cases = {
        {1, true},         {4096 - 3, true}, {4096, true},      {secondEnd - 3, true},
        {secondEnd, true}, {200001, true},   {limit - 7, true}, {limit - 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        // The prefix holds a look-alike that is one byte short of a signature.
        QByteArray prefix(c.prefix, 'x');
        // Prefixes too short for the look-alike hold only 'x' bytes; replace swaps six bytes at
        // offset 10, keeping the prefix length.
        if (c.prefix > 20)
            prefix.replace(10, 6, "Rar!\x1a\x07");
        const QString archive =
            write(QStringLiteral("sfx%1.rar").arg(c.prefix), StoredRar::archive(m_entries, prefix));
        const CliResult result = runCli({"list", archive});
        if (c.found) {
            EXPECT_EQ(result.exitCode, 0) << describe(result);
            // Where found, the listing must equal that of the plain archive, so the prefix changes
            // nothing in the output.
            EXPECT_EQ(result.out, reference.out) << describe(result);
        } else {
            // Past the limit the run fails and no entry is listed.
            EXPECT_NE(result.exitCode, 0) << describe(result);
            EXPECT_FALSE(result.out.contains(QStringLiteral("notes.txt"))) << describe(result);
        }
    }
}

// A listing far longer than the pieces the table is written in: every row comes out once, in
// order, whole and in the same columns as the heading.
TEST(CliListTest, LongTableKeepsEveryRowWholeAndAligned)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    std::vector<Entry> entries;
    // Names zero-padded from level0000 to level2999, and sizes 10 + i % 900, from 10 to 909 bytes.
    for (int i = 0; i < 3000; ++i)
        entries.push_back({QStringLiteral("maps/level%1_with_a_longer_name.bsp")
                               .arg(i, 4, 10, QLatin1Char('0'))
                               .toLatin1(),
                           GameContainers::pattern(10 + i % 900, i)});
    const QString pak = temp.filePath(QStringLiteral("many.pak"));
    ASSERT_TRUE(GameContainers::write(pak, Layout::Pack, entries));

    const CliResult result = runCli({"list", pak});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    const QStringList lines = result.out.split(QLatin1Char('\n'));
    // 3000 rows plus the heading, the totals and the empty piece split leaves after the final
    // newline: 3003.
    ASSERT_EQ(lines.size(), 3000 + 3); // heading, rows, totals, and the empty text after the end
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines.at(3001).startsWith(QStringLiteral("3000 entries, ")))
        << lines.at(3001).toStdString();
    // The column where the heading's "Size" ends; every row's size must end there too.
    const qsizetype sizeEnd = lines.at(0).indexOf(QStringLiteral("Size")) + 4;
    for (int i = 0; i < 3000; ++i) {
        const QString &line = lines.at(i + 1);
        // Each row starts with its entry's name and a space, in written order, so a row broken
        // apart, dropped or repeated fails here.
        ASSERT_TRUE(line.startsWith(QString::fromLatin1(entries[size_t(i)].name + ' ')))
            << i << ": " << line.toStdString();
        // The size column is right-aligned under its heading.
        const QString size = QString::number(entries[size_t(i)].data.size());
        // The size's last digit sits just before sizeEnd with a space after it: for entry 0 (10
        // bytes) the text from sizeEnd - 2 is "10 ".
        EXPECT_EQ(line.mid(sizeEnd - size.size(), size.size() + 1), size + QLatin1Char(' '))
            << i << ": " << line.toStdString();
    }
}

// The libraries only some formats need are loaded when such an archive is written or read, not
// at every start: libgcab (with GIO under it) writes cabinets, libmspack reads them and
// libdivsufsort sorts .RS blocks (RsSuffixSort checks that it loads). The dynamic linker's own
// report of the libraries it initialises shows which were loaded.
TEST(CliStartTest, FormatLibrariesLoadOnlyForTheirFormats)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString pak = temp.filePath(QStringLiteral("game.pak"));
    ASSERT_TRUE(GameContainers::write(pak, Layout::Pack, entriesFor(Layout::Pack)));
    const QByteArray note = "an entry of a cabinet\n";
    TestSupport::writeFile(temp.filePath(QStringLiteral("note.txt")), note);
    // LD_DEBUG=libs makes the glibc dynamic linker report on stderr the libraries it loads and
    // initialises.
    const QMap<QString, QString> report = {{QStringLiteral("LD_DEBUG"), QStringLiteral("libs")}};
    const QString gcab = QStringLiteral("libgcab-1.0.so");
    const QString mspack = QStringLiteral("libmspack.so");
    const QString divsufsort = QStringLiteral("libdivsufsort.so");

    for (const QStringList &arguments :
         {QStringList{"--help"}, QStringList{"kinds"}, QStringList{"list", pak}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        // Run in temp so relative names resolve there; libQt6Core in the report shows the report
        // works, so an absent library means it was not loaded.
        const CliResult result = runCli(arguments, temp.path(), report);
        EXPECT_TRUE(result.err.contains(QStringLiteral("libQt6Core.so"))) << describe(result);
        for (const QString &library : {gcab, mspack, divsufsort})
            EXPECT_FALSE(result.err.contains(library)) << library.toStdString();
    }

    // Adding note.txt to a new cabinet must load libgcab; extracting it must load libmspack and
    // not libgcab, and give back the same bytes.
    const CliResult add =
        runCli({"add", "--paths", "none", "new.cab", "note.txt"}, temp.path(), report);
    EXPECT_EQ(add.exitCode, 0) << describe(add);
    EXPECT_TRUE(add.err.contains(gcab)) << describe(add);
    const QString out = temp.filePath(QStringLiteral("out"));
    const CliResult extract = runCli({"extract", "-o", out, "new.cab"}, temp.path(), report);
    EXPECT_EQ(extract.exitCode, 0) << describe(extract);
    EXPECT_TRUE(extract.err.contains(mspack)) << describe(extract);
    EXPECT_FALSE(extract.err.contains(gcab)) << describe(extract);
    EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/note.txt")), note);
}

// The RAR module reads headers itself: listing does not load libarchive, extracting does.
TEST(CliStartTest, RarListingLeavesLibarchiveUnloaded)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray data = GameContainers::pattern(5000, 7);
    const QString archive = temp.filePath(QStringLiteral("one.rar"));
    TestSupport::writeFile(
        archive, StoredRar::archive({{"one.bin", data, StoredRar::dosTime(2010, 5, 6, 7, 8, 10)}}));
    const QMap<QString, QString> report = {{QStringLiteral("LD_DEBUG"), QStringLiteral("libs")}};
    const QString libarchive = QStringLiteral("libarchive.so");

    // Listing loads a library whose name contains unrar.so but not libarchive; extracting then
    // loads libarchive and writes the entry's bytes.
    const CliResult list = runCli({"list", archive}, temp.path(), report);
    EXPECT_EQ(list.exitCode, 0) << describe(list);
    EXPECT_TRUE(list.out.contains(QStringLiteral("one.bin"))) << describe(list);
    EXPECT_TRUE(list.err.contains(QStringLiteral("unrar.so"))) << describe(list);
    EXPECT_FALSE(list.err.contains(libarchive)) << "libarchive loaded for a listing";

    const QString out = temp.filePath(QStringLiteral("out"));
    const CliResult extract = runCli({"extract", "-o", out, archive}, temp.path(), report);
    EXPECT_EQ(extract.exitCode, 0) << describe(extract);
    EXPECT_TRUE(extract.err.contains(libarchive)) << describe(extract);
    EXPECT_EQ(TestSupport::readFile(out + QStringLiteral("/one.bin")), data);
}

TEST(CliUsageTest, BadCommandLinesExitWithStatusTwo)
{
    // Each line is malformed: no command, an unknown one, a missing archive or names, conflicting
    // --overwrite and --skip, a level of 10 or x, unknown --paths or --mode values, or extra
    // arguments. a.pak need not exist: a missing archive gives 1, while these must give 2.
    const std::vector<QStringList> commandLines = {
        {},
        {"unpack", "a.pak"},
        {"list"},
        {"list", "--flat", "a.pak"},
        {"list", "a.pak", "extra"},
        {"extract"},
        {"extract", "-o"},
        {"extract", "--overwrite", "--skip", "a.pak"},
        {"add", "a.pak"},
        {"add", "--level", "10", "a.pak", "f"},
        {"add", "--level", "x", "a.pak", "f"},
        {"add", "--paths", "some", "a.pak", "f"},
        {"add", "--mode", "replace", "a.pak", "f"},
        {"delete", "a.pak"},
        {"test", "a.pak", "entry"},
        {"comment", "--set"},
        {"kinds", "extra"},
    };
    for (const QStringList &arguments : commandLines) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliResult result = runCli(arguments);
        EXPECT_EQ(result.exitCode, 2) << describe(result);
        // "usage:" on stderr and nothing on stdout.
        EXPECT_TRUE(result.err.contains(QStringLiteral("usage:"))) << describe(result);
        EXPECT_TRUE(result.out.isEmpty()) << describe(result);
    }
}

TEST(CliArchiveTest, UnknownAndMissingArchives)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString unknown = temp.filePath(QStringLiteral("notes.xyz"));
    const QString noExtension = temp.filePath(QStringLiteral("README"));
    // The content starts like a PAK, but the extension is unknown; the file still counts as an
    // unknown archive.
    TestSupport::writeFile(unknown, "PACK but not by its name");
    TestSupport::writeFile(noExtension, "plain text");
    const QString missing = temp.filePath(QStringLiteral("gone.pak"));

    struct Case
    {
        QStringList arguments;
        int exitCode;
        QString reported;
    };
    // Unknown kinds exit 3 and missing archives 1, each with nothing on stdout.
    const std::vector<Case> cases = {
        {{"list", unknown}, 3, "Unknown Archive"},
        {{"list", "--json", noExtension}, 3, "Unknown Archive"},
        {{"extract", "-o", temp.filePath("out"), unknown}, 3, "Unknown Archive"},
        {{"test", unknown}, 3, "Unknown Archive"},
        {{"add", temp.filePath("new.xyz"), noExtension}, 3, "Unknown Archive"},
        {{"list", missing}, 1, "not found"},
        {{"extract", missing}, 1, "not found"},
        {{"test", missing}, 1, "not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult result = runCli(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << describe(result);
        EXPECT_TRUE(result.err.contains(c.reported)) << describe(result);
        EXPECT_TRUE(result.out.isEmpty()) << describe(result);
    }
    // Failed runs must create neither the output folder nor the new archive.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("out")));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("new.xyz")));
}

TEST(CliKindsTest, ShowsTheFortyRowsInOrder)
{
    const CliResult result = runCli({"kinds"});
    ASSERT_EQ(result.exitCode, 0) << describe(result);
    QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst(); // column titles
    ASSERT_EQ(lines.size(), 40) << describe(result);
    // The first field of each row is its number, 1 to 40, in order.
    for (int row = 1; row <= 40; ++row) {
        const QString line = lines.at(row - 1);
        EXPECT_EQ(line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty),
                  QString::number(row))
            << line.toStdString();
    }
    // Row 35 (index 34) describes the PAK kind and ends with its two extensions.
    const QRegularExpression pakRow(
        QStringLiteral("^\\s*35\\s+_Pak\\s+TCakQuakePak\\s+Pak Archive\\s+yes\\s+yes\\s+"
                       "\\.PAK \\.WAD$"));
    EXPECT_TRUE(pakRow.match(lines.at(34)).hasMatch()) << lines.at(34).toStdString();
    // Row 1 is the unknown kind.
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Unknown Archive")))
        << lines.at(0).toStdString();
}

} // namespace

namespace {

// kestra-cli as a tool people script: a failure is never exit 0, status lines only with -v,
// a password for an archive whose names are encrypted, every command in the help, new archives
// of any kind without a terminal.
TEST(CliScriptingTest, ExitStatusQuietnessPasswordsHelpAndNewArchives)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // root ends in a slash, so names can be appended directly.
    const QString root = temp.path() + QLatin1Char('/');
    TestSupport::writeFile(root + "src/a.txt", "alpha\n");
    TestSupport::writeFile(root + "src/d/b.txt", "beta\n");

    // Damaged or foreign bytes under an archive's extension: exit 1 with a message.
    for (const char *name : {"zero.7z", "text.lzh", "text.tgz", "text.tar.xz"}) {
        SCOPED_TRACE(name);
        // zero.7z is empty and the others hold plain text under an archive extension; list,
        // extract and test must each exit 1 with "error: ".
        TestSupport::writeFile(root + name, QByteArray(name).startsWith("zero")
                                                ? QByteArray()
                                                : QByteArray("no archive in here, just text\n"));
        for (const char *command : {"list", "extract", "test"}) {
            const CliResult result = runCli({command, root + name}, root);
            EXPECT_EQ(result.exitCode, 1) << command << describe(result);
            EXPECT_TRUE(result.err.contains("error: ")) << command << describe(result);
        }
    }

    // Quiet by default, status with -v.
    ASSERT_EQ(QProcess::execute("bsdtar", {"-C", root + "src", "-czf", root + "ok.tgz", "."}), 0);
    const CliResult quiet = runCli({"extract", "-o", root + "out", root + "ok.tgz"});
    EXPECT_EQ(quiet.exitCode, 0) << describe(quiet);
    EXPECT_TRUE(quiet.err.isEmpty()) << describe(quiet);
    // The first extraction already wrote these files; --overwrite lets this run write over them,
    // where the ZIP tests show that without a terminal an existing file is kept and the run fails.
    const CliResult verbose =
        runCli({"extract", "-v", "--overwrite", "-o", root + "out", root + "ok.tgz"});
    EXPECT_EQ(verbose.exitCode, 0) << describe(verbose);
    EXPECT_TRUE(verbose.err.contains("OK")) << describe(verbose);

    // The help names every command.
    const CliResult help = runCli({"--help"});
    // Each of the 13 commands must appear after "kestra-cli " in the help text.
    for (const char *command : {"kinds", "list", "extract", "add", "delete", "test", "comment",
                                "repair", "sfx", "sfx2zip", "copy", "split", "join"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("kestra-cli ") + command)) << command;

    // A new archive of a kind that asks before creating one is made without a terminal.
    for (const char *name : {"new.rs", "new.tar"}) {
        SCOPED_TRACE(name);
        // Run in src so a.txt is a relative name; both kinds must succeed and list the new entry.
        const CliResult added = runCli({"add", root + name, "a.txt"}, root + "src");
        EXPECT_EQ(added.exitCode, 0) << describe(added);
        const CliResult listed = runCli({"list", root + name});
        EXPECT_TRUE(listed.out.contains("a.txt")) << describe(listed);
    }

    // Everything above runs without 7zz; only the part with encrypted names is skipped.
    if (!TestSupport::haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz writes the 7z archive with encrypted names";
    // -mhe=on encrypts the headers, so even listing needs the password k3y; -bso0 silences 7zz's
    // standard output.
    ASSERT_EQ(QProcess::execute("7zz", {"a", "-bso0", "-mhe=on", "-pk3y", root + "hidden.7z",
                                        root + "src/a.txt"}),
              0);
    struct Case
    {
        QStringList password;
        int exitCode;
        const char *error;
    };
    // No password gives "A password is needed", a wrong one "Wrong password", and the right one
    // lists a.txt; test must end with the same exit codes.
    const std::vector<Case> cases = {
        {{}, 1, "A password is needed"},
        {{"--password", "nope"}, 1, "Wrong password"},
        {{"--password", "k3y"}, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.join(' ').toStdString());
        const CliResult listed =
            runCli(QStringList{"list"} + c.password + QStringList{root + "hidden.7z"});
        EXPECT_EQ(listed.exitCode, c.exitCode) << describe(listed);
        if (c.error)
            EXPECT_TRUE(listed.err.contains(c.error)) << describe(listed);
        else
            EXPECT_TRUE(listed.out.contains("a.txt")) << describe(listed);
        const CliResult tested =
            runCli(QStringList{"test"} + c.password + QStringList{root + "hidden.7z"});
        EXPECT_EQ(tested.exitCode, c.exitCode) << describe(tested);
    }
}

} // namespace
