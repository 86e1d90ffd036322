// The comment editor over a real ZIP, the report window after a test, and pictures of every
// dialog when KESTRA_SHOTS_DIR names a folder.

#include "app/windows/AddForm.h"
#include "app/windows/CommentForm.h"
#include "app/windows/DDAddForm.h"
#include "app/windows/ExtractForm.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/NewDirForm.h"
#include "app/windows/PasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/ReportForm.h"
#include "app/windows/WaitForm.h"
#include "engine/CakDir2.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/OperationFixtures.h"
#include "tests/windows/TestHost.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// True when any of the three is absent: zip, unzip, or zipdll.so in the module folder. Each test
// in this file that calls it is then skipped.
bool zipToolsMissing()
{
    return !OperationFixtures::haveTool("zip") || !OperationFixtures::haveTool("unzip") ||
           !QFileInfo::exists(QStringLiteral(KESTRA_MODULE_FOLDER "zipdll.so"));
}

// unzip -z prints an "Archive:" line first, so everything up to the first newline is dropped. With
// no comment the rest trims to an empty string, which is what the cases that write nothing compare
// against.
QString zipComment(const QString &archive)
{
    QByteArray output;
    EXPECT_EQ(OperationFixtures::run("unzip", {"-z", archive}, &output), 0);
    // unzip prints "Archive:  <path>" on the first line, then the comment.
    return QString::fromUtf8(output.mid(output.indexOf('\n') + 1)).trimmed();
}

class CommentFormTest : public ::testing::Test
{
protected:
    // The one-entry archive is opened in the host's directory before any comment form is built.
    // The forms read and write the comment of this open archive.
    void SetUp() override
    {
        if (zipToolsMissing())
            SKIP_MISSING_PEER() << "zip, unzip or the ZIP modules are missing";
        archive = host.workFolder() + QStringLiteral("commento.zip");
        ASSERT_TRUE(OperationFixtures::makeZip(archive, {{"a.txt", "alfa"}}));
        host.directory().OpenArchive(archive);
    }

    // selectAll first, so the typed text replaces whatever the editor holds rather than adding to
    // it.
    void type(TCommentForm &form, const QString &text)
    {
        auto *edit = form.findChild<QPlainTextEdit *>(QStringLiteral("commentText"));
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    TestHost host;
    QString archive;
};

TEST_F(CommentFormTest, SaveWritesTheCommentIntoTheArchive)
{
    TCommentForm form(host, host.mainWindow());
    form.show();
    EXPECT_TRUE(form.text().isEmpty());
    EXPECT_FALSE(form.isModified());
    type(form, QStringLiteral("Mappe del primo episodio"));
    EXPECT_TRUE(form.isModified());
    // Saving clears the modified mark. unzip then reads the comment back out of the archive file
    // itself.
    form.findChild<QAction *>(QStringLiteral("saveAction"))->trigger();
    EXPECT_FALSE(form.isModified());
    EXPECT_EQ(zipComment(archive), QStringLiteral("Mappe del primo episodio"));

    // A saved comment closes without a question and is there the next time.
    ScriptedPrompts prompts;
    // The scripted prompts are installed only after the save, so any question during close would
    // be recorded. An empty list shows that none was asked.
    ScopedPrompts scope(&prompts);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(prompts.asked.isEmpty());
    // A new form reads the saved comment from the archive.
    TCommentForm again(host, host.mainWindow());
    EXPECT_EQ(again.text(), QStringLiteral("Mappe del primo episodio"));
}

// Closing after an edit asks: Cancel stays, No drops the edit, Yes writes it.
TEST_F(CommentFormTest, ClosingAfterAnEditAsks)
{
    using Button = Prompts::Button;
    // Cancel and None keep the form open, No closes it without writing, and Yes closes it and
    // writes. Yes is the last case, so the archive's comment is still empty for every earlier
    // case.
    struct Case
    {
        Button answer;
        bool staysOpen;
        QString written;
    };
    const Case cases[] = {
        {Button::Cancel, true, QString()},
        {Button::None, true, QString()}, // the question box closed without an answer
        {Button::No, false, QString()},
        {Button::Yes, false, QStringLiteral("scritto alla chiusura")},
    };
    for (const Case &c : cases) {
        // New prompts for each case, so asked holds only this case's question.
        ScriptedPrompts prompts;
        prompts.buttonAnswers = {c.answer};
        ScopedPrompts scope(&prompts);
        TCommentForm form(host, host.mainWindow());
        form.show();
        type(form, QStringLiteral("scritto alla chiusura"));
        form.close();
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].text, host.langText(5010));
        EXPECT_EQ(prompts.asked[0].buttons,
                  (QList<Button>{Button::Yes, Button::No, Button::Cancel}));
        EXPECT_EQ(form.isVisible(), c.staysOpen);
        EXPECT_EQ(zipComment(archive), c.written);
    }
}

