// Running a console program: which files may run, what comes back (exit code, output and error
// lines), the working folder, the pseudo-terminal, and stopping.

#include "adapters/extension/ConsoleApp.h"
#include "engine/KestraError.h"
#include "tests/extension/ScriptFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using ScriptFiles::writeProgram;

TEST(ConsoleApp, RefusesWhatCannotRunWithTheTextsOfEachCase)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    writeProgram(folder + "plain.txt", "just text\n");
    writeProgram(folder + "nox", "#!/bin/sh\necho hi\n", false);
    writeProgram(folder + "object", QByteArray("\x7f"
                                               "ELF\x02\x01\x01",
                                               7) +
                                        QByteArray(9, 0) + QByteArray("\x01\x00\x3e\x00", 4) +
                                        QByteArray(44, 0));
    QDir(folder).mkdir("folder");

    struct Case
    {
        QString program;
        const char *error;
    };
    // The case without a folder reports the name it was given. The full-path case checks only the
    // text before the path.
    const Case cases[] = {
        {"kestra-no-such-program", "Could not find file kestra-no-such-program"},
        {folder + "missing", "Could not find file "},
        {folder + "plain.txt", "Executable image is not a supported type"},
        {folder + "nox", "File is not executable"},
        {folder + "folder", "File is not executable"},
        {folder + "object", "File is not executable"}, // a relocatable object, not a program
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QStringList output;
        try {
            // A refused program throws EInOutError, so reaching the next line counts as a failure.
            // In every case the output stays empty.
            RunConsoleApp(c.program, {}, output);
            ADD_FAILURE() << "ran";
        } catch (const EInOutError &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromLatin1(c.error)))
                << error.message().toStdString();
        }
        EXPECT_TRUE(output.isEmpty());
    }
}

TEST(ConsoleApp, FindsProgramsOnThePathByFullPathAndBelowTheBaseFolder)
{
    QTemporaryDir dir;
    writeProgram(dir.path() + "/bin/tool", "#!/bin/sh\necho tool\n");
    // A bare name is looked up on PATH; the expected /usr/bin/sh depends on the machine running
    // the test.
    EXPECT_EQ(ConsoleApp::findProgram("sh"), QStringLiteral("/usr/bin/sh"));
    EXPECT_EQ(ConsoleApp::findProgram(dir.path() + "/bin/tool"), dir.path() + "/bin/tool");
    EXPECT_EQ(ConsoleApp::findProgram("bin/tool", dir.path()), dir.path() + "/bin/tool");
    // A relative name is resolved below the base folder and then normalised, so ./bin/../bin/tool
    // becomes bin/tool.
    EXPECT_EQ(ConsoleApp::findProgram("./bin/../bin/tool", dir.path()), dir.path() + "/bin/tool");
    EXPECT_TRUE(ConsoleApp::findProgram("tool").isEmpty()); // not on PATH
    EXPECT_TRUE(ConsoleApp::findProgram(QString()).isEmpty());
}

TEST(ConsoleApp, PassesArgumentsAsTheyAreAndReturnsExitCodeAndLines)
{
    QTemporaryDir dir;
    const QString program = writeProgram(dir.path() + "/args",
                                         "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; "
                                         "done\necho problem >&2\nexit 7\n");
    QStringList output;
    QStringList seen;
    // The arguments include a blank, a variable, a wildcard, quotes and an empty string.
    const int code = RunConsoleApp(program, {"two words", "$HOME", "*", "'q'", ""}, output,
                                   [&](const QString &line) { seen << line; });
    EXPECT_EQ(code, 7);
    // No shell sees the arguments: blanks, variables, wildcards and quotes arrive unchanged.
    EXPECT_EQ(output, (QStringList{"[two words]", "[$HOME]", "[*]", "['q']", "[]", ""}));
    EXPECT_EQ(seen, output);

    ConsoleRun request;
    request.program = program;
    // ConsoleApp::run returns standard error in errors. With no arguments, the output is only the
    // empty line after the last line feed.
    const ConsoleResult result = ConsoleApp::run(request);
    EXPECT_EQ(result.exitCode, 7);
    EXPECT_EQ(result.errors, QStringList{"problem"}); // standard error apart from the output
    EXPECT_EQ(result.output, QStringList{""});
}

TEST(ConsoleApp, RunsInTheWorkingFolderOnAPipeOrAPseudoTerminal)
{
    QTemporaryDir dir;
    const QString program =
        writeProgram(dir.path() + "/where",
                     "#!/bin/sh\npwd\nif [ -t 1 ]; then echo terminal; else echo pipe; fi\n"
                     "if [ -t 2 ]; then echo errors-on-terminal; fi\n");
    QDir(dir.path()).mkdir("work");
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        ConsoleRun request;
        request.program = program;
        request.workingFolder = dir.path() + "/work";
        request.pseudoTerminal = terminal;
        const ConsoleResult result = ConsoleApp::run(request);
        EXPECT_EQ(result.exitCode, 0);
        // On a pseudo-terminal, standard error is a terminal as well. On a pipe, the error test
        // prints nothing.
        const QStringList expected =
            terminal ? QStringList{dir.path() + "/work", "terminal", "errors-on-terminal", ""}
                     : QStringList{dir.path() + "/work", "pipe", ""};
        EXPECT_EQ(result.output, expected);
    }
}

TEST(ConsoleApp, StopEndsTheProgramAndWhatItStarted)
{
    QTemporaryDir dir;
    const QString marker = dir.path() + "/still-running";
    const QString program = writeProgram(
        dir.path() + "/slow", QStringLiteral("#!/bin/sh\necho started\n(sleep 3; touch '%1') &\n"
                                             "sleep 30\n")
                                  .arg(marker)
                                  .toUtf8());
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        ConsoleRun request;
        request.program = program;
        request.pseudoTerminal = terminal;
        bool started = false;
        // stopRequested turns true once the "started" line has come through onLine, so the stop
        // happens while the script sleeps.
        request.onLine = [&](const QString &line) { started = started || line == "started"; };
        request.stopRequested = [&] { return started; };
        QElapsedTimer timer;
        timer.start();
        const ConsoleResult result = ConsoleApp::run(request);
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_TRUE(result.stopped);
        // A stopped run reports stopped and does not return exit code 0, on a pipe and on a
        // terminal alike.
        EXPECT_NE(result.exitCode, 0);
    }
    // The background child was ended with its group: it never wrote its marker.
    QThread::sleep(4);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(ConsoleApp, AProgramThatNeverStopsWritingIsEnded)
{
    // "yes" writes without end, like a program asking a question again and again at end of input.
    ConsoleRun request;
    request.program = "yes";
    // Once output passes this many lines, the run is ended and marked truncated with a non-zero
    // exit code.
    request.maxOutputLines = 10000;
    const ConsoleResult result = ConsoleApp::run(request);
    EXPECT_TRUE(result.truncated);
    EXPECT_NE(result.exitCode, 0);
}

} // namespace
