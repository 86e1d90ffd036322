// The script archivers' adapter, driven through the archive directory over a fake archiver: a
// "#!" script the tests write, which records each call (working folder and arguments) and prints
// the listing, errors and exit code it is given.

#include "adapters/extension/CakExtension.h"
#include "engine/CakDir2.h"
#include "platform/EventPump.h"
#include "platform/ScriptedPrompts.h"
#include "tests/extension/ScriptFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One report sent through the directory's OnCMessage hook, kept whole so tests can check its codes
// and type as well as its text.
struct Message
{
    int cErrCode;
    int errCode;
    MessageType type;
    QString text;
};

// One call of the fake archiver.
struct Call
{
    // Taken from the fake's cwd= line, so it shows the working folder the adapter started the
    // program in.
    QString folder;
    // Each argument arrives on its own arg= line, so a blank inside one argument stays inside it.
    QStringList arguments;
};

const QByteArray FakeArchiver = R"SH(#!/bin/sh
here=$(dirname "$0")
{ printf 'cwd=%s\n' "$PWD"; for a in "$@"; do printf 'arg=%s\n' "$a"; done; echo end; } >> "$here/calls.log"
case "$1" in
  l) cat "$here/listing" ;;
  x) mkdir -p "$(dirname "$2")" && printf 'data of %s\n' "$2" > "$2" ;;
  t) if [ -t 1 ]; then echo terminal; else echo pipe; fi ;;
  s) echo started; sleep 30 ;;
esac
[ -f "$here/stderr" ] && cat "$here/stderr" >&2
exit $(cat "$here/exitcode" 2>/dev/null || echo 0)
)SH";

// All operations but SFX are enabled, and both program paths name the fake relative to the script
// folder. The [List] keys choose which output lines hold entries and the character columns of name
// and sizes; the tests below rewrite some of these keys.
const QByteArray StandardScript = R"([Features]
LIST=1
EXTRACT=1
TEST=1
ADD=1
DELETE=1
SFX=0
[Commands]
LIST=%EXEPATH% l %ARCHIVE-NAME%%ARCHIVE-EXT%
EXTRACT=%UNEXEPATH% x %FILE2EXTR% %ARCHIVE-NAME%%ARCHIVE-EXT%
TEST=%UNEXEPATH% t %ARCHIVE-NAME%%ARCHIVE-EXT%
ADD=%EXEPATH% a %ARCHIVE-NAME%%ARCHIVE-EXT% %ADDFILE%
DELETE=%EXEPATH% d %ARCHIVE-NAME%%ARCHIVE-EXT% %FILE2DEL%
SFX=%EXEPATH% s
[Paths]
EXEPATH=./fakearc
UNEXEPATH=./fakearc
[List]
LINESTART=2
LINESTOP=-3
FILENAME-START=1
FILENAME-STOP=21
FILESIZE-START=21
FILESIZE-STOP=31
FILEPACKEDSIZE-START=31
FILEPACKEDSIZE-STOP=41
[Info]
DOWNLOAD=apt install fakearc
)";

// Under LINESTART=2 and LINESTOP=-3 the kept lines are the four between the dashed rows. Only
// a.txt and dir\sub\b.txt become entries, because folder/ is not an entry and the last line has no
// name. The sizes carry a thousands comma and a trailing word.
const QByteArray StandardListing = "Name                Size      Packed\n"
                                   "------------------- --------- ---------\n"
                                   "a.txt                   1,234       100\n"
                                   "dir\\sub\\b.txt              10  20 bytes\n"
                                   "folder/                     0         0\n"
                                   "                            5         5\n"
                                   "------------------- --------- ---------\n"
                                   "2 files\n";

