// The archive window driven offscreen over real ZIP archives made by the tests: the folder box,
// the column texts, sorting, activation, viewing, opening and putting back, dropping files and
// dragging entries out.

#include "app/windows/ArchForm.h"
#include "app/windows/DDAddForm.h"
#include "app/windows/EntryListModel.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "engine/Utilities.h"
#include "platform/Folders.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/TestHost.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Tests the archive window offscreen against real ZIP archives that the fixture writes with
// Python's zipfile module and reads back with unzip. Each test opens one or more TArchForm windows
// over a ViewerHost, which records what the window hands to the main window: status panels,
// command flags, viewers and closed archives. Answers to questions come from the ScriptedPrompts
// fixture, so a test must queue a button answer before the call that is expected to ask. openForm
// repeats the main window's sequence of closing the host's directory, reopening it on the path and
// then loading the entries, and the later checks rely on that order. A small helper, s, turns
// QString values into std::string so that gtest prints readable values when a check fails.
std::string s(const QString &text)
{
    return text.toStdString();
}

// One file of a test archive: name inside the archive, content, stored or deflated.
struct ZipFile
{
    // Entry name inside the archive, written as-is between single quotes in the Python script, so
    // it must not itself contain a quote.
    QString name;
    QByteArray data;
    // Defaults to stored, so the packed size equals the size unless a case asks for deflate.
    bool deflate = false;
};

// A TestHost that records what the window hands to the viewers.
class ViewerHost : public TestHost
{
public:
    // Records each request instead of starting a viewer, so the tests can check the viewer kind
    // and the extracted file's path.
    void showViewer(ViewerKind kind, const QString &file) override { Viewed.append({kind, file}); }
    QList<QPair<ViewerKind, QString>> Viewed;
};

// Calls onShow whenever the watched widget is shown.
class ShowWatcher : public QObject
{
public:
    explicit ShowWatcher(std::function<void()> onShow) : m_onShow(std::move(onShow)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_onShow();
        // Returning false lets the show event reach the widget as usual; the watcher only
        // observes.
        return false;
    }

private:
    std::function<void()> m_onShow;
};

class ArchFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes sure a QApplication exists before any widget is built.
        testApplication();
        m_modules = TestSupport::buildFolder();
        // Without the unzip module in the build folder, or without python3 to write the archives,
        // the whole fixture is skipped rather than failed.
        if (!QFileInfo::exists(m_modules + "unzdll.so") ||
            QStandardPaths::findExecutable("python3").isEmpty())
            SKIP_MISSING_PEER() << "needs the ZIP modules in the build folder and python3";
        // Points the program folder at the build folder so the engine finds its ZIP modules there.
        Folders::setProgramFolderOverride(m_modules);
        // Routes every question the window asks to the scripted answers held by this fixture.
        Prompts::set(&prompts);
        host = std::make_unique<ViewerHost>();
    }
    void TearDown() override
    {
        // The windows are built on *host, so they are destroyed before the host they refer to.
        forms.clear();
        host.reset();
        Prompts::set(nullptr);
        Folders::setProgramFolderOverride(QString());
    }

    // Writes a ZIP with Python's zipfile: entries in the given order, all dated
    // 2021-03-04 05:06:08, with an optional archive comment.
    QString makeZip(const QString &fileName, const std::vector<ZipFile> &files,
                    const QByteArray &comment = {})
    {
        // Archives live in the host's work folder, so a test can rewrite one in place by calling
        // makeZip again with the same name.
        const QString path = host->workFolder() + fileName;
        // Contents travel as base64 inside the script, so any bytes, including quotes and
        // newlines, reach the archive unchanged.
        QString script = QStringLiteral("import zipfile, base64, sys\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n");
        for (const ZipFile &file : files) {
            // ZIP times have two-second resolution, so the even second 08 survives and the
            // modified column can be checked for 06:08.
            script += QStringLiteral("i = zipfile.ZipInfo('%1', (2021, 3, 4, 5, 6, 8))\n"
                                     "i.compress_type = zipfile.%2\n"
                                     "z.writestr(i, base64.b64decode('%3'))\n")
                          .arg(file.name, file.deflate ? "ZIP_DEFLATED" : "ZIP_STORED",
                               QString::fromLatin1(file.data.toBase64()));
        }
        // An empty comment decodes to empty bytes, so an archive written without a comment has
        // none.
        script += QStringLiteral("z.comment = base64.b64decode('%1')\nz.close()\n")
                      .arg(QString::fromLatin1(comment.toBase64()));
        QProcess python;
        // With -c the path after the script becomes sys.argv[1].
        python.start("python3", {"-c", script, path});
        EXPECT_TRUE(python.waitForFinished(30000));
        // On failure, Python's stderr is attached to the message.
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return path;
    }

    // An archive window on path, opened the way the main window opens one.
    TArchForm &openForm(const QString &path)
    {
        // Each window is kept in a unique_ptr, so the reference returned stays valid when the
        // vector grows.
        forms.push_back(std::make_unique<TArchForm>(*host, nullptr));
        TArchForm &form = *forms.back();
        form.resize(800, 400);
        form.setArchivePath(path);
        host->OpenArchives.append(path);
        // The shared directory is closed and reopened on this path before LoadEntries, which lists
        // whatever archive the directory holds.
        host->directory().CloseArchive();
        host->directory().OpenArchive(path);
        form.LoadEntries();
        return form;
    }

    // The names the list shows, top to bottom.
    static QStringList shownNames(TArchForm &form)
    {
        QStringList names;
        // Reads through the model, so names come in the current sort order and folder filter, not
        // archive order.
        for (int row = 0; row < form.model().rowCount(); ++row)
            names << form.model().entryName(row);
        return names;
    }

    static QStringList columnTexts(TArchForm &form, int column)
    {
        QStringList texts;
        // Display texts, exactly as the view shows them, including any padding.
        for (int row = 0; row < form.model().rowCount(); ++row)
            texts << form.model().data(form.model().index(row, column), Qt::DisplayRole).toString();
        return texts;
    }

    static void selectRows(TArchForm &form, const std::vector<int> &rows)
    {
        // Each call starts from an empty selection, so earlier selections never carry over into a
        // case.
        form.clearSelection();
        for (int row : rows)
            form.entryList()->selectionModel()->select(form.model().index(row, 0),
                                                       QItemSelectionModel::Select |
                                                           QItemSelectionModel::Rows);
    }

    static int rowOf(TArchForm &form, const QString &name)
    {
        // Gives -1 when the name is not shown.
        return int(shownNames(form).indexOf(name));
    }

    // The content of one entry, read back with unzip.
    static QByteArray entryData(const QString &archive, const QString &name)
    {
        QProcess unzip;
        // With -p, unzip writes the entry's bytes to stdout with no messages.
        unzip.start("unzip", {"-p", archive, name});
        unzip.waitForFinished(30000);
        return unzip.readAllStandardOutput();
    }

    static QStringList archiveNames(const QString &archive)
    {
        QProcess unzip;
        // With -Z1, unzip lists only the entry names, one per line.
        unzip.start("unzip", {"-Z1", archive});
        unzip.waitForFinished(30000);
        QStringList names =
            QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Sorted, so comparisons do not depend on the order entries were stored or added.
        names.sort();
        return names;
    }

    QString m_modules;
    ScriptedPrompts prompts;
    std::unique_ptr<ViewerHost> host;
    std::vector<std::unique_ptr<TArchForm>> forms;
};

} // namespace

