// The scripts shipped in the Extension folder, each over its real tool: an archive the tool makes
// is listed as the tool lists it, extracted, tested, added to and deleted from where the tool can.

#include "adapters/extension/CakExtension.h"
#include "adapters/extension/ConsoleApp.h"
#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One shipped script exercised over its real tool: the files to pack, how the tool builds the
// archive, how the tool lists it, and which edits the script is expected to support.
struct ShippedCase
{
    const char *extension; // of the script and the archive
    const char *tool;
    QMap<QString, QByteArray> files;                                  // in the archive
    // Receives the full archive path; the tool runs with the source folder as working folder, so
    // the names it gets are relative, like "docs" in the zpaq case.
    std::function<QStringList(const QString &archive)> makeArguments; // run in the source folder
    QStringList toolListing;      // the tool's own listing command; "%A" is the archive
    // The archive is written as archiveName plus extension; the lrzip case uses "notes.txt",
    // giving notes.txt.lrz.
    QString archiveName = "test"; // without extension
    bool canAdd = true;           // to an existing archive
    bool canDelete = false;
};

// Rebuilt on every call and indexed by the test parameter, so the three entries here must line up
// with Range(0, 3) in the instantiation below.
QList<ShippedCase> shippedCases()
{
    // 16 bytes repeated 40000 times gives 640000 bytes, and the tool listing is searched for that
    // decimal size.
    const QByteArray large = QByteArray("0123456789abcdef").repeated(40000);
    return {
        {".arc",
         "arc",
         {{"a.txt", "hello world\n"}, {"sp ace.txt", large}},
         [](const QString &archive) {
             return QStringList{"a", archive, "a.txt", "sp ace.txt"};
         },
         {"l", "%A"},
         "test",
         true,
         true},
        {".zpaq",
         "zpaq",
         {{"a.txt", "hello world\n"}, {"docs/deep/b c.txt", large}, {"docs/e.txt", ""}},
         [](const QString &archive) {
             // Adding the folder "docs" brings in a nested entry and the empty docs/e.txt, whose
             // listed size must be 0.
             return QStringList{"a", archive, "a.txt", "docs"};
         },
         {"l", "%A"},
         "test",
         true,
         false},
        {".lrz",
         "lrzip",
         {{"notes.txt", large}},
         [](const QString &archive) {
             // lrzip builds a single-file archive, and its case flags mark it as able neither to
             // add nor to delete.
             return QStringList{"-q", "-o", archive, "notes.txt"};
         },
         {"-i", "%A"},
         "notes.txt",
         false,
         false},
    };
}

// The parameter is an index into shippedCases().
class ShippedScripts : public ::testing::TestWithParam<int>
{
protected:
    // Runs a program through ConsoleApp and returns its output lines; the exit code is copied out
    // only when a pointer is given.
    static QStringList run(const QString &program, const QStringList &arguments,
                           const QString &folder, int *exitCode = nullptr)
    {
        ConsoleRun request;
        request.program = program;
        request.arguments = arguments;
        request.workingFolder = folder;
        const ConsoleResult result = ConsoleApp::run(request);
        if (exitCode)
            *exitCode = result.exitCode;
        return result.output;
    }

    // Keys are Path + FileName, so they match the relative keys of sizesOf only when folders are
    // listed as "docs/deep/" with a trailing slash and root entries have an empty path.
    static QMap<QString, quint64> listed(const TCakDir2 &dir)
    {
        QMap<QString, quint64> names;
        for (int i = 0; i < dir.Count(); ++i)
            names.insert(dir.Items[i].Path + dir.Items[i].FileName, dir.Items[i].Size);
        return names;
    }

    static QMap<QString, quint64> sizesOf(const QMap<QString, QByteArray> &files)
    {
        QMap<QString, quint64> sizes;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            sizes.insert(it.key(), quint64(it.value().size()));
        return sizes;
    }
};