// Each test gets a fresh temporary folder holding the fake, FAK.INI, the listing and an archive
// whose name has a blank. It also gets a TCakDir2 whose row two is served by the adapter over that
// folder, and messages, which collects every report the directory makes.
class ExtensionFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        // The trailing slash lets every other path be built by plain concatenation.
        root = m_temp.path() + QLatin1Char('/');
        scripts = root + "Extension/";
        // The fake sits beside the scripts: EXEPATH names it relative to their folder.
        ScriptFiles::writeProgram(scripts + "fakearc", FakeArchiver);
        writeScript(StandardScript);
        setListing(StandardListing);
        // The blank in the name checks that the archive reaches the program as one argument.
        archive = root + "data/my archive.fak";
        TestSupport::writeFile(archive, "fake");
        dir.OnCMessage = [this](void *, int cErrCode, int errCode, MessageType type,
                                const QString &text) {
            messages.append({cErrCode, errCode, type, text});
        };
        // This runs after FAK.INI is written. Tests that write more scripts or change the folder
        // call install again, so a new adapter is built over what is there then.
        install();
    }

    // The Stop test installs a pump hook that captures this fixture, so the hook is cleared before
    // the fixture is destroyed.
    void TearDown() override { EventPump::install({}); }

    // Row two owns the adapter through the unique_ptr, so extension stays valid until the next
    // install replaces it. SetDirectory then links the adapter back to dir.
    void install()
    {
        auto adapter = std::make_unique<TCakExtension>(&dir, scripts);
        extension = adapter.get();
        dir.Archivers[2].Archiver = std::move(adapter);
        extension->SetDirectory(&dir);
    }

    // The default name gives the extension .FAK, which matches the archive created in SetUp.
    void writeScript(const QByteArray &text, const QString &name = "FAK.INI")
    {
        TestSupport::writeFile(scripts + name, text);
    }
    void setListing(const QByteArray &text) { TestSupport::writeFile(scripts + "listing", text); }
    void setExitCode(int code)
    {
        TestSupport::writeFile(scripts + "exitcode", QByteArray::number(code));
    }

    // A run whose end line never reached the log is dropped. std::exchange hands over the finished
    // call and starts the next one empty. When there is no log, the result is an empty list.
    QList<Call> calls() const
    {
        QList<Call> result;
        QFile log(scripts + "calls.log");
        if (!log.open(QIODevice::ReadOnly))
            return result;
        Call call;
        for (const QByteArray &raw : log.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith("cwd="))
                call.folder = line.mid(4);
            else if (line.startsWith("arg="))
                call.arguments << line.mid(4);
            else if (line == "end")
                result << std::exchange(call, Call{});
        }
        return result;
    }
    // The fake only appends, so tests remove the log to count just the runs that follow.
    void forgetCalls() { QFile::remove(scripts + "calls.log"); }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message &m : messages)
            texts << m.text;
        return texts;
    }

    // The listing test shows the separators of dir\sub\b.txt coming back as /.
    QStringList entryNames() const
    {
        QStringList names;
        for (int i = 0; i < dir.Count(); ++i)
            names << dir.Items[i].Path + dir.Items[i].FileName;
        return names;
    }

    QString archiveBase() const { return root + "data/my archive"; }

    QTemporaryDir m_temp;
    QString root;
    QString scripts;
    QString archive;
    TCakDir2 dir;
    // This is not owned here; it points into dir.Archivers[2] and is reset by each install.
    TCakExtension *extension = nullptr;
    QList<Message> messages;
};

TEST_F(ExtensionFixture, ScriptsFoundGiveRowTwoItsExtensions)
{
    writeScript(StandardScript, "ACE.INI");
    writeScript(StandardScript, "arc.ini");
    writeScript(StandardScript, "Arc.Ini"); // the same extension again: the first found serves
    writeScript(StandardScript, "tar.gz.ini");
    writeScript(StandardScript, "two words.ini");
    writeScript(StandardScript, "notes.txt");
    install();

    // The names are upper-cased, sorted and each preceded by a blank. arc.ini and Arc.Ini give a
    // single .ARC. tar.gz.ini, "two words.ini" and notes.txt add nothing.
    EXPECT_EQ(extension->Supportformats(), " .ACE .ARC .FAK");
    EXPECT_EQ(dir.Archivers[2].Extensions, " .ACE .ARC .FAK");
    QString reported;
    extension->GetScriptExtensions(reported);
    EXPECT_EQ(reported, " .ACE .ARC .FAK");

    struct Case
    {
        const char *name;
        int row;
    };
    // Matching ignores case, so x.ace, y.ARC and z.Fak all go to row two. v.txt and a name without
    // an extension fall to row one, for which CanHandle with _OpList is expected to be false.
    for (const Case c : {Case{"x.ace", 2}, Case{"y.ARC", 2}, Case{"z.Fak", 2}, Case{"v.txt", 1},
                         Case{"noextension", 1}}) {
        SCOPED_TRACE(c.name);
        // Asked about a file before it is opened (as the programs do), and once it is open.
        EXPECT_EQ(dir.FindArchiverRow(TCakDir2::extensionOf(root + c.name), _OpAny), c.row);
        EXPECT_EQ(dir.CanHandle(root + c.name, _OpList), c.row != 1);
        dir.SetArchiveNameOnly(root + c.name);
        EXPECT_EQ(dir.rowFor(_OpAny), c.row);
    }
}

