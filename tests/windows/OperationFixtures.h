#pragma once
// Archives and folder snapshots for the operation-dialog tests.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace OperationFixtures {

using TestSupport::haveTool;
// Writes files (relative name -> bytes) into a scratch folder and zips them into zipPath with
// the zip tool, names relative to that folder.
bool makeZip(const QString &zipPath, const QMap<QString, QByteArray> &files);
// Every file below folder: relative name -> bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder);
// Runs tool with arguments; its exit code (-1 when it did not run) and merged output.
int run(const QString &tool, const QStringList &arguments, QByteArray *output = nullptr);

} // namespace OperationFixtures