TEST_P(ShippedScripts, ListExtractTestAddAndDeleteWithTheTool)
{
    // A copy, since shippedCases() returns a temporary list.
    const ShippedCase c = shippedCases().at(GetParam());
    SCOPED_TRACE(c.extension);
    if (!TestSupport::haveTool(c.tool)) {
        SKIP_MISSING_PEER() << c.tool << " is not installed";
    }
    // The script's INI is named by the extension without its dot, upper-cased: ".zpaq" gives
    // ZPAQ.INI.
    const QString scripts = TestSupport::buildFolder() + "Extension/";
    ASSERT_TRUE(
        QFile::exists(scripts + QString::fromLatin1(c.extension).mid(1).toUpper() + ".INI"));

    QTemporaryDir temp;
    const QString source = temp.path() + "/source/";
    for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
        TestSupport::writeFile(source + it.key(), it.value());
    const QString archive = temp.path() + "/" + c.archiveName + c.extension;
    // Starts at -1 so that a run which never reports an exit code fails the assertion below.
    int made = -1;
    run(c.tool, c.makeArguments(archive), source, &made);
    ASSERT_EQ(made, 0);
    ASSERT_TRUE(QFile::exists(archive));

    TCakDir2 dir;
    QStringList errors;
    // Only error messages are kept, so an empty list after a step means that step reported no
    // error.
    dir.OnCMessage = [&](void *, int, int, MessageType type, const QString &text) {
        if (type == MtError)
            errors << text;
    };
    // Archiver slot 2 gets the extension adapter over the build's script folder, and SetDirectory
    // links it back to dir before any archive is opened.
    dir.Archivers[2].Archiver = std::make_unique<TCakExtension>(&dir, scripts);
    dir.Archivers[2].Archiver->SetDirectory(&dir);

    // The listing: the names and sizes put in, and each as the tool's own listing shows it.
    dir.OpenArchive(archive);
    ASSERT_EQ(dir.ArchiveType, _Ext);
    EXPECT_EQ(listed(dir), sizesOf(c.files));
    QStringList toolArguments = c.toolListing;
    toolArguments.replaceInStrings("%A", archive);
    const QString toolListing = run(c.tool, toolArguments, temp.path()).join('\n');
    for (auto it = c.files.cbegin(); it != c.files.cend(); ++it) {
        // These are loose substring checks: the bare file name and the decimal size must each
        // appear somewhere in the tool's listing, not necessarily on the same line.
        EXPECT_TRUE(toolListing.contains(ExtractFileName(it.key()))) << it.key().toStdString();
        EXPECT_TRUE(toolListing.contains(QString::number(it.value().size())));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Extraction of every entry, then of one entry over an existing file.
    const QString target = temp.path() + "/out/";
    dir.ExtractOptions.ExtractTo = target;
    dir.ExtractOptions.ExtractAll = true;
    dir.Extract();
    for (auto it = c.files.cbegin(); it != c.files.cend(); ++it)
        EXPECT_EQ(TestSupport::readFile(target + it.key()), it.value()) << it.key().toStdString();
    // QMap keys are sorted, so this is "a.txt" for arc and zpaq and "notes.txt" for lrzip.
    const QString first = c.files.firstKey();
    TestSupport::writeFile(target + first, "changed");
    // With ExtractAll off, only the entry selected next is extracted, and Overwrite lets it
    // replace the "changed" file with the original bytes.
    dir.ExtractOptions.ExtractAll = false;
    dir.ExtractOptions.Overwrite = true;
    dir.SelectByMask(first, QString());
    dir.Extract();
    EXPECT_EQ(TestSupport::readFile(target + first), c.files.first());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    dir.Test();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // Adding to the archive where the tool can, refused where it cannot.
    TestSupport::writeFile(temp.path() + "/more/added.txt", "added later\n");
    // "added later\n" is 12 bytes, the size checked below; it sits in its own folder, so it is
    // listed at the root as "added.txt".
    dir.AddOptions.Files = QStringList{temp.path() + "/more/added.txt"};
    dir.Add();
    if (c.canAdd) {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_EQ(listed(dir).value("added.txt"), 12u);
        EXPECT_TRUE(run(c.tool, toolArguments, temp.path()).join('\n').contains("added.txt"));
    } else {
        EXPECT_FALSE(errors.isEmpty()); // a failure, never a silent success
        // The refused add leaves the listing exactly as built.
        EXPECT_EQ(listed(dir), sizesOf(c.files));
        // Cleared so that the expected failure does not count against the steps that follow.
        errors.clear();
    }

    if (c.canDelete) {
        dir.SelectByMask(first, QString());
        dir.Delete();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        EXPECT_FALSE(listed(dir).contains(first));
        // For arc, 2 built entries + 1 added − 1 deleted leaves 2 entries.
        EXPECT_EQ(listed(dir).size(), c.files.size() + (c.canAdd ? 1 : 0) - 1);
        // No other name in the arc case contains "a.txt" ("added.txt" and "sp ace.txt" do not), so
        // this substring check isolates the deleted entry.
        EXPECT_FALSE(run(c.tool, toolArguments, temp.path()).join('\n').contains(first));
    }
}

TEST_P(ShippedScripts, ABrokenArchiveListsNothingAndFails)
{
    const ShippedCase c = shippedCases().at(GetParam());
    if (!TestSupport::haveTool(c.tool)) {
        SKIP_MISSING_PEER() << c.tool << " is not installed";
    }
    QTemporaryDir temp;
    const QString archive = temp.path() + "/broken" + c.extension;
    // "not an archive at all\n" is 22 bytes, repeated to 440 bytes of plain text carrying the
    // case's extension.
    TestSupport::writeFile(archive, QByteArray("not an archive at all\n").repeated(20));
    TCakDir2 dir;
    QStringList errors;
    dir.OnCMessage = [&](void *, int, int, MessageType type, const QString &text) {
        if (type == MtError)
            errors << text;
    };
    dir.Archivers[2].Archiver =
        std::make_unique<TCakExtension>(&dir, TestSupport::buildFolder() + "Extension/");
    dir.Archivers[2].Archiver->SetDirectory(&dir);
    dir.OpenArchive(archive);
    // The failed listing must leave no entries and report at least one error.
    EXPECT_EQ(dir.Count(), 0);
    EXPECT_FALSE(errors.isEmpty());
}

// Parameters 0 to 2, each test named after its tool: arc, zpaq and lrzip.
INSTANTIATE_TEST_SUITE_P(Tools, ShippedScripts, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(shippedCases().at(info.param).tool);
                         });

} // namespace
