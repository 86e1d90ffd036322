#include "tests/windows/OperationFixtures.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace OperationFixtures {

int run(const QString &tool, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool makeZip(const QString &zipPath, const QMap<QString, QByteArray> &files)
{
    QTemporaryDir source;
    if (!source.isValid())
        return false;
    QStringList names;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        TestSupport::writeFile(source.path() + QLatin1Char('/') + it.key(), it.value());
        names << it.key();
    }
    QProcess zip;
    zip.setWorkingDirectory(source.path());
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-X"),
                                                 QDir().absoluteFilePath(zipPath)} +
                                         names);
    return zip.waitForFinished(60000) && zip.exitStatus() == QProcess::NormalExit &&
           zip.exitCode() == 0;
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

} // namespace OperationFixtures
