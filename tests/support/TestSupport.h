#pragma once
// Helpers shared by the test programs.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace TestSupport {

// The shared fixtures folder (KESTRA_FIXTURES) with a trailing "/", or empty when it is absent.
// Tests that need it call GTEST_SKIP() when it is empty.
QString fixturesFolder();
// The build folder, laid out like the program folder (KESTRA_BUILD_DIR), with a trailing "/".
QString buildFolder();

// Writes bytes to path (creating parent folders); fails the test on error.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// True when the program is on the PATH.
bool haveTool(const char *tool);
// Runs a tool with an argument vector in folder (the current one when empty; stdout and stderr
// merged into output when given); answers its exit status, -1 when it did not start, crashed
// or took longer than timeoutMs.
int runTool(const QString &folder, const QString &tool, const QStringList &arguments,
            QByteArray *output = nullptr, int timeoutMs = 60000);
// True under CI=true: install-deps provides every peer tool there, so a missing one is a fault.
bool peersRequired();

} // namespace TestSupport

// Leaves a test whose peer tool or built module is missing: a skip on a developer's machine, a
// failure under CI so that a broken row cannot hide behind a skip. Stream the reason into it:
//     SKIP_MISSING_PEER() << "7zz is not installed";
#define SKIP_MISSING_PEER()                                                                        \
    return ::testing::internal::AssertHelper(::TestSupport::peersRequired()                        \
                                                 ? ::testing::TestPartResult::kFatalFailure        \
                                                 : ::testing::TestPartResult::kSkip,               \
                                             __FILE__, __LINE__, "") = ::testing::Message()
