// What dummy reads from its command line: the switch and its data in both forms, the file list
// of the add switches, and the folder an archive is extracted into.

#include "helper/ShellCommand.h"
#include "helper/ExtractFolder.h"
#include "helper/ShellFileList.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ShellCommand, BothFormsGiveTheSameSwitchAndData)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    TestSupport::writeFile(d + "f1.txt", "12345");
    // Known expects only isKnown() to be true, LacksData expects only lacksData() to be true, and
    // Other expects both to be false.
    enum Outcome { Known, LacksData, Other };
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString shellSwitch, data;
        Outcome outcome;
    };
    // Each switch appears in two forms: glued to its data in one argument, or followed by separate
    // file arguments. For "/add4" with f1.txt, the data is built as archive "f1.zip", then folder
    // d, then item "f1.txt", each field ending in '?'. With an unknown switch the one-argument
    // form keeps its data, but the file manager form leaves the data empty. The skin-file case
    // expects the first five characters of the argument as the switch and the rest as data.
    const std::vector<Case> cases{
        {"one argument, extract", {"/ext1" + d + "b.zip"}, "/ext1", d + "b.zip", Known},
        {"file manager form, extract", {"/ext2", d + "b.zip"}, "/ext2", d + "b.zip", Known},
        {"one argument, add list",
         {"/add1x.zip?" + d + "?f1.txt?"},
         "/add1",
         "x.zip?" + d + "?f1.txt?",
         Known},
        {"file manager form, add",
         {"/add4", d + "f1.txt"},
         "/add4",
         "f1.zip?" + d + "?f1.txt?",
         Known},
        {"switch without data", {"/ext1"}, "/ext1", "", LacksData},
        {"nothing usable selected", {"/add1", d + "what?.txt"}, "/add1", "", LacksData},
        {"two archives to extract", {"/ext1", d + "a.zip", d + "b.zip"}, "/ext1", "", LacksData},
        {"no argument", {}, "", "", Other},
        {"a skin file", {d + "blue.ksk"}, d.left(5), d.mid(5) + "blue.ksk", Other},
        {"unknown switch", {"/del1" + d + "b.zip"}, "/del1", d + "b.zip", Other},
        {"unknown switch, file manager form", {"/del1", d + "b.zip"}, "/del1", "", Other},
    };
    for (const Case &c : cases) {
        const ShellCommand command = ShellCommand::fromArguments(c.arguments);
        EXPECT_EQ(command.ShellSwitch, c.shellSwitch) << c.name;
        EXPECT_EQ(command.SwitchData, c.data) << c.name;
        EXPECT_EQ(command.isKnown(), c.outcome == Known) << c.name;
        EXPECT_EQ(command.lacksData(), c.outcome == LacksData) << c.name;
    }
}

TEST(ShellFileList, FieldsCountOnlyWhenAQuestionMarkFollows)
{
    struct Case
    {
        const char *name;
        QString data;
        QString archive, folder;
        QStringList items;
        bool usable;
    };
    const std::vector<Case> cases{
        {"file and folder",
         "x.zip?/d/?f1.txt?sub/*.*?",
         "x.zip",
         "/d/",
         {"f1.txt", "sub/*.*"},
         true},
        {"last item without its ?", "x.zip?/d/?f1.txt?sub/*.*", "x.zip", "/d/", {"f1.txt"}, true},
        {"folder without slash", "x.zip?/d?f1.txt?", "x.zip", "/d/", {"f1.txt"}, true},
        {"no items", "x.zip?/d/?", "x.zip", "/d/", {}, false},
        {"empty fields skipped", "x.zip?/d/??f1.txt?", "x.zip", "/d/", {"f1.txt"}, true},
        {"archive name leading out", "../x.zip?/d/?f1.txt?", "../x.zip", "/d/", {"f1.txt"}, false},
        {"archive name a dot-dot", "..?/d/?f1.txt?", "..", "/d/", {"f1.txt"}, false},
        {"nothing", "", "", "", {}, false},
    };
    for (const Case &c : cases) {
        const ShellFileList list = ShellFileList::parse(c.data);
        EXPECT_EQ(list.ArchiveName, c.archive) << c.name;
        EXPECT_EQ(list.Folder, c.folder) << c.name;
        EXPECT_EQ(list.Items, c.items) << c.name;
        EXPECT_EQ(list.isUsable(), c.usable) << c.name;
    }
}

TEST(ShellFileList, PlannedBytesAreTheItemsTotalSizes)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    TestSupport::writeFile(d + "f1.txt", QByteArray(1000, 'a'));
    TestSupport::writeFile(d + "sub/a.bin", QByteArray(300, 'b'));
    TestSupport::writeFile(d + "sub/deeper/.hidden", QByteArray(20, 'c'));
    TestSupport::writeFile(d + "other.txt", QByteArray(7, 'd'));
    const ShellFileList list = ShellFileList::parse("x.zip?" + d + "?f1.txt?sub/*.*?gone.txt?");
    EXPECT_EQ(list.plannedBytes(), 1000 + 300 + 20);
    EXPECT_EQ(list.files(), (QStringList{d + "f1.txt", d + "sub/*.*", d + "gone.txt"}));
    EXPECT_EQ(list.archivePath(), d + "x.zip");
    EXPECT_EQ(ShellFileList::TotalSizeOf(d + "missing"), 0);
}

// The folder is named after the archive without its extension; names that would be empty or
// lead out of the archive's folder get a sound name instead.
TEST(ExtractFolder, NameIsNeverEmptyNorOutside)
{
    // Compound extensions such as .tar.gz and .TAR.BZ2 are stripped whole, regardless of case, but
    // v1.2.zip loses only ".zip". When stripping would leave an empty name, the text after the
    // leading dots is kept, so "/a/.tar.gz" gives "tar.gz". A name with no extension gets "_files"
    // appended.
    const std::vector<std::pair<QString, QString>> cases{
        {"/a/data.zip", "data"},
        {"/a/x.tar.gz", "x"},
        {"/a/x.TAR.BZ2", "x"},
        {"/a/x.tgz", "x"},
        {"/a/a.7z", "a"},
        {"/a/b.rar", "b"},
        {"/a/.zip", "zip"},
        {"/a/..zip", "zip"},
        {"/a/...zip", "zip"},
        {"/a/.tar.gz", "tar.gz"},
        {"/a/noext", "noext_files"},
        {"/a/v1.2.zip", "v1.2"},
        {"/a/my archive.zip", "my archive"},
    };
    for (const auto &[archive, expected] : cases)
        EXPECT_EQ(ExtractFolderName(archive), expected) << archive.toStdString();
}

TEST(ExtractFolder, AFileOfTheSameNameIsNotTaken)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    // The returned path ends in a slash. Ordinary files named "data" and "data (2)" are passed
    // over, so the next free name is "data (3)".
    EXPECT_EQ(ExtractFolderPath(d, d + "data.zip"), d + "data/");
    TestSupport::writeFile(d + "data", "a file, not a folder");
    TestSupport::writeFile(d + "data (2)", "another file");
    EXPECT_EQ(ExtractFolderPath(d, d + "data.zip"), d + "data (3)/");
    QDir().mkpath(d + "x");
    EXPECT_EQ(ExtractFolderPath(d, d + "x.7z"), d + "x/"); // an existing folder is used
}

} // namespace
