/*
 * Tests the command-line helpers. JoinCommandLine joins parameters into one text. ResolveShellPath
 * turns plain, relative or file URL text into a cleaned full path of an existing file, or empty.
 * AbsoluteParameters prefixes a base folder to relative names before they are handed to a running
 * instance. QtFileFilters turns "description|patterns" lists into Qt filter strings.
 */
#include "app/shell/CommandLine.h"
#include "app/shell/FileChooser.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

TEST(CommandLine, JoinsParametersWithSingleBlanks)
{
    struct Case
    {
        QStringList parameters;
        QString joined;
    };
    // An empty list joins to a null QString.
    const Case cases[] = {
        {{}, QString()},
        {{"/a/maps.pak"}, "/a/maps.pak"},
        {{"/a/one.zip", "/b/two.zip"}, "/a/one.zip /b/two.zip"},
        // A quoted parameter arrives as one, inner blanks kept; outer blanks are trimmed.
        {{"/my folder/x y.zip"}, "/my folder/x y.zip"},
        {{"  padded ", "next"}, "padded  next"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JoinCommandLine(c.parameters), c.joined) << c.parameters.join('|').toStdString();
}

TEST(CommandLine, ResolvesPlainRelativeAndFileUrlPaths)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/with blank/";
    TestSupport::writeFile(folder + "a b.zip", "x");
    const QString full = QDir::cleanPath(folder + "a b.zip");
    const QString saved = QDir::currentPath();
    // Relative cases resolve against the current folder, so it is set to the temporary folder here
    // and restored at the end.
    QDir::setCurrent(dir.path());

    struct Case
    {
        QString text;
        QString resolved;
    };
    // Missing files, non-file URLs and empty text all resolve to an empty string; a file URL with
    // or without percent encoding resolves to the same path.
    const Case cases[] = {
        {full, full},
        {"with blank/a b.zip", full},
        {"./with blank/../with blank/a b.zip", full},
        {QUrl::fromLocalFile(full).toString(), full}, // file:///.../with%20blank/a%20b.zip
        {"file://" + full, full},
        {"with blank/missing.zip", QString()},
        {"http://example.org/a.zip", QString()},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveShellPath(c.text), c.resolved) << c.text.toStdString();
    QDir::setCurrent(saved);
}

// Relative names get the base folder prefixed; absolute paths and file URLs pass through
// unchanged.
TEST(CommandLine, RelativeFilesAreMadeAbsoluteBeforeTheHandOff)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + "/here.zip", "x");
    const QStringList result =
        AbsoluteParameters({"here.zip", "gone.zip", "/abs/other.zip", "file:///x.zip"}, dir.path());
    // A missing name is made absolute too, so the instance can say which file is missing.
    EXPECT_EQ(result, QStringList({dir.path() + "/here.zip", dir.path() + "/gone.zip",
                                   "/abs/other.zip", "file:///x.zip"}));
}

TEST(CommandLine, WindowsFilterListsBecomeQtFiltersMatchingBothCases)
{
    // Each upper-case pattern gets a lower-case twin, and the patterns move into the description's
    // parentheses.
    EXPECT_EQ(QtFileFilters("File ZIP (*.ZIP)|*.ZIP|File TAR (*.TAR)|*.TAR"),
              QStringList({"File ZIP (*.ZIP *.zip)", "File TAR (*.TAR *.tar)"}));
    // A trailing "|" (the open dialog's list ends so) adds nothing; lower-case stays single.
    EXPECT_EQ(QtFileFilters("File LZH (*.LHA;*.LZH)|*.LHA;*.LZH|"),
              QStringList({"File LZH (*.LHA *.lha *.LZH *.lzh)"}));
    // A description without parentheses has its patterns appended.
    EXPECT_EQ(QtFileFilters("File Zip|*.zip"), QStringList({"File Zip (*.zip)"}));
}
