// The main window's commands, driven offscreen with scripted boxes and file dialogs.

#include "tests/shell/ShellFixture.h"

#include "app/shell/AboutForm.h"
#include "app/shell/MainForm.h"
#include "app/utilities/RepairForm.h"
#include "app/windows/ArchForm.h"
#include "app/windows/ArchiveHost.h"
#include "app/windows/ProgressForm.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/TestHost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Adds helpers to ShellFixture for reading the active archive window's entry list, selecting rows,
// reading tab texts, flushing deferred deletes and listing asked questions.
class MainFormCommands : public ShellFixture
{
protected:
    // The entry list of the active archive window, as the user sees it.
    QAbstractItemView *entryList()
    {
        // With no archive window open there is no active subwindow, and the helper returns
        // nullptr.
        QMdiSubWindow *sub = form().findChild<QMdiArea *>()->activeSubWindow();
        return sub ? sub->widget()->findChild<QAbstractItemView *>() : nullptr;
    }

    // Selection is replaced, not extended; an empty list leaves nothing selected.
    void selectRows(const QList<int> &rows)
    {
        QAbstractItemView *list = entryList();
        // A failing ASSERT here only returns from the helper; the test itself goes on.
        ASSERT_NE(list, nullptr);
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStringList tabTexts()
    {
        QStringList texts;
        for (int i = 0; i < form().tabBar()->count(); ++i)
            texts.append(form().tabBar()->tabText(i));
        return texts;
    }

    // Windows closed by a command go at the next turn of the event loop.
    static void settle()
    {
        // Deferred deletions are sent first, so windows closed by a command are gone before the
        // checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The texts of the questions asked so far, as "caption | text".
    QStringList asked() const
    {
        QStringList list;
        for (const auto &question : prompts.asked)
            list.append(question.caption + " | " + question.text);
        return list;
    }
};

} // namespace

// Each command is run with no archive open; caption and text are text ids, and 0 means no question
// may be asked.
TEST_F(MainFormCommands, ErrorBoxesWithNoArchiveOpen)
{
    struct Case
    {
        const char *command;
        void (TMainForm::*run)();
        int caption, text; // 0: nothing is asked
    };
    const Case cases[] = {
        {"extract", &TMainForm::ShowExtractDialog, 1018, 1017},
        {"add", &TMainForm::ShowAddDialog, 1026, 1025},
        {"delete", &TMainForm::DeleteSelected, 1018, 1017},
        {"test", &TMainForm::TestArchive, 0, 0},
        {"select all", &TMainForm::SelectAllEntries, 0, 0},
        {"deselect all", &TMainForm::DeselectAllEntries, 0, 0},
        {"mail", &TMainForm::MailArchive, 0, 0},
        {"copy to zip", &TMainForm::CopySelectionToZip, 0, 0},
        {"convert sfx", &TMainForm::ConvertSfxToZip, 0, 0},
    };
    for (const Case &c : cases) {
        prompts.asked.clear();
        (form().*c.run)();
        if (c.caption == 0) {
            EXPECT_TRUE(prompts.asked.isEmpty()) << c.command;
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1) << c.command;
        EXPECT_EQ(prompts.asked[0].caption, text(c.caption)) << c.command;
        EXPECT_EQ(prompts.asked[0].text, text(c.text)) << c.command;
        // The box must carry its own text, not the generic "Error".
        EXPECT_NE(text(c.text), "Error");
    }
    // None of these commands may open a file dialog.
    EXPECT_TRUE(chooser.filtersSeen.isEmpty());
}

// Opening a path that is already open must give no second tab, no second OpenArchives entry and no
// second recent-file entry.
TEST_F(MainFormCommands, OpeningTheSamePathTwiceGivesOneTab)
{
    makeZip(files() + "two.zip", {"a.txt", "b.txt"});
    form().OpenArchiveWindow(files() + "two.zip");
    form().OpenArchiveWindow(files() + "two.zip");
    EXPECT_EQ(form().OpenArchives, QStringList{files() + "two.zip"});
    EXPECT_EQ(tabTexts(), QStringList{"two.zip"});
    // The two entries of the archive are listed, and status panel 1 shows their count.
    EXPECT_EQ(form().directory().Count(), 2);
    EXPECT_EQ(form().statusPanelText(1), EntryCountPanelText(form(), 2));
    EXPECT_EQ(form().recentFiles().items(), QStringList{files() + "two.zip"});
    EXPECT_TRUE(prompts.asked.isEmpty()) << asked().join('\n').toStdString();
}

TEST_F(MainFormCommands, ThreeFilesFromTheOpenDialogGiveThreeTabsTheLastActive)
{
    for (const char *name : {"one.zip", "two.zip", "three.zip"})
        makeZip(files() + name, {QStringLiteral("%1.txt").arg(name)});
    // gone.zip does not exist and is skipped, so three tabs are expected from four answers.
    chooser.openAnswers.push_back(
        {files() + "one.zip", files() + "gone.zip", files() + "two.zip", files() + "three.zip"});
    form().OpenArchiveDialog();

    EXPECT_EQ(tabTexts(), QStringList({"one.zip", "two.zip", "three.zip"}));
    EXPECT_EQ(form().OpenArchives.size(), 3);
    // The last opened archive, index 2, is the active tab.
    EXPECT_EQ(form().tabBar()->currentIndex(), 2);
    EXPECT_EQ(form().directory().ArchiveName(), files() + "three.zip");
    // LastOpenFolder is stored without its trailing slash.
    EXPECT_EQ(form().settings().Main.LastOpenFolder + "/", files());
    ASSERT_EQ(chooser.filtersSeen.size(), 1);
    // "All archives" first, one filter per kind, "All files" last.
    const QStringList &filters = chooser.filtersSeen[0];
    ASSERT_GT(filters.size(), 20);
    // The first filter is "All archives" (text 1116), starting with the ZIP patterns.
    EXPECT_TRUE(filters.first().startsWith(text(1116) + " (*.ZIP *.zip"))
        << filters.first().toStdString();
    EXPECT_EQ(filters.last(), text(1117) + " (*.*)");
    // Each listed kind appears in exactly one filter, and no RMP filter exists.
    for (const char *kind : {"File 7Z (", "File PAK (", "File HOG (", "File RS ("})
        EXPECT_EQ(filters.filter(QString::fromLatin1(kind)).size(), 1) << kind;
    EXPECT_TRUE(filters.filter("RMP", Qt::CaseInsensitive).isEmpty());

    // Choosing a tab brings its archive forward.
    form().tabBar()->setCurrentIndex(0);
    EXPECT_EQ(form().directory().ArchiveName(), files() + "one.zip");

    // With every archive closed, the tab bar keeps one tab with text 1044 and status panel 1 is
    // empty.
    form().CloseAllArchives();
    settle();
    EXPECT_TRUE(form().OpenArchives.isEmpty());
    EXPECT_EQ(tabTexts(), QStringList{text(1044)});
    EXPECT_TRUE(form().statusPanelText(1).isEmpty());
}

// The filter number picks the extension: 1 zip, 2 tar, 3 bz2, 4 lha. A name that already ends in
// it, in either case, is left alone.
TEST_F(MainFormCommands, NewArchiveNameGetsTheFilterExtensionAppendedOnce)
{
    struct Case
    {
        QString typed;
        int filter;
        QString name;
    };
    const Case cases[] = {
        {"plain", 1, "plain.zip"}, {"typed.zip", 1, "typed.zip"}, {"CAPS.ZIP", 1, "CAPS.ZIP"},
        {"pack", 2, "pack.tar"},   {"bundle", 3, "bundle.bz2"},   {"old", 4, "old.lha"},
    };
    for (const Case &c : cases) {
        // Each save answer is used by one NewArchive call.
        chooser.saveAnswers.push_back(FileChooser::SaveAnswer{files() + c.typed, c.filter});
        form().NewArchive();
        ASSERT_FALSE(form().OpenArchives.isEmpty());
        EXPECT_EQ(form().OpenArchives.last(), files() + c.name) << c.typed.toStdString();
        // The new archive's tab is the last tab and is named after the file.
        EXPECT_EQ(form().tabBar()->tabText(form().tabBar()->count() - 1), c.name);
        EXPECT_EQ(form().recentFiles().items().last(), files() + c.name);
        // The file itself is made by the first add.
        EXPECT_FALSE(QFileInfo::exists(files() + c.name));
    }
    EXPECT_EQ(form().settings().Main.LastOpenFolder + "/", files());

    // Cancelled: nothing opens.
    const qsizetype open = form().OpenArchives.size();
    // No save answer is queued, so the dialog counts as cancelled.
    form().NewArchive();
    EXPECT_EQ(form().OpenArchives.size(), open);
}

// One selected row asks text 1035; more rows ask text 1036, the count and text 1037.
TEST_F(MainFormCommands, DeleteAsksWithTheCountAndListsTheArchiveAgain)
{
    makeZip(files() + "three.zip", {"a.txt", "b.txt", "c.txt"});
    form().OpenArchiveWindow(files() + "three.zip");
    ASSERT_EQ(form().directory().Count(), 3);

    struct Case
    {
        QList<int> rows;
        Prompts::Button answer;
        QString question;
        int countAfter;
    };
    // Answering No keeps all three entries; Yes with rows 0 and 2 leaves one.
    const Case cases[] = {
        {{0}, Prompts::Button::No, text(1035), 3},
        {{0, 2}, Prompts::Button::No, text(1036) + " 2 " + text(1037), 3},
        {{0, 2}, Prompts::Button::Yes, text(1036) + " 2 " + text(1037), 1},
    };
    for (const Case &c : cases) {
        selectRows(c.rows);
        prompts.asked.clear();
        prompts.buttonAnswers.push_back(c.answer);
        form().DeleteSelected();
        ASSERT_FALSE(prompts.asked.isEmpty());
        EXPECT_EQ(prompts.asked[0].caption, text(1004));
        EXPECT_EQ(prompts.asked[0].text, c.question);
        EXPECT_EQ(form().directory().Count(), c.countAfter) << asked().join('\n').toStdString();
        // The list the user sees must be refreshed to the new count.
        EXPECT_EQ(entryList()->model()->rowCount(), c.countAfter);
    }
    // What is left on disk is the entry that was not selected.
    form().directory().CloseArchive();
    // Reopening from disk proves the deletion was written, leaving only row 1, b.txt.
    form().directory().OpenArchive(files() + "three.zip");
    ASSERT_EQ(form().directory().Count(), 1);
    EXPECT_EQ(form().directory().Items[0].FileName, "b.txt");

    // Nothing selected: the error box, no question.
    selectRows({});
    prompts.asked.clear();
    form().DeleteSelected();
    ASSERT_EQ(prompts.asked.size(), 1);
    // With nothing selected the error box (texts 1020 and 1019) comes instead of the question.
    EXPECT_EQ(prompts.asked[0].caption, text(1020));
    EXPECT_EQ(prompts.asked[0].text, text(1019));
}

TEST_F(MainFormCommands, ConvertSfxToZipShownOnlyForPrograms)
{
    makeZip(files() + "inner.zip", {"x.txt", "y.txt"});
    // A self-extractor: some program bytes in front of the ZIP archive.
    TestSupport::writeFile(files() + "setup.exe",
                           QByteArray(4096, '\x90') + TestSupport::readFile(files() + "inner.zip"));

    struct Case
    {
        QString archive;
        bool visible;
    };
    const Case cases[] = {{files() + "inner.zip", false}, {files() + "setup.exe", true}};
    for (const Case &c : cases) {
        form().OpenArchiveWindow(c.archive);
        // The menu sets its items' visibility when it is about to show, so the signal is emitted
        // by hand.
        emit form().menu(3)->aboutToShow();
        EXPECT_EQ(form().action("actionConvertSfx")->isVisible(), c.visible)
            << c.archive.toStdString();
    }

    // The setup.exe window is active; converting writes setup.zip and opens it in that window's
    // place.
    form().ConvertSfxToZip();
    settle();
    EXPECT_TRUE(QFileInfo::exists(files() + "setup.zip"));
    EXPECT_EQ(form().OpenArchives, QStringList({files() + "inner.zip", files() + "setup.zip"}));
    EXPECT_EQ(form().directory().ArchiveName(), files() + "setup.zip");
    // The converted archive keeps both entries, and the item is hidden again for it.
    EXPECT_EQ(form().directory().Count(), 2);
    emit form().menu(3)->aboutToShow();
    EXPECT_FALSE(form().action("actionConvertSfx")->isVisible());
}

TEST_F(MainFormCommands, CopyItemNeedsAZipWithSelectedEntries)
{
    makeZip(files() + "a.zip", {"one.txt", "two.txt"});
    TestSupport::writeFile(files() + "tarsource/t.txt", "t");
    QProcess tar;
    // The tar tool builds a TAR with one entry so a non-ZIP kind can be checked.
    tar.start("tar", {"-cf", files() + "a.tar", "-C", files() + "tarsource", "t.txt"});
    ASSERT_TRUE(tar.waitForFinished(30000));
    ASSERT_EQ(tar.exitCode(), 0);

    struct Case
    {
        QString archive;
        QList<int> rows;
        bool enabled;
    };
    // Copying is enabled only for a ZIP with at least one entry selected.
    const Case cases[] = {
        {files() + "a.zip", {}, false},
        {files() + "a.zip", {1}, true},
        {files() + "a.tar", {0}, false},
    };
    for (const Case &c : cases) {
        form().OpenArchiveWindow(c.archive);
        selectRows(c.rows);
        emit form().menu(1)->aboutToShow();
        EXPECT_EQ(form().action("actionCopyToZip")->isEnabled(), c.enabled)
            << c.archive.toStdString() << " rows " << c.rows.size();
    }

    // Copying "two.txt" of a.zip into a new ZIP.
    form().OpenArchiveWindow(files() + "a.zip");
    selectRows({1});
    // Save filter 1 adds the .zip extension, giving copy.zip.
    chooser.saveAnswers.push_back(FileChooser::SaveAnswer{files() + "copy", 1});
    form().CopySelectionToZip();
    EXPECT_TRUE(prompts.asked.isEmpty()) << asked().join('\n').toStdString();
    QProcess unzip;
    // unzip -Z1 lists only entry names, one per line.
    unzip.start("unzip", {"-Z1", files() + "copy.zip"});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.readAllStandardOutput().trimmed(), "two.txt");
}