TEST_F(CommentFormTest, CloseButtonsCloseTheCommentAndTheReport)
{
    // The comment editor's Close button goes through the same question as its close box.
    ScriptedPrompts prompts;
    // No discards the edit, but the question is still asked once, as with the close box.
    prompts.buttonAnswers = {Prompts::Button::No};
    ScopedPrompts scope(&prompts);
    TCommentForm comment(host, host.mainWindow());
    comment.show();
    type(comment, QStringLiteral("non salvato"));
    auto *closeComment = comment.findChild<QPushButton *>(QStringLiteral("closeButton"));
    ASSERT_NE(closeComment, nullptr);
    EXPECT_EQ(closeComment->text(), host.langText(1107));
    QTest::mouseClick(closeComment, Qt::LeftButton);
    EXPECT_FALSE(comment.isVisible());
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].text, host.langText(5010));

    // The report window closes on its button with no question.
    TReportForm report(host, {QStringLiteral("una riga")}, host.mainWindow());
    report.show();
    auto *closeReport = report.findChild<QPushButton *>(QStringLiteral("closeButton"));
    ASSERT_NE(closeReport, nullptr);
    QTest::mouseClick(closeReport, Qt::LeftButton);
    EXPECT_FALSE(report.isVisible());
}

TEST_F(CommentFormTest, ImportTakesTheLinesOfATextFile)
{
    const QString file = host.workFolder() + QStringLiteral("nota.txt");
    TestSupport::writeFile(file, "riga uno\r\nriga due\r\n\xe8 latina\r\n");
    ScriptedPrompts prompts;
    prompts.textAnswers = {file};
    ScopedPrompts scope(&prompts);
    TCommentForm form(host, host.mainWindow());
    form.show();
    form.findChild<QAction *>(QStringLiteral("importAction"))->trigger();
    EXPECT_EQ(form.text(), QStringLiteral("riga uno\nriga due\n\u00e8 latina"));
    EXPECT_TRUE(form.isModified());
}

// The report window shows the directory's messages of a test, line for line, the damaged
// entry counted among them.
TEST(ReportAfterTestTest, ShowsTheMessagesOfTheTest)
{
    // The contents must be stored uncompressed for the text to be found verbatim; otherwise the
    // ASSERT stops the test. Replacing one byte of it makes the entry fail its CRC check while the
    // other entry stays intact.
    if (zipToolsMissing())
        SKIP_MISSING_PEER() << "zip, unzip or the ZIP modules are missing";
    TestHost host;
    const QString archive = host.workFolder() + QStringLiteral("prova.zip");
    ASSERT_TRUE(OperationFixtures::makeZip(
        archive, {{"uno.txt", "contenuto del primo"}, {"cartella/due.txt", "secondo"}}));
    // One byte of the first entry's stored data changed: its CRC no longer matches.
    QByteArray bytes = TestSupport::readFile(archive);
    const qsizetype at = bytes.indexOf("contenuto del primo");
    ASSERT_GE(at, 0) << "zip stored the short file compressed";
    bytes[at] = 'K';
    TestSupport::writeFile(archive, bytes);

    host.directory().OpenArchive(archive);
    // Cleared first, so only the lines written by this Test() are checked.
    host.ReportLines.clear();
    host.directory().Test();
    ASSERT_FALSE(host.ReportLines.isEmpty());
    const QString all = host.ReportLines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("2 entries tested, 1 damaged"))) << all.toStdString();

    // The report window must show exactly the lines it was given, in the same order.
    TReportForm form(host, host.ReportLines, host.mainWindow());
    EXPECT_EQ(form.shownLines(), host.ReportLines);
}

