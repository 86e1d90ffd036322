#pragma once
// Helpers shared by the test programs.

#include <QByteArray>
#include <QString>

namespace TestSupport {

// The shared fixtures folder (KESTRA_FIXTURES) with a trailing "/", or empty when it is absent.
// Tests that need it call GTEST_SKIP() when it is empty.
QString fixturesFolder();
// The build folder, laid out like the program folder (KESTRA_BUILD_DIR), with a trailing "/".
QString buildFolder();

// Writes bytes to path (creating parent folders); fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace TestSupport