TEST_F(MainFormCommands, MailAsEmlWritesTheMessageAndStartsTheMailProgram)
{
    makeZip(files() + "send.zip", {"letter.txt"});
    // The "mail program" writes down the arguments it was given, into a file that appears whole
    // (the test may look while the program is still writing).
    const QString record = files() + "arguments.txt";
    // The script writes to a .part file and renames it when done, so the poll below never reads a
    // half-written list.
    TestSupport::writeFile(files() + "mailer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" +
                                                      record.toUtf8() + ".part' && mv '" +
                                                      record.toUtf8() + ".part' '" +
                                                      record.toUtf8() + "'\n");
    QFile::setPermissions(files() + "mailer.sh",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Mailtype 1 makes MailArchive write a .eml file and start the program named by Mailprg.
    writeMainSettings({{"Mailtype", "1"}, {"Mailprg", files() + "mailer.sh"}});

    form().OpenArchiveWindow(files() + "send.zip");
    form().MailArchive();
    EXPECT_TRUE(prompts.asked.isEmpty()) << asked().join('\n').toStdString();

    // The message goes to mail.eml in the temporary folder.
    const QString eml = tempFolder() + "mail.eml";
    ASSERT_TRUE(QFileInfo::exists(eml));
    const QByteArray message = TestSupport::readFile(eml);
    // The subject is text 1034 followed by the archive's file name.
    EXPECT_TRUE(message.startsWith("Subject: " + (text(1034) + "send.zip").toUtf8() + "\r\n"));
    EXPECT_TRUE(message.contains("\r\nX-Unsent: 1\r\n"));
    // Checking the first 60 Base64 characters is enough to show the archive is attached.
    EXPECT_TRUE(message.contains(TestSupport::readFile(files() + "send.zip").toBase64().left(60)));

    QElapsedTimer clock;
    clock.start();
    // The mail program runs on its own, so its record is polled for up to 10 seconds.
    while (!QFileInfo::exists(record) && clock.elapsed() < 10000)
        QThread::msleep(50);
    // The program gets one argument: the path of mail.eml.
    EXPECT_EQ(TestSupport::readFile(record), eml.toUtf8() + "\n");
}

TEST_F(MainFormCommands, RecentArchivesInTheOpenDropDown)
{
    makeZip(files() + "old.zip", {"o.txt"});
    makeZip(files() + "new.zip", {"n.txt"});
    form().OpenArchiveWindow(files() + "old.zip");
    form().OpenArchiveWindow(files() + "new.zip");
    QMenu *dropDown = form().toolButton(TMainForm::ToolOpen)->menu();
    ASSERT_NE(dropDown, nullptr);
    emit dropDown->aboutToShow();
    QStringList texts;
    for (QAction *item : dropDown->actions())
        texts.append(item->isSeparator() ? "-" : item->text());
    // Recent archives are listed newest first, between separators, after text 1094 and before
    // texts 1092 and 1093.
    EXPECT_EQ(texts, QStringList({text(1094), "-", files() + "new.zip", files() + "old.zip", "-",
                                  text(1092), text(1093)}));

    // An entry whose file is gone opens nothing.
    QFile::remove(files() + "old.zip");
    form().CloseAllArchives();
    settle();
    // The recent entry's file was removed, so nothing opens and no box is shown.
    form().OpenRecentArchive(files() + "old.zip");
    EXPECT_TRUE(form().OpenArchives.isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(MainFormCommands, EmptyArchiveWarns)
{
    TestSupport::writeFile(files() + "empty.zip",
                           QByteArray::fromHex("504b0506000000000000000000000000000000000000"));
    // The repair window that follows the warning is closed at once.
    auto offered = whenShown<TRepairForm>([](TRepairForm *repair) { repair->close(); });
    form().OpenArchiveWindow(files() + "empty.zip");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].caption, text(1028));
    // The warning names the file, followed by text 1096, and the repair window is then offered.
    EXPECT_EQ(prompts.asked[0].text, "empty.zip " + text(1096));
    EXPECT_TRUE(form().OfferRepair);
    EXPECT_TRUE(*offered);
}

TEST_F(MainFormCommands, SkinAndPackageFilesOpenOnlyForDevelopers)
{
    TestSupport::writeFile(files() + "look.ksk", QByteArray(100, 'k'));
    // A .ksk file is not opened as an archive until developer.dvm exists in the program folder.
    form().OpenArchiveWindow(files() + "look.ksk");
    EXPECT_TRUE(form().OpenArchives.isEmpty());
    TestSupport::writeFile(programFolder() + "developer.dvm", "");
    form().OpenArchiveWindow(files() + "look.ksk");
    EXPECT_EQ(form().OpenArchives, QStringList{files() + "look.ksk"});
}

TEST(AboutForm, OnePageAtATimeWithItsButtonDisabled)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + "/Licenza.rtf",
                           "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Our licence text\\par}");
    // The about window reads Licenza.rtf from the given folder.
    TAboutForm about(QString(), dir.path() + "/", nullptr);
    EXPECT_EQ(about.page(), TAboutForm::InformationPage);
    const QString information = about.pageText();
    EXPECT_FALSE(information.isEmpty());

    for (const TAboutForm::Page page :
         {TAboutForm::LicencePage, TAboutForm::CreditsPage, TAboutForm::InformationPage}) {
        about.showPage(page);
        for (const TAboutForm::Page other :
             {TAboutForm::InformationPage, TAboutForm::LicencePage, TAboutForm::CreditsPage})
            EXPECT_EQ(about.isPageButtonEnabled(other), other != page);
    }
    about.showPage(TAboutForm::LicencePage);
    // Without unrtf the licence page shows a "cannot be shown" notice instead of the text.
    if (QStandardPaths::findExecutable("unrtf").isEmpty())
        EXPECT_TRUE(about.pageText().contains("cannot be shown"));
    else
        EXPECT_TRUE(about.pageText().contains("Our licence text"))
            << about.pageText().toStdString();
}

