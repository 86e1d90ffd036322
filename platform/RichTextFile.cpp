/*
 * Runs unrtf, found on the PATH, with the file as its own argument and no shell, and returns its
 * standard output, read as UTF-8, as the HTML; standard error is kept apart from it.
 */
#include "platform/RichTextFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace RichTextFile {

std::optional<QString> toHtml(const QString &rtfFile)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (program.isEmpty() || !QFileInfo(rtfFile).isFile())
        return std::nullopt;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {QStringLiteral("--html"), rtfFile});
    // Waits ten seconds at most; a timeout, a crash or a nonzero exit code gives nullopt and the
    // process is killed.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace RichTextFile
