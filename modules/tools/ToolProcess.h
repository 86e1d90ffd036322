#pragma once
// Runs an outside program for a module: an argument vector (never a shell), optional data on its
// standard input, its merged output collected, its exit status checked by the caller. The child
// is killed when the calling process dies.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ModuleTools {

struct ToolResult
{
    bool started = false; // false: the program is missing or could not be started
    bool crashed = false; // ended by a signal or killed after the time limit
    int exitCode = -1;
    QByteArray output; // standard output and standard error, merged
};

// The program's full path on PATH; empty when it is not installed.
QString findTool(const QString &name);

// Runs program with arguments in workingFolder (empty: the current one), feeding input to its
// standard input and then closing it. Waits at most timeoutMs (-1: without limit).
ToolResult runTool(const QString &program, const QStringList &arguments,
                   const QString &workingFolder = QString(), const QByteArray &input = QByteArray(),
                   int timeoutMs = -1);

} // namespace ModuleTools
