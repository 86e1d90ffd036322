/*
 * Finds the fixtures and build folders from environment variables with build-time defaults, reads
 * and writes test files, and runs external tools under a timeout.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace TestSupport {

QString fixturesFolder()
{
    const QString folder = qEnvironmentVariable("KESTRA_FIXTURES", KESTRA_DEFAULT_FIXTURES);
    // An unset variable falls back to the default; a missing folder answers empty so that callers
    // can skip.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    return QDir(folder).absolutePath() + QLatin1Char('/');
}

QString buildFolder()
{
    const QString folder = qEnvironmentVariable("KESTRA_BUILD_DIR", KESTRA_DEFAULT_BUILD_DIR);
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath() + QLatin1Char('/');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test keeps running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file answers empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool haveTool(const char *tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

int runTool(const QString &folder, const QString &tool, const QStringList &arguments,
            QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    // Both a failed start and a timeout land here and answer -1, leaving output untouched.
    if (!process.waitForFinished(timeoutMs))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool peersRequired()
{
    // Only the exact value "true" counts.
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

} // namespace TestSupport