TEST_F(ArchFormTest, FolderBoxListsEveryFolderAndAFolderShowsItsSubFolders)
{
    const QString zip = makeZip("nested.zip", {{"top.txt", "t"},
                                               {"docs/a.txt", "a"},
                                               {"docs/sub/b.txt", "b"},
                                               {"img/c.png", "c"},
                                               {"docs/d.txt", "d"}});
    TArchForm &form = openForm(zip);
    // The box holds the root and every folder, including docs/sub/, which has no entry directly
    // beneath docs/, sorted by name.
    EXPECT_EQ(form.folderBoxItems(), QStringList({"/", "docs/", "docs/sub/", "img/"}));
    EXPECT_EQ(form.folderBox()->currentIndex(), 0);
    // All five entries are shown at first; the list is ordered by file name, the last name part,
    // not by full path.
    EXPECT_EQ(form.shownCount(), 5);
    EXPECT_EQ(shownNames(form),
              QStringList({"docs/a.txt", "docs/sub/b.txt", "img/c.png", "docs/d.txt", "top.txt"}));

    // Choosing a folder in the box shows its entries and those of its sub-folders, by name.
    form.folderBox()->setCurrentIndex(1);
    EXPECT_EQ(shownNames(form), QStringList({"docs/a.txt", "docs/sub/b.txt", "docs/d.txt"}));
    // A sub-folder shows only its own subtree, here just the one entry under docs/sub/.
    form.ShowFolderEntries("docs/sub/");
    EXPECT_EQ(shownNames(form), QStringList({"docs/sub/b.txt"}));
    // The folder box and the shown count stay as LoadEntries left them.
    EXPECT_EQ(form.folderBoxItems().size(), 4);
    // Filtering changes the rows but not the count LoadEntries recorded, which stays at 5.
    EXPECT_EQ(form.shownCount(), 5);
    form.ShowFolderEntries("/");
    // The root brings every entry back.
    EXPECT_EQ(form.model().rowCount(), 5);

    // Loading again adds only folders not yet in the box; clearing empties it first.
    form.LoadEntries();
    // A second LoadEntries keeps the four folders without adding duplicates.
    EXPECT_EQ(form.folderBoxItems().size(), 4);
    form.clearFolderBox();
    EXPECT_TRUE(form.folderBoxItems().isEmpty());
    form.LoadEntries();
    EXPECT_EQ(form.folderBoxItems(), QStringList({"/", "docs/", "docs/sub/", "img/"}));
}

TEST_F(ArchFormTest, EmptyArchiveListsOnlyTheRoot)
{
    const QString zip = makeZip("empty.zip", {});
    TArchForm &form = openForm(zip);
    EXPECT_EQ(form.folderBoxItems(), QStringList({"/"}));
    EXPECT_EQ(form.model().rowCount(), 0);
    // An empty archive leaves the status progress at zero of zero.
    EXPECT_EQ(host->StatusProgress, qMakePair(0, 0));
}