TEST_F(MainFormCommands, DirectoryEventsReachTheReportAndTheProgressWindow)
{
    TCakDir2 &dir = form().directory();
    // No archive window: the message has nowhere to go and is dropped.
    dir.sendMessage(nullptr, 0, 0, MtInformation, "lost");

    makeZip(files() + "p.zip", {"a.txt"});
    form().OpenArchiveWindow(files() + "p.zip");
    TArchForm *window = form().activeArchiveWindow();
    ASSERT_NE(window, nullptr);
    window->ReportLines.clear();
    dir.sendMessage(nullptr, 0, 0, MtInformation, "kept");
    // With a window open, the message becomes a line in its report.
    EXPECT_EQ(window->ReportLines, QStringList{"kept"});

    // ZIP progress counts every event; other kinds count a file once.
    struct Case
    {
        SupportType kind;
        qint64 total;
    };
    // ZIP counts all three events, 3 * 10 = 30; TAR counts only the first event of each file name,
    // 2 * 10 = 20.
    for (const Case c : {Case{_Zip, 30}, Case{_Tar, 20}}) {
        dir.ArchiveType = c.kind;
        form().ProgressTotal = 0;
        form().LastProgressFile.clear();
        dir.OnCProgress(nullptr, "one.txt", 100, 10);
        dir.OnCProgress(nullptr, "one.txt", 100, 10);
        dir.OnCProgress(nullptr, "two.txt", 100, 10);
        EXPECT_EQ(form().ProgressTotal, c.total) << int(c.kind);
        // The progress window's position follows ProgressTotal.
        EXPECT_EQ(form().progressForm().position(), c.total);
        EXPECT_EQ(form().LastProgressFile, "two.txt");
    }
}

