// The archive window as a user meets it: English texts and plurals in the status bar, the view
// setting from the first window on, folder rows and Backspace, the folder box after a delete,
// the summary of an extraction where entries failed, and asking again for a wrong password.

#include "app/windows/ArchForm.h"
#include "app/windows/EntryListModel.h"
#include "app/windows/ExtractForm.h"
#include "app/windows/GetPasswordForm.h"
#include "engine/CakDir2.h"
#include "platform/Folders.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/OperationFixtures.h"
#include "tests/windows/TestHost.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Test host that records each file handed to showViewer in Viewed instead of opening a viewer. It
// returns MenuCommands as the entry menu's extra commands, so a test can put its own actions
// there, with nullptr where it expects a separator.
class ViewerHost : public TestHost
{
public:
    void showViewer(ViewerKind, const QString &file) override { Viewed.append(file); }
    QList<QAction *> entryMenuActions() override { return MenuCommands; }
    // Paths in the order showViewer got them; tests read the extracted content back through these
    // paths.
    QStringList Viewed;
    QList<QAction *> MenuCommands;
};

class ArchFormUsageTest : public ::testing::Test
{
protected:
    // Both skip checks run before Prompts::set and before host is made. TearDown then meets an
    // empty host, and host.reset() on an empty pointer does nothing.
    void SetUp() override
    {
        testApplication();
        if (!QFileInfo::exists(TestSupport::buildFolder() + "unzdll.so"))
            GTEST_SKIP() << "the ZIP modules are not built";
        if (QStandardPaths::findExecutable("python3").isEmpty())
            SKIP_MISSING_PEER() << "python3 writes the test archives";
        // The modules checked for above are found through this folder override. The scripted
        // prompts answer every question without a box that would wait for a click.
        Folders::setProgramFolderOverride(TestSupport::buildFolder());
        Prompts::set(&prompts);
        host = std::make_unique<ViewerHost>();
    }
    void TearDown() override
    {
        // The forms go before host because each was built from *host. The prompts are unset
        // because the prompts member dies with the fixture.
        forms.clear();
        host.reset();
        Prompts::set(nullptr);
        Folders::setProgramFolderOverride(QString());
    }

