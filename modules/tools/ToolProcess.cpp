/*
 * findTool looks a program up on PATH, and runTool starts it with QProcess, feeds and closes its
 * input, waits for it and fills a ToolResult.
 */
#include "modules/tools/ToolProcess.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace ModuleTools {

QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

ToolResult runTool(const QString &program, const QStringList &arguments,
                   const QString &workingFolder, const QByteArray &input, int timeoutMs)
{
    ToolResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The tool must not outlive us (a killed program would leave it writing).
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, arguments);
    // A program that does not start within 30 seconds leaves started false.
    if (!process.waitForStarted(30000))
        return result;
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // Closing input lets a program that reads to end of file go on.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // After a kill, a short wait so the exit status can be read.
        process.waitForFinished(5000);
        result.crashed = true;
    }
    result.output = process.readAll();
    // exitCode is kept only for a normal exit and stays -1 otherwise.
    if (process.exitStatus() != QProcess::NormalExit)
        result.crashed = true;
    else
        result.exitCode = process.exitCode();
    return result;
}

} // namespace ModuleTools