TEST_F(MainFormCommands, CommandLineOpensEachExistingFileAndNamesTheMissingOnes)
{
    makeZip(files() + "in folder.zip", {"a.txt"});
    makeZip(files() + "b.zip", {"b.txt"});
    // A file URL with percent-encoded blanks opens the file it names.
    form().OpenFromCommandLine(QUrl::fromLocalFile(files() + "in folder.zip").toString());
    EXPECT_EQ(form().OpenArchives, QStringList{files() + "in folder.zip"});
    EXPECT_EQ(form().recentFiles().items(), QStringList{files() + "in folder.zip"});
    EXPECT_TRUE(prompts.asked.isEmpty());

    // Two names joined into one text: each opens; a missing one is named in an error box.
    form().OpenFromCommandLine(files() + "in folder.zip " + files() + "gone.zip " + files() +
                               "b.zip");
    EXPECT_EQ(form().OpenArchives, QStringList({files() + "in folder.zip", files() + "b.zip"}));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, files() + "gone.zip " + text(1101));
}

TEST_F(MainFormCommands, ArchiveThatListsNothingNamesTheCause)
{
    TestSupport::writeFile(files() + "notes.qqq", "not an archive");
    TestSupport::writeFile(files() + "broken.zip", "PK not really");
    struct Case
    {
        const char *file;
        int reason;
    };
    // An unknown kind is reported with text 1102, a damaged ZIP with text 1096.
    const Case cases[] = {{"notes.qqq", 1102}, {"broken.zip", 1096}};
    for (const Case &c : cases) {
        prompts.asked.clear();
        // A ZIP that lists nothing is offered to the repair window next: it is closed at once.
        auto offered = whenShown<TRepairForm>([](TRepairForm *repair) { repair->close(); });
        form().OpenArchiveWindow(files() + c.file);
        ASSERT_FALSE(prompts.asked.isEmpty()) << c.file;
        // Only the start of the first box is checked.
        EXPECT_TRUE(
            prompts.asked[0].text.startsWith(QString::fromLatin1(c.file) + " " + text(c.reason)))
            << prompts.asked[0].text.toStdString();
    }
}