    // A stored ZIP written by Python: (name, content) in order; names ending in "/" are folder
    // entries.
    QString makeZip(const QString &fileName, const QList<QPair<QString, QByteArray>> &files)
    {
        // Each content goes into the script base64-encoded, so any bytes survive inside the Python
        // literal; for example "a" is written as 'YQ=='. Names go in as they are between single
        // quotes. ZipFile's default compression is ZIP_STORED, so the contents lie in the file
        // uncompressed.
        const QString path = host->workFolder() + fileName;
        QString script = QStringLiteral("import zipfile, base64, sys\n"
                                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n");
        for (const auto &[name, data] : files)
            script += QStringLiteral("z.writestr('%1', base64.b64decode('%2'))\n")
                          .arg(name, QString::fromLatin1(data.toBase64()));
        script += QStringLiteral("z.close()\n");
        // EXPECT rather than ASSERT: a failed script marks the test failed, but the path is still
        // returned.
        EXPECT_EQ(OperationFixtures::run("python3", {"-c", script, path}), 0);
        return path;
    }

    // Forms are kept as unique_ptr in a vector, so the returned reference stays valid when later
    // forms are pushed. The host's shared directory is closed and reopened on this path before
    // LoadEntries, which replaces whatever archive an earlier form opened.
    TArchForm &openForm(const QString &path)
    {
        forms.push_back(std::make_unique<TArchForm>(*host, nullptr));
        TArchForm &form = *forms.back();
        // A fixed size, so every run lays out the list and its columns the same way.
        form.resize(900, 400);
        form.setArchivePath(path);
        host->OpenArchives.append(path);
        host->directory().CloseArchive();
        host->directory().OpenArchive(path);
        form.LoadEntries();
        return form;
    }

    // Names of the model's rows in shown order, full path with folder prefix, e.g.
    // "docs/sub/deep.txt".
    static QStringList shownNames(TArchForm &form)
    {
        QStringList names;
        for (int row = 0; row < form.model().rowCount(); ++row)
            names << form.model().entryName(row);
        return names;
    }

    // Clearing first leaves only the given row selected; the Rows flag selects every column of it.
    static void selectRow(TArchForm &form, int row)
    {
        form.clearSelection();
        form.entryList()->selectionModel()->select(
            form.model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void useEnglish() { host->setLanguageFile(TestHost::languagesFolder() + "english.lng"); }

    ScriptedPrompts prompts;
    std::unique_ptr<ViewerHost> host;
    std::vector<std::unique_ptr<TArchForm>> forms;
};

} // namespace

// Plurals and size in the status panels. 2500 bytes show as 2500/1000 = "2.50 kb" with two
// decimals, and two one-byte files total 2 bytes, shown as "0.00 kb".
TEST_F(ArchFormUsageTest, EnglishStatusTextsCountInPluralsAndShowTheUnpackedSize)
{
    useEnglish();
    const QString one = makeZip("one.zip", {{"a.txt", QByteArray(2500, 'a')}});
    const QString two = makeZip("two.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    struct Case
    {
        QString archive;
        const char *count;
        const char *size;
    };
    const Case cases[] = {
        {one, "  Total: 1 file", "  Size: 2.50 kb"},
        {two, "  Total: 2 files", "  Size: 0.00 kb"},
    };
    for (const Case &c : cases) {
        TArchForm &form = openForm(c.archive);
        // The status panels are checked after Activated, which is the call expected to fill them.
        form.Activated();
        EXPECT_EQ(host->StatusPanels.value(1).toStdString(), c.count);
        EXPECT_EQ(host->StatusPanels.value(2).toStdString(), c.size);
    }
    // A new archive (no file yet) has no entries and no size below zero.
    TArchForm &fresh = openForm(host->workFolder() + "new.zip");
    fresh.Activated();
    EXPECT_EQ(host->StatusPanels.value(1).toStdString(), "  Total: 0 files");
    EXPECT_EQ(host->StatusPanels.value(2).toStdString(), "  Size: 0 kb");
    // Every column caption fits its column, sort mark included.
    auto *table = fresh.findChild<QTableView *>();
    ASSERT_NE(table, nullptr);
    for (int column = 0; column < EntryListModel::ColumnCount; ++column) {
        // " (+)" is added to each caption as room for a sort mark. Each column must be at least as
        // wide as that text measured in the header's font.
        const QString caption = fresh.model().caption(column) + QStringLiteral(" (+)");
        EXPECT_GE(table->columnWidth(column),
                  table->horizontalHeader()->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
    }
}

// For each of the values 1, 2 and 3 a new form is opened after Main.Icon is set. Its view style
// must match before Activated runs as well as after.
TEST_F(ArchFormUsageTest, ViewSettingHoldsFromTheFirstWindowOn)
{
    const QString zip = makeZip("view.zip", {{"a.txt", "a"}});
    for (int icon : {1, 2, 3}) {
        host->settings().Main.Icon = icon;
        TArchForm &form = openForm(zip);
        EXPECT_EQ(form.viewStyle(), icon) << "before any activation";
        form.Activated();
        EXPECT_EQ(form.viewStyle(), icon);
    }
}

// The root "/" lists all five entries. A folder lists its own entry and everything below it: in
// docs/sub/ that is "docs/sub/" and "docs/sub/deep.txt".
TEST_F(ArchFormUsageTest, FolderRowsGoIntoTheirFolderAndBackspaceGoesUp)
{
    const QString zip = makeZip("tree.zip", {{"docs/", ""},
                                             {"docs/sub/", ""},
                                             {"docs/sub/deep.txt", "d"},
                                             {"docs/note.txt", "n"},
                                             {"top.txt", "t"}});
    TArchForm &form = openForm(zip);
    form.show();
    EXPECT_EQ(form.currentFolder(), QStringLiteral("/"));
    const int docs = int(shownNames(form).indexOf(QStringLiteral("docs/")));
    ASSERT_GE(docs, 0);
    // Activating a folder row changes the folder and the folder box, and hands nothing to the
    // viewer, as the empty Viewed confirms.
    form.entryActivated(docs);
    EXPECT_EQ(form.currentFolder(), QStringLiteral("docs/"));
    EXPECT_EQ(form.folderBox()->currentText(), QStringLiteral("docs/"));
    for (const QString &name : shownNames(form))
        EXPECT_TRUE(name.startsWith(QStringLiteral("docs/"))) << name.toStdString();
    EXPECT_TRUE(host->Viewed.isEmpty());

    const int sub = int(shownNames(form).indexOf(QStringLiteral("docs/sub/")));
    ASSERT_GE(sub, 0);
    form.entryActivated(sub);
    EXPECT_EQ(form.currentFolder(), QStringLiteral("docs/sub/"));
    EXPECT_EQ(shownNames(form), QStringList({"docs/sub/", "docs/sub/deep.txt"}));

    // Backspace in the list: up one folder at a time, and nothing above the root.
    for (const char *expected : {"docs/", "/", "/"}) {
        QTest::keyClick(form.entryList(), Qt::Key_Backspace);
        EXPECT_EQ(form.currentFolder().toStdString(), expected);
    }
    // Back at the root, all five entries are listed again.
    EXPECT_EQ(form.model().rowCount(), 5);
}

// The folder box takes docs/ and keep/ from the entry paths even though the archive has no folder
// entries. Once the only entry under docs/ is deleted and the entries are reloaded, docs/ leaves
// the box.
TEST_F(ArchFormUsageTest, FolderBoxLosesFoldersWhoseEntriesAreDeleted)
{
    const QString zip = makeZip("gone.zip", {{"docs/a.txt", "a"}, {"keep/b.txt", "b"}});
    TArchForm &form = openForm(zip);
    EXPECT_EQ(form.folderBoxItems(), QStringList({"/", "docs/", "keep/"}));
    TCakDir2 &directory = host->directory();
    // The mask is the exact entry name, so only that entry is selected; Delete acts on the
    // selection.
    directory.SelectByMask(QStringLiteral("docs/a.txt"), zip);
    directory.Delete();
    form.LoadEntries();
    EXPECT_EQ(form.folderBoxItems(), QStringList({"/", "keep/"}));
}

TEST_F(ArchFormUsageTest, DamagedEntryEndsTheExtractionWithASummary)
{
    // Two stored entries; the bytes of the second are changed after the archive is written, so
    // its CRC no longer matches.
    const QString zip = makeZip("damaged.zip", {{"good.txt", QByteArray("GOOD-CONTENT-1234")},
                                                {"bad.txt", QByteArray("BAD-CONTENT-56789")}});
    // The contents are stored, so the text lies in the file as written. Its first occurrence is
    // the entry's data, ahead of the central directory. Overwriting one byte with 'X' keeps every
    // size and changes only what the CRC check sees.
    QByteArray bytes = TestSupport::readFile(zip);
    const qsizetype at = bytes.indexOf("BAD-CONTENT-56789");
    ASSERT_GT(at, 0);
    bytes[at] = 'X';
    TestSupport::writeFile(zip, bytes);

    TArchForm &form = openForm(zip);
    const QString target = host->workFolder() + "out";
    // Queued before the click, since the summary's question comes during the extraction the click
    // starts. Answers are taken in the order pushed.
    prompts.buttonAnswers.push_back(Prompts::Button::No); // the summary's "show the report?"
    TExtractForm extract(*host, {zip, {}}, host->mainWindow());
    extract.show();
    extract.setTargetFolder(target);
    QTest::mouseClick(extract.findChild<QPushButton *>(QStringLiteral("extractButton")),
                      Qt::LeftButton);
    // good.txt is still written, so the extraction goes on past the damaged entry. The last
    // question asked is the summary: its text carries the count of failed entries, 1, and it
    // offers Yes and No. ReportLines are filled even though the report is declined.
    EXPECT_EQ(TestSupport::readFile(target + "/good.txt"), QByteArray("GOOD-CONTENT-1234"));
    ASSERT_FALSE(prompts.asked.isEmpty()) << "the failure went by without a word";
    const ScriptedPrompts::Question &summary = prompts.asked.last();
    EXPECT_EQ(summary.caption, host->langText(1104));
    EXPECT_TRUE(summary.text.contains(host->langText(1105).arg(1))) << summary.text.toStdString();
    EXPECT_TRUE(summary.text.contains(host->langText(1106)));
    EXPECT_EQ(summary.buttons, QList<Prompts::Button>({Prompts::Button::Yes, Prompts::Button::No}));
    // openForm is needed for its side effect of opening the archive in the host's directory; the
    // reference itself is otherwise unused.
    EXPECT_FALSE(host->ReportLines.isEmpty());
    (void)form;
}

TEST_F(ArchFormUsageTest, WrongPasswordIsAskedAgainUntilItIsRight)
{
    if (!OperationFixtures::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip writes the encrypted archive";
    const QString source = host->workFolder() + "src";
    QDir().mkpath(source);
    TestSupport::writeFile(source + "/secret.txt", "the secret text\n");
    const QString zip = host->workFolder() + "locked.zip";
    QProcess zipTool;
    zipTool.setWorkingDirectory(source);
    // zip -P encrypts secret.txt with the password "right".
    zipTool.start("zip", {"-q", "-P", "right", zip, "secret.txt"});
    ASSERT_TRUE(zipTool.waitForFinished(30000));
    ASSERT_EQ(zipTool.exitCode(), 0);

    TArchForm &form = openForm(zip);
    selectRow(form, 0);
    // First a wrong password, then (after "wrong, again?" is answered Yes) the right one.
    QStringList typed = {QStringLiteral("wrong"), QStringLiteral("right")};
    int asked = 0;
    // Each call types the next password and presses Return. The handler registers itself again
    // while a password is left to type, so the second password window is answered too.
    std::function<void(TGetPasswordForm *)> answer = [&](TGetPasswordForm *window) {
        ++asked;
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        QTest::keyClicks(field, typed.isEmpty() ? QString() : typed.takeFirst());
        QTest::keyClick(field, Qt::Key_Return);
        if (!typed.isEmpty())
            whenShown<TGetPasswordForm>(answer);
    };
    whenShown<TGetPasswordForm>(answer);
    // Answers the question after the wrong password with Yes, which brings the second window,
    // where "right" opens the entry.
    prompts.buttonAnswers.push_back(Prompts::Button::Yes);
    form.ViewFile();
    // Two windows, one retry question whose text is checked below, and one viewed file whose
    // content is the original text.
    EXPECT_EQ(asked, 2);
    ASSERT_FALSE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.asked.first().text, host->langText(1108));
    ASSERT_EQ(host->Viewed.size(), 1);
    EXPECT_EQ(TestSupport::readFile(host->Viewed.first()), QByteArray("the secret text\n"));

    // Giving up ends with the summary, and nothing is shown.
    host->Viewed.clear();
    prompts.asked.clear();
    // The directory's stored password is set to a wrong value for the second attempt. The first No
    // declines asking again, which leads to the summary as the second question. The summary's No
    // declines the report.
    host->directory().Password = QStringLiteral("wrong again");
    prompts.buttonAnswers.push_back(Prompts::Button::No); // ask again? no
    prompts.buttonAnswers.push_back(Prompts::Button::No); // show the report? no
    form.ViewFile();
    EXPECT_TRUE(host->Viewed.isEmpty());
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[1].caption, host->langText(1104));
}

TEST_F(ArchFormUsageTest, EncryptedSevenZipEntryAsksForThePasswordBeforeGivingUp)
{
    // Both the 7zz tool and the 7z module are needed; without either the test is skipped.
    if (!OperationFixtures::haveTool("7zz"))
        SKIP_MISSING_PEER() << "7zz writes the encrypted 7z archive";
    if (!QFileInfo::exists(TestSupport::buildFolder() + "7-zip32.so"))
        GTEST_SKIP() << "the 7z module is not built";
    const QString source = host->workFolder() + "src7";
    QDir().mkpath(source);
    TestSupport::writeFile(source + "/inner.txt", "seven secrets\n");
    const QString archive = host->workFolder() + "locked.7z";
    // -pright encrypts the content. Without -mhe the headers stay readable, so the entry is listed
    // as one row without a password.
    ASSERT_EQ(
        OperationFixtures::run("7zz", {"a", "-bd", "-pright", archive, source + "/inner.txt"}), 0);

    TArchForm &form = openForm(archive);
    ASSERT_EQ(form.model().rowCount(), 1);
    selectRow(form, 0);
    int asked = 0;
    whenShown<TGetPasswordForm>([&](TGetPasswordForm *window) {
        ++asked;
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        QTest::keyClicks(field, QStringLiteral("right"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    // Exactly one password window must appear before the entry can be viewed; the entry must not
    // be extracted without asking.
    form.ViewFile();
    EXPECT_EQ(asked, 1) << "the entry was extracted without asking";
    ASSERT_EQ(host->Viewed.size(), 1);
    EXPECT_EQ(TestSupport::readFile(host->Viewed.first()), QByteArray("seven secrets\n"));
}

TEST_F(ArchFormUsageTest, RightClickOffersOpenAndTheMainWindowsEntryCommands)
{
    const QString zip = makeZip("menu.zip", {{"a.txt", "a"}, {"b.txt", "b"}});
    // The QActions live on the stack for the whole test, and the menu is closed while they still
    // exist.
    QAction extract(QStringLiteral("Extract"));
    QAction remove(QStringLiteral("Delete"));
    host->MenuCommands = {&extract, nullptr, &remove};
    TArchForm &form = openForm(zip);
    form.show();
    selectRow(form, 1);

    QStringList shown;
    bool openEnabled = false;
    // The handler records each item's text, with "-" for separators, and whether the first item,
    // Open, is enabled. It then closes the menu so the request returns.
    whenShown<QMenu>([&](QMenu *menu) {
        for (QAction *item : menu->actions())
            shown << (item->isSeparator() ? QStringLiteral("-") : item->text());
        openEnabled = menu->actions().first()->isEnabled();
        menu->close();
    });
    QAbstractItemView *list = form.entryList();
    // The signal is emitted directly, with the centre of row 1 in the list's viewport coordinates,
    // which is where a right click on that row would report.
    emit list->customContextMenuRequested(list->visualRect(form.model().index(1, 0)).center());
    // Expected order: the form's Open command, a separator, then the host's commands, with the
    // nullptr between them turned into a separator.
    EXPECT_EQ(shown, QStringList({host->langText(1115), "-", "Extract", "-", "Delete"}));
    EXPECT_TRUE(openEnabled);
}