// A script folder that does not exist yields no extensions, so even the .fak archive falls to row
// one.
TEST_F(ExtensionFixture, NoScriptFolderServesNothing)
{
    scripts = root + "none/";
    install();
    EXPECT_EQ(extension->Supportformats(), "");
    dir.SetArchiveNameOnly(archive);
    EXPECT_EQ(dir.rowFor(_OpAny), 1);
}

TEST_F(ExtensionFixture, ListsEntriesFromTheColumnsOfTheListing)
{
    // Opening runs the fake once with l and the full archive path as a single argument, started in
    // the archive's own folder.
    dir.OpenArchive(archive);
    ASSERT_EQ(dir.ArchiveType, _Ext);
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls()[0].arguments, (QStringList{"l", archive}));
    EXPECT_EQ(calls()[0].folder, root + "data");

    // Folder entries and lines without a name are not entries; sizes keep only their digits.
    ASSERT_EQ(entryNames(), (QStringList{"a.txt", "dir/sub/b.txt"}));
    // The "1,234" column keeps only its digits, giving 1234, and "20 bytes" gives 20.
    EXPECT_EQ(dir.Items[0].Size, 1234u);
    EXPECT_EQ(dir.Items[0].PackedSize, 100);
    EXPECT_EQ(dir.Items[1].Size, 10u);
    EXPECT_EQ(dir.Items[1].PackedSize, 20);
    // The listing has no CRC column, and each entry carries FFFFFFFF.
    EXPECT_EQ(dir.Items[1].CRC, "FFFFFFFF");
    EXPECT_FALSE(dir.Items[1].Encrypted);
    EXPECT_GT(dir.Items[1].Time, 0);
    EXPECT_EQ(dir.Items[0].ArchiveName, archive);

    // The parsed records keep three rows, including folder/, which the entries leave out.
    ASSERT_EQ(extension->ParsedListing().size(), 3);
    // As a percentage, 100 × 100 / 1234 is about 8.1, which is cut to 8.
    EXPECT_EQ(extension->ParsedListing()[0].Ratio, 8); // 100 / 1234
    EXPECT_EQ(extension->ParsedListing()[2].Name, "folder/");

    // Every output line goes out as information, then the exit line.
    const QStringList expected = QString::fromLatin1(StandardListing).split('\n');
    // Splitting on line feeds leaves an empty string after the final line feed, so that empty text
    // comes just before the exit line.
    EXPECT_EQ(messageTexts(), expected + QStringList{"Exitcode = 0"});
    for (const Message &m : messages) {
        EXPECT_EQ(m.cErrCode, 0);
        EXPECT_EQ(m.errCode, 9999);
        EXPECT_EQ(m.type, MtInformation);
    }
    EXPECT_EQ(extension->OutputLines().last(), "Exitcode = 0");
}