TEST_F(MainFormCommands, CommandsWaitForAnArchiveAndDeleteForASelection)
{
    const char *const archiveCommands[] = {
        "actionAdd",      "actionExtract",   "actionDelete",       "actionTest",  "actionMail",
        "actionCloseAll", "actionSelectAll", "actionCloseArchive", "actionReload"};
    // Without an archive, every archive command and its tool button is disabled, while New and
    // Open stay enabled.
    for (const char *name : archiveCommands)
        EXPECT_FALSE(form().action(name)->isEnabled()) << name;
    for (auto button :
         {TMainForm::ToolAdd, TMainForm::ToolExtract, TMainForm::ToolDelete, TMainForm::ToolTest})
        EXPECT_FALSE(form().toolButton(button)->isEnabled()) << button;
    EXPECT_TRUE(form().action("actionNew")->isEnabled());
    EXPECT_TRUE(form().action("actionOpen")->isEnabled());

    makeZip(files() + "sel.zip", {"a.txt", "b.txt"});
    form().OpenArchiveWindow(files() + "sel.zip");
    for (const char *name : {"actionAdd", "actionExtract", "actionTest", "actionSelectAll"})
        EXPECT_TRUE(form().action(name)->isEnabled()) << name;
    // Delete also needs a selection, so it stays disabled after opening until a row is picked.
    EXPECT_FALSE(form().action("actionDelete")->isEnabled());
    EXPECT_FALSE(form().toolButton(TMainForm::ToolDelete)->isEnabled());
    selectRows({1});
    EXPECT_TRUE(form().action("actionDelete")->isEnabled());
    EXPECT_TRUE(form().toolButton(TMainForm::ToolDelete)->isEnabled());

    // Closing every archive disables the commands again once the windows are gone.
    form().CloseAllArchives();
    settle();
    EXPECT_FALSE(form().action("actionExtract")->isEnabled());
    EXPECT_FALSE(form().toolButton(TMainForm::ToolExtract)->isEnabled());
}

