#pragma once
// Runs a console program with an argument vector (never through a shell) and collects what it
// writes as lines (ConsoleLineSplitter). The program is an executable or a "#!" script, named by
// a full path, by a path relative to a base folder, or by a bare name looked up on PATH. The child
// dies with this process; Stop ends it and everything it started.

#include <QString>
#include <QStringList>
#include <functional>

struct ConsoleRun
{
    QString program;
    QStringList arguments;
    QString workingFolder; // empty: the current folder
    // Run on a pseudo-terminal (standard output and errors both go there), for programs that
    // only behave when they see a console. Otherwise standard output and standard error are two
    // pipes and the error lines are collected apart, so that they never mix into a listing.
    bool pseudoTerminal = false;
    std::function<void(const QString &)> onLine; // each output line as it ends
    std::function<bool()> stopRequested;         // polled while the program runs
    // A program writing more than this (one that asks a question again and again at the end of
    // its input, say) is ended.
    qint64 maxOutputBytes = qint64(64) << 20;
    qsizetype maxOutputLines = 2'000'000;
};

struct ConsoleResult
{
    int exitCode = -1; // the program's status; 128 + signal when a signal ended it
    QStringList output;
    QStringList errors; // standard error (empty with a pseudo-terminal)
    QByteArray rawOutput;
    bool stopped = false;   // Stop ended the program
    bool truncated = false; // the output passed a limit and the program was ended
};

namespace ConsoleApp {

// The file a program name stands for: a name without "/" is looked up on PATH, a relative path
// is taken below baseFolder; empty when there is no such file.
QString findProgram(const QString &program, const QString &baseFolder = QString());

// Throws EInOutError "Could not find file %s" when findProgram finds nothing, "File is not
// executable" when the file may not be run (no permission, a folder, an object file) and
// "Executable image is not a supported type" when it is neither a "#!" script nor a program for
// this machine. Answers the file.
QString checkProgram(const QString &program, const QString &baseFolder = QString());

// Starts the program (checkProgram first), reads its output to the end, then waits up to five
// seconds for it to exit (ending it after that). Throws EInOutError when it cannot be started.
ConsoleResult run(const ConsoleRun &request, const QString &baseFolder = QString());

} // namespace ConsoleApp

// The program's exit code; its output lines are appended to output. callback sees each line.
int RunConsoleApp(const QString &program, const QStringList &parameters, QStringList &output,
                  const std::function<void(const QString &)> &callback = {});
