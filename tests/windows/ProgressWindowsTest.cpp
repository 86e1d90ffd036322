// The windows that stay up or only show what they are given: progress, installation wait,
// password prompt and report.

#include "app/windows/GetPasswordForm.h"
#include "app/windows/ProgressForm.h"
#include "app/windows/ReportForm.h"
#include "app/windows/WaitForm.h"
#include "tests/windows/TestHost.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Looks up a named child of window. A missing child is recorded as a non-fatal failure that
// carries the name, and the lookup result is returned either way.
template <class T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ProgressFormTest, CaptionsComeFromTheLanguageFile)
{
    TestHost host;
    TProgressForm &form = host.progressForm();
    // The host starts on italiano.lng, so the title must be text number 14001 of that file and the
    // button must read "Annulla".
    EXPECT_EQ(form.windowTitle(), host.langText(14001));
    EXPECT_EQ(child<QPushButton>(&form, "cancelButton")->text(), QStringLiteral("Annulla"));

    host.setLanguageFile(TestHost::languagesFolder() + QStringLiteral("english.lng"));
    // Changing the language file alone does not relabel the window; applyLanguage has to be called
    // first.
    form.applyLanguage();
    EXPECT_EQ(child<QPushButton>(&form, "cancelButton")->text(), QStringLiteral("Cancel"));
}

// Byte totals beyond the int range of the bar are scaled; the bar shows the same share.
TEST(ProgressFormTest, BarShowsTheShareOfSixtyFourBitTotals)
{
    struct Case
    {
        qint64 maximum, position;
        int perMille;
    };
    const qint64 gib = qint64(1) << 30;
    // perMille is the position as thousandths of the maximum. INT_MAX/2 of INT_MAX gives 499
    // because INT_MAX is odd and the share falls just under one half. 2^60 of 2^62 gives 250. A
    // zero maximum shows 0.
    const Case cases[] = {
        {0, 0, 0},
        {1000, 250, 250},
        {qint64(INT_MAX), qint64(INT_MAX) / 2, 499},
        {6 * gib, 3 * gib, 500},
        {6 * gib, 6 * gib, 1000},
        {qint64(1) << 62, qint64(1) << 60, 250},
        {2000, 5000, 1000}, // more done than announced: a full bar, not an overflow
    };
    TestHost host;
    TProgressForm &form = host.progressForm();
    auto *bar = child<QProgressBar>(&form, "progressBar");
    for (const Case &c : cases) {
        form.setMaximum(c.maximum);
        form.setPosition(c.position);
        EXPECT_EQ(form.maximum(), c.maximum);
        EXPECT_EQ(form.position(), c.position);
        EXPECT_EQ(form.shownPerMille(), c.perMille) << c.maximum << " " << c.position;
        // Whatever scaling the form applies, the int bar's value must stay inside its own range.
        EXPECT_GE(bar->value(), bar->minimum());
        EXPECT_LE(bar->value(), bar->maximum());
    }
}

TEST(ProgressFormTest, LinesAndShortenedFileName)
{
    TestHost host;
    TProgressForm &form = host.progressForm();
    form.setFirstLine(QStringLiteral("Sto estraendo :"));
    form.setSecondLine(QStringLiteral("a.txt"));
    EXPECT_EQ(form.firstLine(), QStringLiteral("Sto estraendo :"));
    EXPECT_EQ(form.secondLine(), QStringLiteral("a.txt"));

    // The name is 40 × 9 + 8 = 368 characters. The shortened line must keep the "fine.txt" ending
    // and fit within 250 pixels of the form's font.
    const QString longName = QStringLiteral("cartella/").repeated(40) + QStringLiteral("fine.txt");
    form.setFileLine(longName);
    EXPECT_LT(form.secondLine().size(), longName.size());
    EXPECT_TRUE(form.secondLine().endsWith(QStringLiteral("fine.txt")));
    EXPECT_LE(form.fontMetrics().horizontalAdvance(form.secondLine()), 250);
}