TEST_F(MainFormCommands, KeysAndTooltipsOfTheCommands)
{
    const std::pair<const char *, QKeySequence> keys[] = {
        {"actionNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"actionOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"actionCloseArchive", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"actionExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"actionSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"actionDelete", QKeySequence(Qt::Key_Delete)},
        {"actionReload", QKeySequence(Qt::Key_F5)},
        {"actionExtract", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"actionTest", QKeySequence(Qt::CTRL | Qt::Key_T)},
    };
    for (const auto &[name, sequence] : keys)
        EXPECT_EQ(form().action(name)->shortcut(), sequence) << name;
    // Every tool button must have a tooltip, and Extract's names its Ctrl+E key.
    for (int button = 0; button < TMainForm::ToolButtonCount; ++button)
        EXPECT_FALSE(form().toolButton(TMainForm::ToolButtonIndex(button))->toolTip().isEmpty())
            << button;
    EXPECT_TRUE(form().toolButton(TMainForm::ToolExtract)->toolTip().contains("Ctrl+E"));
}

TEST_F(MainFormCommands, ExtractAfterATestFindsTheEntries)
{
    makeZip(files() + "tested.zip", {"a.txt", "b.txt"});
    form().OpenArchiveWindow(files() + "tested.zip");
    // The test ends with its report window and the extract command opens its dialog: both are
    // closed as they appear.
    auto closeReport = std::make_shared<QTimer>();
    // Every 50 ms, any visible dialog is closed so the modal loops of the test report and the
    // extract dialog end.
    QObject::connect(closeReport.get(), &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("QDialog"))
                widget->close();
    });
    closeReport->start(50);
    form().TestArchive();
    prompts.asked.clear();
    form().ShowExtractDialog();
    closeReport->stop();
    for (const auto &question : prompts.asked)
        EXPECT_NE(question.text, text(1019)) << "extract found nothing after the test";
    EXPECT_EQ(form().directory().Count(), 2);
}

TEST_F(MainFormCommands, AddingToAKindThatCannotBeWrittenSaysSo)
{
    // A damaged RAR opens as a kind that cannot be written, so adding to it gives one box: the
    // file name, a colon and text 1103.
    TestSupport::writeFile(files() + "read.rar", "Rar!\x1a\x07\x00 damaged");
    form().OpenArchiveWindow(files() + "read.rar");
    prompts.asked.clear();
    form().ShowAddDialog();
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, "read.rar: " + text(1103));
}