TEST_F(ArchFormTest, ColumnTextsAndCaptions)
{
    const QByteArray text(1000, 'x');
    const QString zip =
        makeZip("columns.zip", {{"docs/report.txt", text, true}, {"raw.bin", "12345"}});
    TArchForm &form = openForm(zip);
    // The name column carries the sort mark "(+)" before any click, so it is the default ascending
    // order.
    const QStringList captions = {"Nome file (+)", "Tipo", "Dimensioni", "Modificato",
                                  "Compresso",     "%",    "CRC",        "Percorso cartelle",
                                  "Crittografato"};
    for (int column = 0; column < EntryListModel::ColumnCount; ++column)
        EXPECT_EQ(s(form.model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
                  s(captions[column]));

    const int row = rowOf(form, "docs/report.txt");
    ASSERT_GE(row, 0);
    const ContentType &entry = form.model().entryAt(row);
    auto cell = [&](int r, int column) {
        return s(form.model().data(form.model().index(r, column), Qt::DisplayRole).toString());
    };
    // The name column shows only the last part of the path; the folder goes to the path column.
    EXPECT_EQ(cell(row, 0), "report.txt");
    EXPECT_EQ(cell(row, 1), s(entry.TypeName));
    EXPECT_FALSE(entry.TypeName.isEmpty());
    // Sizes are padded with four trailing spaces, as the width column texts expect.
    EXPECT_EQ(cell(row, 2), "1000    ");
    // 1000 equal bytes deflate to a handful; the ratio follows the packed size.
    ASSERT_GT(entry.PackedSize, 0);
    // Deflate turns 1000 equal bytes into far fewer than 100, which forces a high ratio.
    ASSERT_LT(entry.PackedSize, 100);
    EXPECT_EQ(cell(row, 4), std::to_string(entry.PackedSize) + "    ");
    // The ratio is written as a whole number followed by " %  ".
    EXPECT_EQ(cell(row, 5), std::to_string(entry.Ratio) + " %  ");
    // For example, a packed size of 90 bytes out of 1000 saves 910 of 1000 bytes, so at least 90
    // per cent.
    EXPECT_GE(entry.Ratio, 90);
    EXPECT_EQ(cell(row, 6), "3B41C9E6"); // CRC-32 of 1000 'x', upper-case hexadecimal
    EXPECT_EQ(cell(row, 7), "docs/");
    // An entry with no password shows an empty encrypted cell.
    EXPECT_EQ(cell(row, 8), "");

    const std::string modified = cell(row, 3);
    // The date part follows the default locale's short format, so the test builds the expected
    // text with the same locale.
    EXPECT_EQ(modified.rfind(s(QLocale().toString(QDate(2021, 3, 4), QLocale::ShortFormat)), 0), 0u)
        << modified;
    // The time ends with seconds and the same four-space padding as the sizes.
    EXPECT_NE(modified.find("06:08    "), std::string::npos) << modified;

    const int rawRow = rowOf(form, "raw.bin");
    EXPECT_EQ(cell(rawRow, 2), "5    ");
    EXPECT_EQ(cell(rawRow, 4), "5    ");
    // A stored entry packs to its own size, so the ratio is 0.
    EXPECT_EQ(cell(rawRow, 5), "0 %  ");
    // An entry at the root has an empty path cell.
    EXPECT_EQ(cell(rawRow, 7), "");
    // Only the size column is right-aligned.
    EXPECT_EQ(form.model().data(form.model().index(rawRow, 2), Qt::TextAlignmentRole).toInt() &
                  Qt::AlignRight,
              Qt::AlignRight);
    // The packed size column shows its number without right alignment.
    EXPECT_EQ(form.model().data(form.model().index(rawRow, 4), Qt::TextAlignmentRole).toInt() &
                  Qt::AlignRight,
              0);
}

TEST_F(ArchFormTest, EncryptedEntryIsMarked)
{
    if (QStandardPaths::findExecutable("zip").isEmpty())
        SKIP_MISSING_PEER() << "needs zip";
    TestSupport::writeFile(host->workFolder() + "secret.txt", "hidden text");
    TestSupport::writeFile(host->workFolder() + "plain.txt", "open text");
    const QString zip = host->workFolder() + "enc.zip";
    QProcess tool;
    tool.setWorkingDirectory(host->workFolder());
    // -P sets a password, so only secret.txt gets the encryption flag; the second run adds
    // plain.txt without one.
    tool.start("zip", {"-q", "-P", "pw", zip, "secret.txt"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    tool.start("zip", {"-q", zip, "plain.txt"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    TArchForm &form = openForm(zip);
    const int column = EntryListModel::EncryptedColumn;
    // Rows follow the name order, plain.txt before secret.txt, and only the encrypted one gets the
    // mark.
    EXPECT_EQ(columnTexts(form, column), QStringList({"", "*"})); // plain.txt, secret.txt
}

TEST_F(ArchFormTest, ColumnClicksSortSizesByNumberAndMarkTheCaption)
{
    const QString zip = makeZip("sort.zip", {{"b.txt", QByteArray(20, 'b')},
                                             {"a.txt", QByteArray(100, 'a')},
                                             {"C.txt", QByteArray(3, 'c')}});
    TArchForm &form = openForm(zip);
    // No column has been clicked yet in this new window: the sort column is -1 and the direction
    // ascending.
    EXPECT_EQ(TArchForm::sortColumn(), -1);
    EXPECT_TRUE(TArchForm::sortAscending());
    const int size = EntryListModel::SizeColumn;
    auto caption = [&](int column) {
        return s(form.model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    };

    struct Click
    {
        int column;
        QStringList names;
        const char *mark;
        bool ascending;
    };
    // Each row gives a click, the order it must leave, the caption mark and direction it must set;
    // the rows run in sequence, so each depends on the one before.
    const std::vector<Click> clicks = {
        // Sizes sort by number: 3 before 20 before 100 (as text "100" would come first).
        {size, {"C.txt", "b.txt", "a.txt"}, "Dimensioni (+)", true},
        {size, {"a.txt", "b.txt", "C.txt"}, "Dimensioni (-)", false},
        // Another column keeps the direction; names compare without regard to case.
        {EntryListModel::NameColumn, {"C.txt", "b.txt", "a.txt"}, "Nome file (-)", false},
        {EntryListModel::NameColumn, {"a.txt", "b.txt", "C.txt"}, "Nome file (+)", true},
    };
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.mark);
        // Clicking the column already sorted flips the direction; clicking another keeps it.
        form.columnClicked(click.column);
        EXPECT_EQ(shownNames(form), click.names);
        EXPECT_EQ(caption(click.column), click.mark);
        EXPECT_EQ(TArchForm::sortAscending(), click.ascending);
        EXPECT_EQ(TArchForm::sortColumn(), click.column);
        // Exactly one caption may carry a mark, so the previous column's mark must be removed.
        int marked = 0;
        for (int column = 0; column < EntryListModel::ColumnCount; ++column)
            marked += QString::fromStdString(caption(column)).endsWith(")") ? 1 : 0;
        EXPECT_EQ(marked, 1);
    }

    // The selection follows its entries through a sort.
    selectRows(form, {rowOf(form, "C.txt")});
    // After this click the sizes run descending and C.txt moves to the bottom, yet it must stay
    // selected.
    form.columnClicked(size);
    EXPECT_EQ(form.selectedEntryNames(), QStringList({"C.txt"}));

    // A new window resets the shared sort state.
    TArchForm other(*host, nullptr);
    // The sort state is static, shared by every window, and building one resets it.
    EXPECT_EQ(TArchForm::sortColumn(), -1);
    EXPECT_TRUE(TArchForm::sortAscending());
}

TEST_F(ArchFormTest, FolderColumnSortsWithoutCaseAndKeepsTiesInPlace)
{
    const QString zip =
        makeZip("folders.zip", {{"b/x", "1"}, {"A/y", "2"}, {"a/z", "3"}, {"c", "4"}});
    TArchForm &form = openForm(zip);
    // Loaded by file name: c, x, y, z.
    EXPECT_EQ(shownNames(form), QStringList({"c", "b/x", "A/y", "a/z"})); // by name
    // Ascending by folder, the root's empty path comes first, then A/ and a/ together, then b/.
    form.columnClicked(EntryListModel::PathColumn);
    // "A/" and "a/" are equal without case: they keep the order the name sort gave them.
    EXPECT_EQ(shownNames(form), QStringList({"c", "A/y", "a/z", "b/x"}));
    form.columnClicked(EntryListModel::PathColumn);
    // Descending puts b/ first and the empty path last, while A/y and a/z keep their relative
    // order from before, so the sort is stable.
    EXPECT_EQ(shownNames(form), QStringList({"b/x", "A/y", "a/z", "c"}));
}

TEST_F(ArchFormTest, NamesLoadInTheLocaleOrderWithCase)
{
    const QString zip = makeZip("case.zip", {{"b.txt", "1"},
                                             {"B.txt", "2"},
                                             {"a10.txt", "3"},
                                             {"A.txt", "4"},
                                             {"a.txt", "5"},
                                             {"a9.txt", "6"}});
    struct Case
    {
        QLocale locale;
        QStringList names;
    };
    // Italian collation puts a letter's cases together, the small one first (digits as text);
    // the C locale compares code units, so every capital comes first.
    const std::vector<Case> cases = {
        {QLocale(QLocale::Italian, QLocale::Italy),
         {"a.txt", "A.txt", "a10.txt", "a9.txt", "b.txt", "B.txt"}},
        {QLocale::c(), {"A.txt", "B.txt", "a.txt", "a10.txt", "a9.txt", "b.txt"}},
    };
    const QLocale before;
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.locale.name()));
        // The collation is taken from the default locale when entries load, so each case opens a
        // fresh window after setting it.
        QLocale::setDefault(c.locale);
        TArchForm &form = openForm(zip);
        EXPECT_EQ(shownNames(form), c.names);
    }
    // Restores the locale that was the default before the loop, so later tests see their usual
    // date texts and order.
    QLocale::setDefault(before);
}

TEST_F(ArchFormTest, ActivationRepointsTheDirectoryAndSetsTheStatusTexts)
{
    const QString first = makeZip("first.zip", {{"one.txt", QByteArray(1500, '1')}});
    const QString second =
        makeZip("second.zip", {{"a.txt", QByteArray(600, 'a')}, {"b.txt", QByteArray(40, 'b')}},
                "a comment");
    TArchForm &formA = openForm(first);
    TArchForm &formB = openForm(second);
    // Main.Icon is read on activation and becomes the window's view style, checked as 2 in every
    // step.
    host->settings().Main.Icon = 2;

    struct Step
    {
        TArchForm *form;
        QString archive;
        const char *count;
        const char *size;
        int commentPicture;
    };
    const std::vector<Step> steps = {
        {&formA, first, "  Totale: 1 file", "  Dimensioni: 1.50 kb", 1},
        {&formB, second, "  Totale: 2 file", "  Dimensioni: 0.64 kb", 2},
        {&formA, first, "  Totale: 1 file", "  Dimensioni: 1.50 kb", 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(s(step.archive));
        host->StatusPanels.clear();
        // Activation points the shared directory back at this window's archive, which switches
        // each step between the two archives.
        step.form->Activated();
        EXPECT_EQ(s(host->directory().ArchiveName()), s(step.archive));
        EXPECT_EQ(s(host->SelectedTab), s(step.archive));
        // Panel 1 counts the entries; panel 2 gives the total size in kb of 1000 bytes: 1500 bytes
        // show as 1.50, 600 + 40 = 640 as 0.64.
        EXPECT_EQ(s(host->StatusPanels.value(1)), step.count);
        EXPECT_EQ(s(host->StatusPanels.value(2)), step.size);
        // The comment button's picture is 1 for the archive with no comment and 2 for the one with
        // a comment.
        EXPECT_EQ(step.form->commentButton()->data().toInt(), step.commentPicture);
        EXPECT_EQ(step.form->viewStyle(), 2);
        // Every activation resets the directory's work folder to the host's temp folder.
        EXPECT_EQ(s(host->directory().WorkFolder), s(host->tempFolder()));
        EXPECT_TRUE(host->Commands.AddButton);
        EXPECT_TRUE(host->Commands.ExtractButton);
        EXPECT_TRUE(host->Commands.DeleteButton);
        EXPECT_TRUE(host->Commands.TestButton);
        EXPECT_TRUE(host->Commands.DeleteItem);
    }

    // An archive that changed on disk is listed again when its window becomes active.
    makeZip("first.zip", {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}});
    // first.zip was rewritten with three entries, so activation must notice the change and load
    // the list again.
    formA.Activated();
    EXPECT_EQ(formA.shownCount(), 3);
    EXPECT_EQ(formA.model().rowCount(), 3);
}

TEST_F(ArchFormTest, ClosingTheLastWindowEmptiesTheStatusPanels)
{
    const QString first = makeZip("c1.zip", {{"x.txt", "x"}});
    const QString second = makeZip("c2.zip", {{"y.txt", "y"}});
    TArchForm &formA = openForm(first);
    TArchForm &formB = openForm(second);
    host->StatusPanels[1] = "  Totale: 1 file";
    host->StatusPanels[2] = "  Dimensioni: 0.00 kb";
    // Closing reports the archive to the host; the status panels are left alone while another
    // window is still open.
    formA.close();
    EXPECT_EQ(host->ClosedArchives, QStringList({first}));
    EXPECT_EQ(s(host->StatusPanels.value(1)), "  Totale: 1 file");
    formB.close();
    EXPECT_EQ(host->ClosedArchives, QStringList({first, second}));
    // Closing the last window clears both status panels.
    EXPECT_EQ(s(host->StatusPanels.value(1)), "");
    EXPECT_EQ(s(host->StatusPanels.value(2)), "");
}

TEST_F(ArchFormTest, InstallerFlagFollowsTheEntries)
{
    struct Case
    {
        const char *archive;
        std::vector<ZipFile> files;
        bool flag;
        const char *entry;
    };
    const std::vector<Case> cases = {
        {"plain.zip", {{"readme.txt", "r"}, {"setup.ex", "s"}}, false, ""},
        {"setup.zip", {{"bin/SETUP.EXE", "s"}, {"readme.txt", "r"}}, true, "bin/SETUP.EXE"},
        {"install.zip", {{"a.txt", "a"}, {"Install.exe", "i"}}, true, "Install.exe"},
        {"installa.zip", {{"x/installa.exe", "i"}, {"y/setup.exe", "s"}}, true, "x/installa.exe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        TArchForm &form = openForm(makeZip(c.archive, c.files));
        // The test expects the flag only for names ending in .exe, with upper or lower case, at
        // the root or in a folder; setup.ex does not count.
        EXPECT_EQ(form.installerFlag(), c.flag);
        // With two candidates the test expects x/installa.exe, which comes first both in the
        // archive and by name.
        EXPECT_EQ(s(form.installerEntry()), c.entry);
        EXPECT_EQ(host->InstallEnabled, c.flag);
        EXPECT_EQ(s(host->InstallerEntry), c.entry);
    }
    // Activation hands the window's own flag to the main window again.
    forms[1]->Activated();
    // forms[1] is the setup.zip window, so activating it restores that window's flag and entry
    // after the later cases replaced them.
    EXPECT_TRUE(host->InstallEnabled);
    EXPECT_EQ(s(host->InstallerEntry), "bin/SETUP.EXE");
}

TEST_F(ArchFormTest, ViewFileChoosesTheViewerAndAsksOutsideTheViewerList)
{
    const QString zip = makeZip("view.zip", {{"notes/readme.txt", "text"},
                                             {"picture.png", "not really a png"},
                                             {"data.xyz", "binary"},
                                             {"Photo.JPG", "jpeg"}});
    TArchForm &form = openForm(zip);
    using Kind = ArchiveHost::ViewerKind;
    struct Case
    {
        const char *name;
        bool showAlert;
        Prompts::Button answer; // None: no question expected
        bool shown;
        Kind kind;
    };
    // ShowAlert and the answer decide the unknown extension: with the alert on the user is asked,
    // No shows nothing and Yes shows it as text; with the alert off it opens as text without
    // asking.
    const std::vector<Case> cases = {
        {"notes/readme.txt", true, Prompts::Button::None, true, Kind::Text},
        {"picture.png", true, Prompts::Button::None, true, Kind::Image},
        {"Photo.JPG", true, Prompts::Button::None, true, Kind::Image},
        {"data.xyz", true, Prompts::Button::No, false, Kind::Text},
        {"data.xyz", true, Prompts::Button::Yes, true, Kind::Text},
        {"data.xyz", false, Prompts::Button::None, true, Kind::Text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The temp folder is emptied each time, so the existence check below proves this call
        // extracted the file.
        QDir(host->tempFolder()).removeRecursively();
        host->Viewed.clear();
        prompts.asked.clear();
        host->settings().Main.ShowAlert = c.showAlert;
        // A question that arrives with no answer queued must not be expected, so an answer is
        // queued only where one is.
        if (c.answer != Prompts::Button::None)
            prompts.buttonAnswers.push_back(c.answer);
        selectRows(form, {rowOf(form, c.name)});
        form.ViewFile();
        // The copy keeps the entry's folder under the temp folder, as notes/readme.txt shows.
        const QString copy = host->tempFolder() + c.name;
        // The entry is extracted even when the user answers No and no viewer is shown.
        EXPECT_TRUE(QFileInfo::exists(copy));
        ASSERT_EQ(prompts.asked.size(), c.answer != Prompts::Button::None ? 1 : 0);
        if (!prompts.asked.isEmpty()) {
            EXPECT_EQ(s(prompts.asked[0].caption), s(host->langText(1008)));
            EXPECT_EQ(s(prompts.asked[0].text), s(host->langText(1007)));
        }
        ASSERT_EQ(host->Viewed.size(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(host->Viewed[0].first, c.kind);
            EXPECT_EQ(s(host->Viewed[0].second), s(copy));
        }
    }

    // Nothing or two entries selected: nothing is extracted or shown.
    QDir(host->tempFolder()).removeRecursively();
    host->Viewed.clear();
    // Viewing works on exactly one entry; two selected entries, or none, do nothing.
    selectRows(form, {0, 1});
    form.ViewFile();
    form.clearSelection();
    form.ViewFile();
    EXPECT_TRUE(host->Viewed.isEmpty());
    // Nothing was extracted either, as the missing picture.png shows.
    EXPECT_FALSE(QFileInfo::exists(host->tempFolder() + "picture.png"));
}

TEST_F(ArchFormTest, ViewFileExtractsOnlyTheChosenEntry)
{
    const QString zip = makeZip("only.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    TArchForm &form = openForm(zip);
    selectRows(form, {rowOf(form, "a.txt")});
    form.ViewFile();
    // The temp folder is emptied between the two views, so a.txt only reappears if the second view
    // extracts it again.
    QDir(host->tempFolder()).removeRecursively();
    selectRows(form, {rowOf(form, "b.txt")});
    form.ViewFile();
    // The entry viewed before is not extracted again with the new one.
    EXPECT_TRUE(QFileInfo::exists(host->tempFolder() + "b.txt"));
    EXPECT_FALSE(QFileInfo::exists(host->tempFolder() + "a.txt"));
}

namespace {

// Makes script the default program for plain text in the test's private XDG folders.
bool associateTextWith(const QString &script)
{
    // The MIME association is only written into a separate XDG config folder; without
    // XDG_CONFIG_HOME the helper returns false and writes nothing.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // When XDG_DATA_HOME is unset, the XDG default of ~/.local/share is used for the desktop file.
    const QString data = qEnvironmentVariableIsEmpty("XDG_DATA_HOME")
                             ? QDir::homePath() + "/.local/share"
                             : qEnvironmentVariable("XDG_DATA_HOME");
    if (config.isEmpty())
        return false;
    QDir().mkpath(config);
    QDir().mkpath(data + "/applications");
    // mimeapps.list makes the desktop entry the default program for text/plain.
    TestSupport::writeFile(config + "/mimeapps.list",
                           "[Default Applications]\ntext/plain=kestra-test-editor.desktop\n");
    // Exec passes the file as %f, so the script receives the extracted copy's path as $1.
    TestSupport::writeFile(data + "/applications/kestra-test-editor.desktop",
                           "[Desktop Entry]\nType=Application\nName=Test editor\nExec=" +
                               script.toUtf8() + " %f\nMimeType=text/plain;\n");
    return true;
}

} // namespace

TEST_F(ArchFormTest, DoubleClickOpensTheEntryAndPutsAChangedFileBack)
{
    if (QStandardPaths::findExecutable("xdg-mime").isEmpty() ||
        QStandardPaths::findExecutable("unzip").isEmpty())
        SKIP_MISSING_PEER() << "needs xdg-mime and unzip";
    // The script appends $1 to the file "opened" and, when the file "change" exists, appends
    // "edited" to the file it was given.
    const QString script = host->workFolder() + "editor.sh";
    // The "editor": changes the file when asked to, and records what it was given.
    TestSupport::writeFile(script, "#!/bin/sh\necho \"$1\" >> \"" + host->workFolder().toUtf8() +
                                       "opened\"\n"
                                       "if [ -e \"" +
                                       host->workFolder().toUtf8() +
                                       "change\" ]; then echo edited >> \"$1\"; fi\n");
    // The script must be executable for the desktop entry to launch it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(associateTextWith(script));

    const QString zip = makeZip("edit.zip", {{"docs/note.txt", "first\n"}, {"other.txt", "o"}});
    TArchForm &form = openForm(zip);

    struct Case
    {
        const char *what;
        bool change;
        Prompts::Button answer;
        QByteArray expected;
    };
    // The cases run in order on the same archive, so the Yes case is the only one that changes
    // note.txt and leaves its contents for the checks after the loop.
    const std::vector<Case> cases = {
        {"unchanged: no question", false, Prompts::Button::None, "first\n"},
        {"changed, answered No", true, Prompts::Button::No, "first\n"},
        {"changed, answered Yes", true, Prompts::Button::Yes, "first\nedited\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both marker files are removed first, so each case sees only its own run of the editor.
        QFile::remove(host->workFolder() + "opened");
        QFile::remove(host->workFolder() + "change");
        if (c.change)
            TestSupport::writeFile(host->workFolder() + "change", "");
        prompts.asked.clear();
        if (c.answer != Prompts::Button::None)
            prompts.buttonAnswers.push_back(c.answer);
        selectRows(form, {rowOf(form, "docs/note.txt")});
        // The editor is launched on the extracted copy, and the question about putting the file
        // back comes only after the editor run, which must finish first.
        form.openSelectedEntries();

        const QString copy = host->tempFolder() + "docs/note.txt";
        // The editor was given the copy under the temp folder, with the entry's folder kept.
        EXPECT_EQ(TestSupport::readFile(host->workFolder() + "opened").trimmed(), copy.toUtf8());
        // An unchanged file is not put back and no question is asked.
        ASSERT_EQ(prompts.asked.size(), c.change ? 1 : 0);
        if (c.change) {
            EXPECT_EQ(s(prompts.asked[0].caption), s(host->langText(1004)));
            EXPECT_EQ(s(prompts.asked[0].text),
                      s(host->langText(3010) + " \"note.txt\" " + host->langText(3011)));
        }
        // No leaves the archive as it was; Yes writes the edited copy back.
        EXPECT_EQ(entryData(zip, "docs/note.txt"), c.expected);
    }
    // The file went back under its folder and nothing else was added.
    EXPECT_EQ(archiveNames(zip), QStringList({"docs/note.txt", "other.txt"}));
    // The list reloads after the update: "first\n" plus "edited\n" is 6 + 7 = 13 bytes.
    EXPECT_EQ(form.model().entryAt(rowOf(form, "docs/note.txt")).Size, 13u);
}

TEST_F(ArchFormTest, DroppedFolderIsAddedWithItsFilesAndSubFoldersPerRecurse)
{
    const QString sources = host->workFolder() + "drop/";
    TestSupport::writeFile(sources + "src/x.txt", QByteArray(300, 'x'));
    TestSupport::writeFile(sources + "src/deep/y.txt", QByteArray(200, 'y'));
    TestSupport::writeFile(sources + "single.txt", QByteArray(50, 's'));
    // With DDForm off, the drop runs without the options dialog and takes Recurse from the
    // settings.
    host->settings().DragDrop.DDForm = false;

    struct Case
    {
        const char *archive;
        bool recurse;
        QStringList names;
        qint64 total;
    };
    const std::vector<Case> cases = {
        {"recurse.zip", true, {"base.txt", "single.txt", "src/deep/y.txt", "src/x.txt"}, 550},
        {"flat.zip", false, {"base.txt", "single.txt", "src/x.txt"}, 550},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        // RecurseCB set here is what ends up in the add options as Recurse.
        host->settings().DragDrop.RecurseCB = c.recurse;
        TArchForm &form = openForm(makeZip(c.archive, {{"base.txt", "b"}}));
        // What the add is given, read when the progress window comes up just before it runs.
        AddOptionsType handed;
        // The add options are read when the progress window is shown, just before the add runs.
        ShowWatcher watcher([&] { handed = host->directory().AddOptions; });
        host->progressForm().installEventFilter(&watcher);
        form.dropFiles({sources + "src/", sources + "single.txt"});
        host->progressForm().removeEventFilter(&watcher);
        // A dropped folder becomes a wildcard under it, a file stays as given, and both are
        // relative to the folder they were dropped from.
        EXPECT_EQ(handed.Files, QStringList({sources + "src/*.*", sources + "single.txt"}));
        EXPECT_EQ(s(handed.BaseFolder), s(sources));
        EXPECT_EQ(handed.Recurse, c.recurse);
        EXPECT_TRUE(handed.StoreFolderNames);
        EXPECT_TRUE(handed.RelativePaths);
        // The progress maximum is 300 + 200 + 50 = 550 bytes in both cases, so deep/y.txt counts
        // even when sub-folders are not added.
        EXPECT_EQ(host->progressForm().maximum(), c.total);
        EXPECT_EQ(host->progressForm().firstLine(), host->langText(2020));
        // The running drop total is back at 0 once the drop is done.
        EXPECT_EQ(TArchForm::dropTotal(), 0);
        EXPECT_EQ(archiveNames(host->workFolder() + c.archive), c.names);
        // The list shows the archive as it is now.
        QStringList shown = shownNames(form);
        // Sorted, as the list order is by file name and would not match the sorted archive names.
        shown.sort();
        EXPECT_EQ(shown, c.names);
    }
}

TEST_F(ArchFormTest, DropOptionsDialogDecidesTheDrop)
{
    TestSupport::writeFile(host->workFolder() + "dd/src/x.txt", "x");
    TestSupport::writeFile(host->workFolder() + "dd/src/deep/y.txt", "y");
    // With DDForm on, the drop waits for the options dialog, which starts with sub-folders
    // checked.
    host->settings().DragDrop.DDForm = true;
    host->settings().DragDrop.RecurseCB = true;

    struct Case
    {
        const char *what;
        bool accept;
        bool recurse; // the sub-folder box as the user leaves it
        QStringList names;
    };
    const std::vector<Case> cases = {
        {"cancelled", false, true, {"base.txt"}},
        {"OK without sub-folders", true, false, {"base.txt", "src/x.txt"}},
        {"OK with sub-folders", true, true, {"base.txt", "src/deep/y.txt", "src/x.txt"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = makeZip(QString("dd%1.zip").arg(n++), {{"base.txt", "b"}});
        TArchForm &form = openForm(zip);
        // The callback runs when the dialog appears, sets the sub-folder box and closes it; the
        // test expects *answered to be true, showing the dialog did appear.
        auto answered = whenShown<TDDAddForm>([&](TDDAddForm *dialog) {
            if (auto *box = dialog->findChild<QCheckBox *>("recurseBox"))
                box->setChecked(c.recurse);
            if (c.accept)
                dialog->accept();
            else
                dialog->reject();
        });
        // The folder is given without a trailing slash.
        form.dropFiles({host->workFolder() + "dd/src"});
        EXPECT_TRUE(*answered);
        // Cancel adds nothing; OK adds with the sub-folder choice the dialog was left with.
        EXPECT_EQ(archiveNames(zip), c.names);
        if (c.accept) {
            // The choice made in an accepted dialog is saved back to the settings.
            EXPECT_EQ(host->settings().DragDrop.RecurseCB, c.recurse);
        }
    }
}

TEST_F(ArchFormTest, DropOnAnArchiveThatCannotAddIsIgnored)
{
    // A PAK is read in-process and cannot be added to.
    const QString pak = host->workFolder() + "maps.pak";
    // A minimal file with the PACK signature, just enough to open as an archive of that kind.
    QByteArray bytes("PACK");
    const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    bytes += le32(12) + le32(0);
    TestSupport::writeFile(pak, bytes);
    TestSupport::writeFile(host->workFolder() + "new.txt", "n");
    host->settings().DragDrop.DDForm = false;
    TArchForm &form = openForm(pak);
    // A marker in the add options: if the drop prepared an add, it would overwrite it.
    host->directory().AddOptions.Files = QStringList({"untouched"});
    form.dropFiles({host->workFolder() + "new.txt"});
    EXPECT_EQ(host->directory().AddOptions.Files, QStringList({"untouched"}));
    // The file on disk is byte for byte unchanged.
    EXPECT_EQ(TestSupport::readFile(pak), bytes);
}

TEST_F(ArchFormTest, DragOutDataExtractsOnceWhenTheTargetAsks)
{
    const QString zip =
        makeZip("drag.zip", {{"a/one.txt", "one"}, {"two.txt", "two"}, {"three.txt", "3"}});
    TArchForm &form = openForm(zip);
    selectRows(form, {rowOf(form, "a/one.txt"), rowOf(form, "two.txt")});
    // The drag data holds the selected entries only; nothing is extracted until a target asks for
    // the URLs.
    std::unique_ptr<QMimeData> data(form.createDragData());
    const QString one = host->tempFolder() + "a/one.txt";
    const QString two = host->tempFolder() + "two.txt";

    // Offering the drag writes nothing.
    EXPECT_TRUE(data->hasUrls());
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));

    // The target reads the URLs: the selected entries come out, with their folders.
    const QList<QUrl> urls = data->urls();
    // The URLs point to the temp folder, in selection order, with each entry's folder kept.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(s(urls[0].toLocalFile()), s(one));
    EXPECT_EQ(s(urls[1].toLocalFile()), s(two));
    EXPECT_EQ(TestSupport::readFile(one), "one");
    EXPECT_EQ(TestSupport::readFile(two), "two");
    // An entry that was not selected is not extracted.
    EXPECT_FALSE(QFileInfo::exists(host->tempFolder() + "three.txt"));

    // A second read does not extract again (a moved copy is not brought back).
    QFile::remove(one);
    // Reading the URLs again gives the same list but does not extract, so the removed file stays
    // gone.
    EXPECT_EQ(data->urls().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(one));
}

TEST_F(ArchFormTest, SelectAllAndClearReachEveryRow)
{
    const QString zip = makeZip("sel.zip", {{"a", "1"}, {"b", "2"}, {"c/d", "3"}});
    TArchForm &form = openForm(zip);
    // Every row is selected, including the one in a folder, and the names come in list order.
    form.selectAllEntries();
    EXPECT_EQ(form.selectedEntryNames(), QStringList({"a", "b", "c/d"}));
    form.clearSelection();
    EXPECT_TRUE(form.selectedEntryNames().isEmpty());
}