TEST_F(ExtensionFixture, ListingLinesAreChosenByLineStartAndLineStop)
{
    // Ten output lines L0 to L9.
    QByteArray tenLines;
    for (int i = 0; i < 10; ++i)
        tenLines += "L" + QByteArray::number(i) + (i < 9 ? "\n" : "");
    setListing(tenLines);
    struct Case
    {
        const char *lines; // the [List] line keys
        QStringList names;
    };
    // With ten lines and FILENAME-STOP=3, the first case keeps L3 up to L7. With LINESTOP=0 the
    // lines run on to the end. LINESTOP=-5 after LINESTART=6 keeps nothing, and so does a start
    // past the last line. Without any keys, L9 is left out, while LINESTART=0 with LINESTOP=5
    // keeps all ten.
    const Case cases[] = {
        {"LINESTART=3\nLINESTOP=-2", {"L3", "L4", "L5", "L6", "L7"}},
        {"LINESTART=8\nLINESTOP=0", {"L8", "L9"}},
        {"LINESTOP=-8", {"L0", "L1"}}, // no LINESTART: from before the first line
        {"", {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8"}},
        {"LINESTART=6\nLINESTOP=-5", {}},
        {"LINESTART=20\nLINESTOP=0", {}},
        {"LINESTART=0\nLINESTOP=5", {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        QByteArray script = StandardScript;
        // This swaps only the two line keys. The narrower name column then cuts each name to its
        // two characters.
        script.replace("LINESTART=2\nLINESTOP=-3\n", QByteArray(c.lines) + "\n");
        script.replace("FILENAME-STOP=21", "FILENAME-STOP=3");
        writeScript(script);
        // Each case reopens the archive, so the rewritten FAK.INI takes effect without a new
        // install.
        dir.OpenArchive(archive);
        EXPECT_EQ(entryNames(), c.names);
    }
}

TEST_F(ExtensionFixture, AFailedListingListsNothingAndReportsTheFailure)
{
    // With a non-zero exit code, the listing adds no entries even though the fake still prints it.
    setExitCode(3);
    TestSupport::writeFile(scripts + "stderr", "archive is broken\n");
    dir.OpenArchive(archive);
    EXPECT_EQ(dir.Count(), 0);
    ASSERT_GE(messages.size(), 2);
    // The error line comes just before the exit line, which is reported as an error rather than as
    // information.
    EXPECT_EQ(messages[messages.size() - 2].text, "archive is broken");
    EXPECT_EQ(messages.last().text, "Exitcode = 3");
    EXPECT_EQ(messages.last().type, MtError);
}

// Standard error still reaches the messages, but none of it is parsed as listing lines.
TEST_F(ExtensionFixture, ErrorLinesNeverMixIntoTheListing)
{
    TestSupport::writeFile(scripts + "stderr", "warning: something\nwarning: more\n");
    dir.OpenArchive(archive);
    EXPECT_EQ(entryNames(), (QStringList{"a.txt", "dir/sub/b.txt"}));
    EXPECT_TRUE(messageTexts().contains("warning: more"));
}

TEST_F(ExtensionFixture, OperationsTheScriptDoesNotEnableDoNothing)
{
    QByteArray script = StandardScript;
    // Only 1 enables an operation, so TEST=yes disables testing just as LIST=0 disables listing.
    script.replace("LIST=1", "LIST=0").replace("TEST=1", "TEST=yes");
    writeScript(script);
    dir.OpenArchive(archive);
    // _OpAny is true while single operations are not. SFX=0 disables SFX, and rename has no
    // feature key at all.
    EXPECT_TRUE(extension->CanDo(_OpAny));
    EXPECT_FALSE(extension->CanDo(_OpList));
    EXPECT_FALSE(extension->CanDo(_OpTest));
    EXPECT_FALSE(extension->CanDo(_OpSfx));
    EXPECT_FALSE(extension->CanDo(_OpRename));
    EXPECT_TRUE(extension->CanDo(_OpAdd));
    // Called anyway, nothing runs and nothing is said.
    extension->Process(_OpList);
    extension->Process(_OpTest);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(dir.Count(), 0);
}

TEST_F(ExtensionFixture, AMissingProgramMakesTheKindUnavailableAndIsReportedWhenRun)
{
    QByteArray script = StandardScript;
    // This one replace also removes the UNEXEPATH line, so the operations that use it have no
    // program.
    script.replace("EXEPATH=./fakearc\nUNEXEPATH=./fakearc", "EXEPATH=kestra-missing-archiver");
    writeScript(script);
    dir.OpenArchive(archive);
    EXPECT_TRUE(extension->CanDo(_OpAny));
    // CanDo turns false when the program cannot be found, yet nothing is reported until an
    // operation runs.
    EXPECT_FALSE(extension->CanDo(_OpList));
    EXPECT_FALSE(extension->CanDo(_OpTest)); // no UNEXEPATH: no program at all
    EXPECT_TRUE(messages.isEmpty());

    // ScriptedPrompts records every prompt, and ScopedPrompts makes it the active one for this
    // scope.
    ScriptedPrompts prompts;
    ScopedPrompts scoped(&prompts);
    extension->Process(_OpList);
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, "Not found!");
    // The prompt text ends with the script's DOWNLOAD value.
    EXPECT_EQ(prompts.asked[0].text, "Cannot found executable specified in Extension script\n"
                                     "D/L Info > apt install fakearc");
    // No program ran, so the output is only the exit line with -1, which is also sent as an error.
    EXPECT_EQ(extension->OutputLines(), QStringList{"Exitcode = -1"});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Exitcode = -1");
    EXPECT_EQ(messages[0].type, MtError);
}

TEST_F(ExtensionFixture, ExtractRunsOncePerWantedEntryInTheTargetFolder)
{
    dir.OpenArchive(archive);
    forgetCalls();
    const QString target = root + "out/";
    dir.ExtractOptions.ExtractTo = target;
    dir.Items[0].Selected = true;
    dir.Items[1].Selected = true;
    // Each selected entry gets its own run, with its name as one argument and the target folder,
    // without its trailing slash, as the working folder.
    dir.Extract();
    const QList<Call> made = calls();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0].arguments, (QStringList{"x", "a.txt", archive}));
    EXPECT_EQ(made[1].arguments, (QStringList{"x", "dir/sub/b.txt", archive}));
    EXPECT_EQ(made[0].folder, root + "out");
    // The fake wrote this relative path, so the file's place proves the working folder.
    EXPECT_TRUE(QFile::exists(target + "dir/sub/b.txt"));
    // The lines of every run are reported, not only those of the last.
    EXPECT_EQ(messageTexts().count("Exitcode = 0"), 3); // the listing and two extractions

    // Nothing selected: nothing runs. Everything under ExtractAll.
    forgetCalls();
    dir.Items[0].Selected = false;
    dir.Items[1].Selected = false;
    // Both files now exist in the target. The next test shows that, without Overwrite, an existing
    // file brings up a prompt.
    dir.ExtractOptions.Overwrite = true;
    dir.Extract();
    EXPECT_TRUE(calls().isEmpty());
    dir.ExtractOptions.ExtractAll = true;
    dir.Extract();
    EXPECT_EQ(calls().size(), 2);
}

TEST_F(ExtensionFixture, ExtractAsksBeforeReplacingAndRefusesNamesThatLeaveTheTarget)
{
    // Four entries: a.txt will already exist, two names point outside the target, and b.txt is
    // harmless.
    setListing("Name                Size      Packed\n"
               "------------------- --------- ---------\n"
               "a.txt                      12        10\n"
               "../evil.txt                12        10\n"
               "/etc/evil.txt              12        10\n"
               "b.txt                      12        10\n"
               "---\n"
               "4 files\n");
    dir.OpenArchive(archive);
    ASSERT_EQ(dir.Count(), 4);
    forgetCalls();
    messages.clear();
    const QString target = root + "out/";
    TestSupport::writeFile(target + "a.txt", "keep me");
    dir.ExtractOptions.ExtractTo = target;
    dir.ExtractOptions.ExtractAll = true;

    ScriptedPrompts prompts;
    // This queues the answer No to the single replace question, which is asked about a.txt.
    prompts.buttonAnswers.push_back(Prompts::Button::No);
    ScopedPrompts scoped(&prompts);
    dir.Extract();

    const QList<Call> made = calls();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].arguments, (QStringList{"x", "b.txt", archive}));
    EXPECT_EQ(TestSupport::readFile(target + "a.txt"), "keep me");
    EXPECT_EQ(prompts.asked.size(), 1);
    int refused = 0;
    int skipped = 0;
    for (const Message &m : messages) {
        // The two names outside the target give two reports with the first code, and declining
        // a.txt gives one with the second. Only b.txt is extracted.
        refused += m.type == MtError && m.cErrCode == 1043;
        skipped += m.type == MtError && m.cErrCode == 1010;
    }
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(skipped, 1);
}

