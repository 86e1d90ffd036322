// The start-up question, driven as a user would: its captions, and what "SI", "No" and the
// "do not ask again" box leave behind.

#include "app/config/AssociationForm.h"
#include "app/config/FileAssociations.h"
#include "tests/config/DesktopHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

using AssociationFormTest = DesktopHome;

// Runs answer on the modal window as soon as it is up; fails the test when none appears.
void whenModalShown(const std::function<void(QWidget *)> &answer)
{
    // The timer and its try counter live on the heap because the lambda runs after this function
    // returns. Polling starts first; the caller's later blocking call then shows the modal form,
    // and the answer runs inside that form's event loop.
    auto *poll = new QTimer;
    auto *tries = new int(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget *window = QApplication::activeModalWidget();
        // Polls every 10 ms for up to 200 tries, so about two seconds pass before the wait gives
        // up and reports a failure.
        if (!window && ++*tries < 200)
            return;
        // Stopping and freeing the timer and counter on either outcome makes answer run at most
        // once, even if the window stays open.
        poll->stop();
        poll->deleteLater();
        delete tries;
        if (!window) {
            ADD_FAILURE() << "no modal window appeared";
            return;
        }
        // The answer is expected to click a button that closes the form, which lets the blocking
        // call return.
        answer(window);
    });
    poll->start(10);
}

TEST_F(AssociationFormTest, CaptionsAndWindowKind)
{
    TAssociationForm form(languageFile("italiano.lng"), programFolder(), iconsFolder());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Controllo associazioni"));
    EXPECT_EQ(form.findChild<QLabel *>("reasonLabel")->text(),
              QStringLiteral("Per assicurare un miglior funzionamento del programma"));
    EXPECT_EQ(form.findChild<QLabel *>("questionLabel")->text(),
              QStringLiteral("Vuoi procedere all'associazione ora ??"));
    EXPECT_EQ(form.findChild<QPushButton *>("yesButton")->text(), QStringLiteral("SI"));
    EXPECT_EQ(form.findChild<QPushButton *>("noButton")->text(), QStringLiteral("No"));
    EXPECT_EQ(form.findChild<QCheckBox *>("dontAskAgainBox")->text(),
              QStringLiteral("In futuro non ripetere più questa domanda"));
    EXPECT_FALSE(form.findChild<QCheckBox *>("dontAskAgainBox")->isChecked());
    const Qt::WindowFlags flags = form.windowFlags();
    // The window kind sits in the masked bits of the flags, so the mask is applied before
    // comparing with Qt::Tool; the close, minimize and maximize hints must all be cleared.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(form.windowIcon().isNull());

    // The English file changes only the yes caption checked here, showing that captions come from
    // the language file passed in.
    TAssociationForm english(languageFile("english.lng"), programFolder(), iconsFolder());
    EXPECT_EQ(english.findChild<QPushButton *>("yesButton")->text(), QStringLiteral("Yes"));
}

// Every answer: whether ".zip" ends up ours, what "CheckAssociations" becomes, and so whether
// the question comes again at the next start.
TEST_F(AssociationFormTest, AnswersAndTheBox)
{
    struct Case
    {
        const char *button;
        bool tickBox;
        bool associated;
        bool checkAfter;
    };
    // Each row gives the button, whether the box is ticked, whether zip should end up ours, and
    // the expected CheckAssociations afterwards. Ticking the box clears the flag whichever button
    // is pressed.
    const std::vector<Case> cases{
        {"yesButton", false, true, true},
        {"yesButton", true, true, false},
        {"noButton", false, false, true},
        {"noButton", true, false, false},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.button) + (c.tickBox ? " with box" : "");
        // Each case starts with zip not associated and checking on, so the question is due.
        FileAssociations::dissociate(QStringLiteral("zip"));
        bool checkAssociations = true;
        ASSERT_TRUE(TAssociationForm::IsDue(checkAssociations)) << name;
        // This is registered before AskAtStartup, which blocks on the modal form until these
        // clicks answer it.
        whenModalShown([&](QWidget *window) {
            if (c.tickBox)
                window->findChild<QCheckBox *>("dontAskAgainBox")->click();
            window->findChild<QPushButton *>(QLatin1String(c.button))->click();
        });
        EXPECT_TRUE(TAssociationForm::AskAtStartup(nullptr, checkAssociations,
                                                   languageFile("italiano.lng"), programFolder(),
                                                   iconsFolder()))
            << name;
        EXPECT_EQ(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")),
                  c.associated)
            << name;
        EXPECT_EQ(checkAssociations, c.checkAfter) << name;
        // The question is due only while zip is still not ours and checking is on. For example,
        // "noButton" without the box gives true; "yesButton" without the box gives false because
        // zip is now associated.
        EXPECT_EQ(TAssociationForm::IsDue(checkAssociations), !c.associated && c.checkAfter)
            << name;
        // After a yes, the desktop entry written under applications must declare the
        // application/zip type.
        if (c.associated) {
            EXPECT_TRUE(readText(applications() + QStringLiteral("kestra.desktop"))
                            .contains(QStringLiteral("application/zip")))
                << name;
        }
    }
}

// Not due: nothing is shown (a shown modal window would block this test), nothing changes.
TEST_F(AssociationFormTest, NotShownWhenOffOrAlreadyOurs)
{
    // With checking off, nothing is shown and the call returns false, so no answer has to be
    // scheduled.
    bool off = false;
    EXPECT_FALSE(TAssociationForm::AskAtStartup(nullptr, off, languageFile("italiano.lng"),
                                                programFolder(), iconsFolder()));
    EXPECT_FALSE(off);

    // With zip already ours, the question is not due even though checking is on, and the flag is
    // left untouched.
    ASSERT_TRUE(FileAssociations::associateZip(programFolder(), iconsFolder()));
    bool on = true;
    EXPECT_FALSE(TAssociationForm::AskAtStartup(nullptr, on, languageFile("italiano.lng"),
                                                programFolder(), iconsFolder()));
    EXPECT_TRUE(on);
}

// "SI" while the program file is missing writes nothing; the question stays due.
TEST_F(AssociationFormTest, YesWithoutProgramLeavesQuestionDue)
{
    // The program folder passed has no program file, so "SI" cannot associate anything.
    bool checkAssociations = true;
    whenModalShown([](QWidget *window) { window->findChild<QPushButton *>("yesButton")->click(); });
    TAssociationForm::AskAtStartup(nullptr, checkAssociations, languageFile("italiano.lng"),
                                   path(QStringLiteral("no program/")), iconsFolder());
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")));
    EXPECT_TRUE(TAssociationForm::IsDue(checkAssociations));
}

} // namespace
