/*
 * Runs bsdtar and unar as reference extractors and reads their results back, so the RAR tests can
 * compare the adapters' listings, data and CRCs against them. Each external call waits at most one
 * minute. Any start failure, crash or nonzero exit becomes an empty map or false, so a missing
 * tool fails the comparison instead of hanging it. filesBelow puts both sides into the same shape,
 * relative path to content. childProcesses lets a test check that no decoder outlives an
 * operation.
 */
#include "tests/rar/RarTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace RarTest {

QString rarFixtures()
{
    const QString root = TestSupport::fixturesFolder();
    // An empty result is what the tests' skip checks look for, and a fixtures folder without a rar
    // subfolder counts as absent.
    if (root.isEmpty() || !QDir(root + "rar").exists())
        return QString();
    return root + "rar/";
}

QMap<QString, qint64> bsdtarListing(const QString &archive)
{
    QProcess process;
    process.start(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), archive});
    QMap<QString, qint64> entries;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return entries;
    // Group 1 is the mode string, group 2 the size and group 3 the rest of the line as the name.
    // The link count, owner, group and the three date fields are skipped, and lines that do not
    // match, such as blank ones, are dropped.
    static const QRegularExpression line(QStringLiteral(
        "^(\\S+)\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\d+\\s+\\S+\\s(.*)$"));
    for (const QString &text : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        QString name = m.captured(3);
        // A mode beginning with 'l' marks a symbolic link, whose name is followed by " -> " and
        // the target; only the part before it is kept.
        if (m.captured(1).startsWith('l'))
            name = name.left(name.indexOf(QLatin1String(" -> ")));
        entries[name] = m.captured(2).toLongLong();
    }
    return entries;
}

bool bsdtarExtract(const QString &archive, const QString &folder)
{
    QDir().mkpath(folder);
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool unarInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("unar")).isEmpty();
}

bool unarExtract(const QString &archive, const QString &folder)
{
    QDir().mkpath(folder);
    QProcess process;
    // With standard input at the null device, a prompt from unar reads end of input instead of
    // waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("unar"), {QStringLiteral("-q"), QStringLiteral("-D"),
                                           QStringLiteral("-o"), folder, archive});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QStringList childProcesses()
{
    QStringList children;
    // Each thread's children file lists only the children that thread started, so the files of all
    // threads of the process are read and joined.
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (file.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(file.readAll()).split(' ', Qt::SkipEmptyParts);
    }
    return children;
}

quint32 crc32Of(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // This is the final inversion; for empty data the loop never runs and the result is
    // ~0xFFFFFFFF, which is 0.
    return ~crc;
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Links are left out, their targets unread, so only regular files take part in the
        // comparison.
        if (QFileInfo(path).isSymLink())
            continue;
        files[QDir(folder).relativeFilePath(path)] = TestSupport::readFile(path);
    }
    return files;
}

} // namespace RarTest
