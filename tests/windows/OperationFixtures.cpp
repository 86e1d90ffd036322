/*
 * Helpers for the window tests that turn a map of relative paths to contents into a ZIP built with
 * the external zip tool, and read a folder tree back into the same map form, so an extraction's
 * result compares directly with the map it came from.
 */
#include "tests/windows/OperationFixtures.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace OperationFixtures {

int run(const QString &tool, const QStringList &arguments, QByteArray *output)
{
    return TestSupport::runTool(QString(), tool, arguments, output);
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
    // The path is made absolute because the tool runs inside the temporary folder, where a
    // relative path would land and vanish with it; only exit code 0 counts as success.
    return TestSupport::runTool(source.path(), QStringLiteral("zip"),
                                QStringList{QStringLiteral("-q"), QStringLiteral("-X"),
                                            QDir().absoluteFilePath(zipPath)} +
                                    names) == 0;
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    // Only files, hidden ones included, are listed, so empty folders leave no trace in the map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative with '/' separators, e.g. "maps/sub/note.txt", matching the keys
        // makeZip was given.
        files.insert(root.relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

} // namespace OperationFixtures
