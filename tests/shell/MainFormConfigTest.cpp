// The configuration and favorites commands of the main window: the dialog's language switch
// relabelling the main window at once, settings applied after the dialog, and archives opened
// from the favorites window and from the toolbar's drop-down.

#include "tests/shell/ShellFixture.h"

#include "app/config/ConfigForm.h"
#include "app/config/FavoritesForm.h"
#include "app/settings/LanguageFile.h"
#include "app/settings/Settings.h"
#include "app/shell/MainForm.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture for the configuration and favorites tests: it drives a modal window from inside its own
// event loop, reads texts from a named language file, and sets up the favorites files.
class MainFormConfig : public ShellFixture
{
protected:
    // Runs work on the modal window of type W once it is up.
    template <class W> void whenShown(std::function<void(W &)> work)
    {
        // The zero-delay timer fires only when an event loop runs, which here is the modal
        // window's own loop started by the click or trigger that follows. So whenShown must be
        // called before that click, and work then runs while the window is up.
        QTimer::singleShot(0, [work] {
            auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
            // If the active modal window is missing or of another type, the test fails, and any
            // other modal window is closed so the test does not stay blocked in its loop.
            if (!window) {
                ADD_FAILURE() << "the window did not come up";
                if (QWidget *other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            work(*window);
        });
    }
    // Reads text number from the named language file, whatever language config.ini currently
    // holds; the fixture's text() instead follows the stored setting.
    QString languageText(const char *language, int number) const
    {
        return GetLangText(programFolder() + "Languages/" + QLatin1String(language), number);
    }
    // Writes favorites.ini in the settings folder and copies favorites.filter from the source
    // tree's data folder into the program folder. QFile::copy leaves an existing target untouched.
    void writeFavorites(const QString &text)
    {
        TestSupport::writeFile(settingsFolder() + "favorites.ini", text.toUtf8());
        QFile::copy(QStringLiteral(KESTRA_SOURCE_DIR "/data/favorites.filter"),
                    programFolder() + "favorites.filter");
    }
};

// Starts in Italian and clicks English in the dialog's language list. The toolbar caption changes
// while the dialog is still open, and the English setting is kept even though the dialog is then
// cancelled.
TEST_F(MainFormConfig, LanguageChosenInTheDialogRelabelsTheMainWindowAtOnce)
{
    writeMainSettings({{"Language", "italiano.lng"}, {"CheckAssociations", "0"}});
    TMainForm &main = form();
    main.show();
    QToolButton *configure = main.toolButton(TMainForm::ToolConfigure);
    EXPECT_TRUE(configure->isEnabled());
    EXPECT_EQ(configure->text(), languageText("italiano.lng", 1053));
    QString seenWhileOpen;
    whenShown<TConfigForm>([&](TConfigForm &dialog) {
        dialog.ShowPage(TConfigForm::PageLanguage);
        auto *languages = dialog.findChild<QTreeWidget *>(QStringLiteral("LanguageList"));
        QTreeWidgetItem *english =
            languages->findItems(QStringLiteral("english"), Qt::MatchExactly).value(0);
        ASSERT_NE(english, nullptr);
        languages->setCurrentItem(english);
        // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run the
        // dialog's click handling.
        emit languages->itemClicked(english, 0);
        // Read inside the dialog's loop, so this is the caption before the dialog closes.
        seenWhileOpen = configure->text();
        dialog.findChild<QPushButton *>(QStringLiteral("CancelButton"))->click();
    });
    configure->click();
    EXPECT_EQ(seenWhileOpen, languageText("english.lng", 1053));
    EXPECT_EQ(main.menu(0)->title(), languageText("english.lng", 1054));
    EXPECT_EQ(main.settings().Main.Language, QStringLiteral("english.lng"));
}

TEST_F(MainFormConfig, OkAppliesTheSettingsToTheWindow)
{
    writeMainSettings({{"CheckAssociations", "0"}});
    TMainForm &main = form();
    main.show();
    ASSERT_TRUE(main.statusBar()->isVisible());
    whenShown<TConfigForm>([](TConfigForm &dialog) {
        dialog.findChild<QCheckBox *>(QStringLiteral("StatusBox"))->click();
        dialog.findChild<QPushButton *>(QStringLiteral("OkButton"))->click();
    });
    main.action(QStringLiteral("actionConfiguration"))->trigger();
    EXPECT_FALSE(main.statusBar()->isVisible());
    EXPECT_FALSE(main.settings().Main.StatusCB);
    // Reloading config.ini from disk shows that OK saved the setting, not only applied it to the
    // open window.
    EXPECT_FALSE(LoadSettings(settingsFolder() + "config.ini", QString()).Main.StatusCB);
}

TEST_F(MainFormConfig, FavoritesWindowOpensTheArchiveAfterItCloses)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip is not installed";
    makeZip(files() + "fav.zip", {"a.txt"});
    writeFavorites("Prove\r\n\t" + QDir::cleanPath(files()) + "\r\n");
    writeMainSettings({{"CheckAssociations", "0"}});
    TMainForm &main = form();
    main.show();
    whenShown<TFavoritesForm>([this](TFavoritesForm &window) {
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("FavoritesTree"));
        // The first child of the first top-level item is the folder listed under the section.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        EXPECT_EQ(window.fileListFolder(), QDir::cleanPath(files()));
        auto *list = window.findChild<QListWidget *>(QStringLiteral("FileList"));
        ASSERT_EQ(list->count(), 1);
        emit list->itemDoubleClicked(list->item(0));
    });
    main.toolButton(TMainForm::ToolFavorites)->click();
    EXPECT_EQ(main.OpenArchives, QStringList{files() + "fav.zip"});
    EXPECT_EQ(main.settings().Favorites.Lastpath, QDir::cleanPath(files()));
}

TEST_F(MainFormConfig, FavoritesDropDownOpensAnArchiveInOneClick)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip is not installed";
    makeZip(files() + "one.zip", {"a.txt"});
    writeFavorites("Prove\r\n\t" + QDir::cleanPath(files()) + "\r\n");
    TMainForm &main = form();
    QMenu *dropDown = main.toolButton(TMainForm::ToolFavorites)->menu();
    ASSERT_NE(dropDown, nullptr);
    // Emitting aboutToShow fills the drop-down as it would be filled just before display, without
    // showing any menu.
    emit dropDown->aboutToShow();
    // value(2) gives null when there are fewer than three actions, so a missing section fails the
    // assert instead of indexing out of range.
    QMenu *section = dropDown->actions().value(2) ? dropDown->actions()[2]->menu() : nullptr;
    ASSERT_NE(section, nullptr);
    QMenu *folder = section->actions().value(0)->menu();
    ASSERT_NE(folder, nullptr);
    // makeZip builds its archive under root()+"zipsource", so one.zip is the only file in files()
    // and the folder submenu should list exactly one item.
    ASSERT_EQ(folder->actions().size(), 1);
    folder->actions()[0]->trigger();
    EXPECT_EQ(main.OpenArchives, QStringList{files() + "one.zip"});
}

} // namespace