TEST_F(ExtensionFixture, AddRunsOncePerFileWithNamesBelowTheBaseFolder)
{
    const QString source = root + "source/";
    TestSupport::writeFile(source + "one.txt", "1");
    TestSupport::writeFile(source + "docs/two.txt", "22");
    TestSupport::writeFile(source + "docs/deep/three.txt", "333");
    TestSupport::writeFile(source + "docs/skip.bin", "x");
    const QString newArchive = root + "data/new.fak";
    dir.SetArchiveNameOnly(newArchive);
    // skip.bin is not matched by *.txt. Recurse is what reaches docs/deep/three.txt.
    dir.AddOptions.Files = QStringList{source + "one.txt", source + "docs/*.txt"};
    dir.AddOptions.Recurse = true;
    dir.Add();

    const QList<Call> made = calls();
    ASSERT_GE(made.size(), 4); // three additions, then the listings of the result
    // Without a base folder, each run starts in the folder its pattern came from, and the name is
    // relative to that folder. That makes three.txt "deep/three.txt" from source/docs.
    EXPECT_EQ(made[0].arguments, (QStringList{"a", newArchive, "one.txt"}));
    EXPECT_EQ(made[0].folder, root + "source");
    EXPECT_EQ(made[1].arguments, (QStringList{"a", newArchive, "two.txt"}));
    EXPECT_EQ(made[1].folder, root + "source/docs");
    EXPECT_EQ(made[2].arguments, (QStringList{"a", newArchive, "deep/three.txt"}));
    EXPECT_EQ(made[3].arguments, (QStringList{"l", newArchive}));

    // With a base folder, names are counted from it.
    forgetCalls();
    dir.AddOptions.Files = QStringList{source + "docs/deep/three.txt"};
    dir.AddOptions.BaseFolder = source;
    dir.Add();
    ASSERT_FALSE(calls().isEmpty());
    // With BaseFolder set, both the working folder and the name are taken from source.
    EXPECT_EQ(calls()[0].arguments, (QStringList{"a", newArchive, "docs/deep/three.txt"}));
    EXPECT_EQ(calls()[0].folder, root + "source");
}