TEST(ProgressFormTest, AnnullaSetsStopAndHides)
{
    TestHost host;
    TProgressForm &form = host.progressForm();
    bool cancelled = false;
    QObject::connect(&form, &TProgressForm::cancelled, [&cancelled] { cancelled = true; });
    form.show();
    ASSERT_TRUE(form.isVisible());
    // The Stop flag read here is the one on the directory row that _OpAny selects, and it starts
    // false.
    ASSERT_FALSE(host.directory().Archivers[host.directory().rowFor(_OpAny)].Archiver->Stop());
    QTest::mouseClick(child<QPushButton>(&form, "cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(host.directory().Archivers[host.directory().rowFor(_OpAny)].Archiver->Stop());
}

// The progress window follows "OntopCB" each time it is shown.
TEST(ProgressFormTest, StaysOnTopExactlyWhenTheSettingIsOn)
{
    TestHost host;
    TProgressForm &form = host.progressForm();
    // Going true, false, true checks that the on-top flag is both set and cleared again each time
    // the window is shown.
    for (bool onTop : {true, false, true}) {
        host.settings().Main.OntopCB = onTop;
        form.show();
        EXPECT_EQ(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        EXPECT_TRUE(form.isVisible());
        form.hide();
    }
}

TEST(WaitFormTest, ShowsTheInstallationNote)
{
    TestHost host;
    TWaitForm form(host, host.mainWindow());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Installazione in corso..."));
    const QStringList lines = form.infoText().split(QLatin1Char('\n'));
    // The note must be five lines, with the fourth one empty as a spacer.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Kestra ha estratto")));
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Attendi")));
    // The user cannot dismiss it with Esc: the program closes it when the installer ends.
    form.show();
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    form.hide();
}

// Every way out but "OK" answers an empty password.
TEST(GetPasswordFormTest, AnswerDependsOnHowTheWindowCloses)
{
    struct Case
    {
        const char *how;
        std::function<void(TGetPasswordForm *)> close;
        QString expected;
    };
    const QString typed = QStringLiteral("segreto 1");
    // Each case types the same password and then closes the prompt in its own way. Only OK and
    // Enter should hand the typed text back.
    const std::vector<Case> cases = {
        {"OK button",
         [](TGetPasswordForm *form) {
             QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("okButton")),
                               Qt::LeftButton);
         },
         typed},
        {"Enter in the field",
         [](TGetPasswordForm *form) {
             QTest::keyClick(form->findChild<QLineEdit *>(QStringLiteral("passwordField")),
                             Qt::Key_Return);
         },
         typed},
        {"Annulla",
         [](TGetPasswordForm *form) {
             QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                               Qt::LeftButton);
         },
         QString()},
        {"Esc", [](TGetPasswordForm *form) { QTest::keyClick(form, Qt::Key_Escape); }, QString()},
        {"close box", [](TGetPasswordForm *form) { form->close(); }, QString()},
    };
    TestHost host;
    for (const Case &c : cases) {
        // Ask opens the prompt modally and does not return until it closes, so the typing and
        // closing are queued beforehand. They run once whenShown finds the visible prompt.
        auto answered = whenShown<TGetPasswordForm>([&](TGetPasswordForm *form) {
            auto *field = form->findChild<QLineEdit *>(QStringLiteral("passwordField"));
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            QTest::keyClicks(field, typed);
            c.close(form);
        });
        EXPECT_EQ(TGetPasswordForm::Ask(host), c.expected) << c.how;
        // The flag shows that the prompt really appeared; without it, an empty answer from a
        // prompt that never opened would pass the cancel cases.
        EXPECT_TRUE(*answered) << c.how;
    }
}

TEST(ReportFormTest, ShowsTheLinesItIsGivenAsText)
{
    TestHost host;
    // The markup and the empty line must come back unchanged in shownLines, so the lines are shown
    // as plain text and no line is dropped.
    const QStringList lines = {QStringLiteral("Testing a.txt OK"),
                               QStringLiteral("<b>not bold</b> & kept"), QString(),
                               QStringLiteral("ultima riga")};
    TReportForm form(host, lines, host.mainWindow());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Visualizza i rapporti"));
    EXPECT_EQ(form.shownLines(), lines);
    // The report pane has to use a fixed-pitch font; the family name is printed when it does not.
    const QFontInfo font(form.findChild<QWidget *>(QStringLiteral("reportText"))->font());
    EXPECT_TRUE(font.fixedPitch()) << font.family().toStdString();
}

} // namespace