// Pictures of the dialogs for a person to look at; only when KESTRA_SHOTS_DIR is set.
TEST(DialogPictures, WrittenWhenAsked)
{
    // Writes one PNG per dialog into the folder named by KESTRA_SHOTS_DIR. Settings and open
    // archives are filled first, so each dialog shows them when built.
    const QString folder = qEnvironmentVariable("KESTRA_SHOTS_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KESTRA_SHOTS_DIR is not set";
    QDir().mkpath(folder);
    TestHost host;
    const QString src = host.workFolder() + QStringLiteral("src");
    TestSupport::writeFile(src + "/leggimi.txt", "x");
    TestSupport::writeFile(src + "/mappe/e1m1.bsp", "x");
    // Only names: nothing here writes uno.zip, due.pak or tre.tar.
    host.OpenArchives = {host.workFolder() + "uno.zip", host.workFolder() + "due.pak"};
    host.directory().OpenArchive(host.OpenArchives[0]);
    host.settings().Main.Add = 3;
    host.settings().Main.AddDirectory = src;
    host.settings().Main.Extr = 2;
    host.settings().Extract.LastExtract = src;

    // The window is shown, events are processed for 50 ms so it is laid out and painted, then it
    // is grabbed into the file and hidden again.
    auto save = [&folder](QWidget &window, const char *name) {
        window.show();
        processEventsFor(50);
        EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
        window.hide();
    };
    TExtractForm extract(host, {host.OpenArchives[0], {"leggimi.txt"}}, host.mainWindow());
    save(extract, "extract.png");
    TAddForm add(host, host.mainWindow());
    save(add, "add.png");
    // A kind that cannot encrypt: the encryption box is not offered.
    host.directory().OpenArchive(host.workFolder() + "tre.tar");
    // The tar form is built while the directory has tre.tar open. The ZIP is reopened afterwards
    // so the forms that follow see it again.
    TAddForm addTar(host, host.mainWindow());
    save(addTar, "add-tar.png");
    host.directory().OpenArchive(host.OpenArchives[0]);
    TDDAddForm dd(host, host.mainWindow());
    save(dd, "ddadd.png");
    TPasswordForm password(host, host.mainWindow());
    save(password, "password.png");
    TGetPasswordForm getPassword(host, host.mainWindow());
    save(getPassword, "getpassword.png");
    TNewDirForm newDir(host, src + "/", host.mainWindow());
    save(newDir, "newdir.png");
    TCommentForm comment(host, host.mainWindow());
    save(comment, "comment.png");
    TProgressForm &progress = host.progressForm();
    progress.setFirstLine(host.langText(1043));
    progress.setFileLine(QStringLiteral("mappe/episodio1/livelli/e1m1.bsp"));
    // The maximum 5<<32 = 21474836480 and the position 2<<32 = 8589934592 both exceed 32 bits, and
    // the position is 2/5 = 40% of the maximum.
    progress.setMaximum(qint64(5) << 32);
    progress.setPosition(qint64(2) << 32);
    save(progress, "progress.png");
    TWaitForm wait(host, host.mainWindow());
    save(wait, "wait.png");
    TReportForm report(host, {"Testing uno.txt  OK", "Testing cartella/due.txt  OK"},
                       host.mainWindow());
    save(report, "report.png");
}

} // namespace