TEST_F(ExtensionFixture, DeleteRunsOncePerSelectedEntryThenListsAgain)
{
    dir.OpenArchive(archive);
    forgetCalls();
    dir.Items[1].Selected = true;
    dir.Delete();
    const QList<Call> made = calls();
    ASSERT_EQ(made.size(), 2);
    // Each deletion is its own run, followed by a fresh listing so the entries match the archive.
    EXPECT_EQ(made[0].arguments, (QStringList{"d", archive, "dir/sub/b.txt"}));
    EXPECT_EQ(made[1].arguments, (QStringList{"l", archive}));
}

TEST_F(ExtensionFixture, ModeOneRunsOnATerminalAndOtherModesRunNothing)
{
    dir.OpenArchive(archive);
    struct Case
    {
        const char *mode;
        QString firstLine; // of the output, before the exit line
        int exitCode;
    };
    // Under MODE=0 the fake sees a pipe and under MODE=1 a terminal. MODE=2 runs nothing and
    // leaves only the exit line with -1.
    const Case cases[] = {
        {"MODE=0", "pipe", 0},
        {"MODE=1", "terminal", 0},
        {"MODE=2", QString(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QByteArray script = StandardScript;
        // This puts the MODE line first in [Commands].
        script.replace("[Commands]\n", "[Commands]\n" + QByteArray(c.mode) + "\n");
        writeScript(script);
        forgetCalls();
        // Removing the log first means the check below reads only this run.
        QFile::remove(extension->Logfile());
        dir.Test();
        const QStringList lines = extension->OutputLines();
        EXPECT_EQ(lines.last(), QStringLiteral("Exitcode = %1").arg(c.exitCode));
        if (c.firstLine.isEmpty()) {
            EXPECT_EQ(lines.size(), 1);
            EXPECT_TRUE(calls().isEmpty());
            continue;
        }
        EXPECT_EQ(lines.first(), c.firstLine);
        if (QByteArray(c.mode) == "MODE=1") {
            // The log holds the output and nothing but the owner may read it.
            EXPECT_TRUE(TestSupport::readFile(extension->Logfile()).startsWith("terminal\r\n"));
            // In QFile::Permissions, 0x0077 covers the read, write and execute flags for group and
            // other, so a result of zero leaves the file to its owner.
            EXPECT_EQ(QFile::permissions(extension->Logfile()) & 0x0077, 0);
        }
    }
}

TEST_F(ExtensionFixture, ALonePercentRunsTheProgramWithErrorAsItsOnlyArgument)
{
    QByteArray script = StandardScript;
    // When expansion finds a lone %, the whole parameter text becomes Error!, and the adapter
    // still starts the program with that as its only argument.
    script.replace("TEST=%UNEXEPATH% t %ARCHIVE-NAME%%ARCHIVE-EXT%", "TEST=%UNEXEPATH% t 50%");
    writeScript(script);
    dir.SetArchiveNameOnly(archive);
    dir.Test();
    ASSERT_EQ(calls().size(), 1);
    EXPECT_EQ(calls()[0].arguments, QStringList{"Error!"});
}

TEST_F(ExtensionFixture, StopEndsTheRunningProgram)
{
    QByteArray script = StandardScript;
    // With SFX enabled, _OpSfx runs the fake's s branch, which sleeps for 30 seconds.
    script.replace("SFX=0", "SFX=1");
    writeScript(script);
    dir.SetArchiveNameOnly(archive);
    // The user interface, while the program runs, presses Stop.
    EventPump::install([this] { dir.setStop(true); });
    QElapsedTimer timer;
    timer.start();
    dir.RunOperation(_OpSfx);
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().type, MtError);
}

} // namespace
