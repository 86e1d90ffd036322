// The favorites window and its files: favorites.ini byte for byte, sections and folders made
// through the window, the masks of favorites.filter, opening an archive with a double click,
// and the toolbar drop-down that opens one with a single click.

#include "app/config/FavoritesForm.h"
#include "app/config/FavoritesFile.h"
#include "app/config/NewSectionForm.h"
#include "app/settings/LanguageFile.h"
#include "engine/KindExtensions.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary root holding config, program and archives folders, with the
// shipped favorites.filter copied into the program folder. It also holds four one-byte files, of
// which notes.txt is the only one without an archive extension.
class FavoritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const QString &folder : {settingsFolder(), programFolder(), archives()})
            QDir().mkpath(folder);
        QFile::copy(QStringLiteral(KESTRA_SOURCE_DIR "/data/favorites.filter"),
                    programFolder() + QStringLiteral("favorites.filter"));
        for (const char *name : {"a.zip", "b.ZIP", "c.rar", "notes.txt"})
            TestSupport::writeFile(archives() + QLatin1String(name), "x");
    }
    QString settingsFolder() const { return root.path() + QStringLiteral("/config/"); }
    QString programFolder() const { return root.path() + QStringLiteral("/program/"); }
    QString archives() const { return root.path() + QStringLiteral("/archives/"); }
    QString favoritesFile() const { return settingsFolder() + QStringLiteral("favorites.ini"); }
    static QString languageFile()
    {
        return TestSupport::buildFolder() + QStringLiteral("Languages/italiano.lng");
    }
    std::unique_ptr<TFavoritesForm> makeForm()
    {
        // The open callback only records paths in opened, so tests see what the form would open.
        return std::make_unique<TFavoritesForm>(settings, lastPassword, settingsFolder(),
                                                programFolder(), languageFile(),
                                                [this](const QString &path) { opened << path; });
    }
    // Answers the next name prompt with text (pressing "Crea"), or closes it when text is null.
    void answerNamePrompt(const QString &text)
    {
        // The zero-delay timer fires inside the modal prompt's own event loop, because trigger()
        // does not return until the prompt closes; so it has to be queued before the trigger call.
        QTimer::singleShot(0, [text] {
            // No active modal window means the action opened no prompt; the failure is recorded
            // instead of waiting.
            auto *prompt = qobject_cast<TNewSectionForm *>(QApplication::activeModalWidget());
            if (!prompt) {
                ADD_FAILURE() << "no name prompt";
                return;
            }
            if (text.isNull()) {
                prompt->reject();
                return;
            }
            prompt->nameBox()->setText(text);
            prompt->createButton()->click();
        });
    }
    static QAction *action(TFavoritesForm &form, const char *name)
    {
        return form.findChild<QAction *>(QLatin1String(name));
    }
    QStringList fileListNames(TFavoritesForm &form)
    {
        auto *files = form.findChild<QListWidget *>(QStringLiteral("FileList"));
        QStringList names;
        for (int i = 0; i < files->count(); ++i)
            names << files->item(i)->text();
        return names;
    }

    // Members are built in declaration order and destroyed in reverse, so scoped is set up after
    // prompts exists and is gone before it.
    QTemporaryDir root;
    FavoritesSettings settings;
    QString lastPassword;
    QStringList opened;
    ScriptedPrompts prompts;
    ScopedPrompts scoped{&prompts};
};

// favorites.ini holds CRLF lines: a section name at level 0, followed by its folders indented with
// one tab at level 1. The accented name checks UTF-8, and the empty last section must survive the
// round trip.
TEST_F(FavoritesTest, FileRoundTripIsByteExact)
{
    const QByteArray bytes("Giochi\r\n\t/home/me/giochi\r\n\t/srv/quake maps\r\nLavoro\r\n"
                           "\t/home/me/lavoro/àèì\r\nVuota\r\n");
    TestSupport::writeFile(favoritesFile(), bytes);
    const QList<FavoriteNode> nodes = FavoritesFile::Read(favoritesFile());
    ASSERT_EQ(nodes.size(), 6);
    EXPECT_EQ(nodes[1], (FavoriteNode{QStringLiteral("/home/me/giochi"), 1}));
    EXPECT_EQ(nodes[5], (FavoriteNode{QStringLiteral("Vuota"), 0}));
    FavoritesFile::Write(favoritesFile(), nodes);
    EXPECT_EQ(TestSupport::readFile(favoritesFile()), bytes);
}

TEST_F(FavoritesTest, SectionWithTwoFoldersIsWrittenAsThreeLines)
{
    // cleanPath drops the trailing slash that archives() carries.
    const QString first = QDir::cleanPath(archives());
    const QString second = root.path();
    {
        auto form = makeForm();
        form->show();
        // With no section yet, there is nothing to add a favorite to or to rename.
        EXPECT_FALSE(action(*form, "AddFavoriteAction")->isEnabled());
        EXPECT_FALSE(action(*form, "RenameSectionAction")->isEnabled());

        // A null answer rejects the prompt, so the tree stays empty.
        answerNamePrompt(QString()); // closed without a name: nothing is added
        action(*form, "AddSectionAction")->trigger();
        auto *tree = form->findChild<QTreeWidget *>(QStringLiteral("FavoritesTree"));
        EXPECT_EQ(tree->topLevelItemCount(), 0);

        answerNamePrompt(QStringLiteral("Archivi"));
        action(*form, "AddSectionAction")->trigger();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        // After a section is created, lastPassword is expected to hold its name.
        EXPECT_EQ(lastPassword, QStringLiteral("Archivi"));
        EXPECT_TRUE(action(*form, "AddFavoriteAction")->isEnabled());
        // The two text answers are used by the two AddFavorite triggers in turn, and the section
        // is selected again before the second one.
        prompts.textAnswers = {first, second};
        action(*form, "AddFavoriteAction")->trigger();
        tree->setCurrentItem(tree->topLevelItem(0));
        action(*form, "AddFavoriteAction")->trigger();
        ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
        // The first prompt's caption is text 9012 of the Italian language file.
        EXPECT_EQ(prompts.asked.value(0).caption, GetLangText(languageFile(), 9012));

        // A favorite selected: it cannot take favorites or a new name.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        EXPECT_FALSE(action(*form, "AddFavoriteAction")->isEnabled());
        EXPECT_FALSE(action(*form, "RenameSectionAction")->isEnabled());
        // The inner block ends with the form destroyed, so the file is read only after the form
        // has been closed and destroyed.
        form->close();
    }
    QStringList folders{first, second};
    // The file lists folders sorted, not in the order added: root sorts before root + "/archives",
    // so second comes first.
    folders.sort();
    EXPECT_EQ(TestSupport::readFile(favoritesFile()),
              ("Archivi\r\n\t" + folders[0] + "\r\n\t" + folders[1] + "\r\n").toUtf8());
}

// A favorite line whose folder no longer exists is loaded so that rename is enabled for it and
// changes its text. The form is never shown; construction alone fills the tree.
TEST_F(FavoritesTest, FavoriteWhoseFolderWentComesBackAsSection)
{
    const QString gone = root.path() + QStringLiteral("/gone");
    TestSupport::writeFile(favoritesFile(), ("S\r\n\t" + gone + "\r\n").toUtf8());
    auto form = makeForm();
    auto *tree = form->findChild<QTreeWidget *>(QStringLiteral("FavoritesTree"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *node = tree->topLevelItem(0)->child(0);
    tree->setCurrentItem(node);
    EXPECT_TRUE(action(*form, "RenameSectionAction")->isEnabled());
    answerNamePrompt(QStringLiteral("Rinominata"));
    action(*form, "RenameSectionAction")->trigger();
    EXPECT_EQ(node->text(0), QStringLiteral("Rinominata"));
}

TEST_F(FavoritesTest, MasksFilterTheArchivesAndDoubleClickOpensOne)
{
    TestSupport::writeFile(favoritesFile(),
                           ("S\r\n\t" + QDir::cleanPath(archives()) + "\r\n").toUtf8());
    settings.Lastpath = QDir::cleanPath(archives());
    settings.Lastext = QStringLiteral("*.zip");
    auto form = makeForm();
    form->show();
    auto *masks = form->findChild<QComboBox *>(QStringLiteral("MaskCombo"));
    // The mask list comes from favorites.filter, with *.zip first, and Lastext picks the current
    // mask.
    EXPECT_EQ(masks->itemText(0), QStringLiteral("*.zip"));
    EXPECT_EQ(masks->currentText(), QStringLiteral("*.zip"));
    // Mask matching ignores case, so b.ZIP is listed, while c.rar and notes.txt are not.
    EXPECT_EQ(fileListNames(*form), (QStringList{"a.zip", "b.ZIP"})); // any case
    masks->setCurrentIndex(masks->findText(QStringLiteral("*.rar")));
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand.
    emit masks->activated(masks->currentIndex());
    EXPECT_EQ(fileListNames(*form), QStringList{"c.rar"});

    auto *files = form->findChild<QListWidget *>(QStringLiteral("FileList"));
    emit files->itemDoubleClicked(files->item(0));
    // archives() ends with a slash, so the opened path is folder plus name. The form then hides
    // with Accepted and keeps the new mask and folder in settings.
    EXPECT_EQ(opened, QStringList{archives() + QStringLiteral("c.rar")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(settings.Lastext, QStringLiteral("*.rar"));
    EXPECT_EQ(settings.Lastpath, QDir::cleanPath(archives()));
}

TEST_F(FavoritesTest, MissingFilterFileIsReportedAndTheWindowShowsWithoutMasks)
{
    QFile::remove(programFolder() + QStringLiteral("favorites.filter"));
    auto form = makeForm();
    form->show();
    // The missing filter is reported with one message prompt, and the window still opens with an
    // empty mask list.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(prompts.asked[0].kind, QStringLiteral("message"));
    EXPECT_EQ(form->findChild<QComboBox *>(QStringLiteral("MaskCombo"))->count(), 0);
}

// The shipped filter offers masks of the open dialog, in lower case.
TEST_F(FavoritesTest, ShippedFilterHoldsTheOpenDialogMasks)
{
    // pairs[1] is the mask list of the first filter, the "All archives" entry; masks are
    // lowercased before the comparison.
    const QStringList pairs =
        KindExtensions::openArchiveFilters("All archives", "All files").split(QLatin1Char('|'));
    ASSERT_GE(pairs.size(), 2);
    QStringList offered;
    for (const QString &mask : pairs[1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
        offered << mask.toLower();
    const QStringList masks =
        FavoritesFile::ReadFilter(programFolder() + QStringLiteral("favorites.filter"));
    ASSERT_FALSE(masks.isEmpty());
    for (const QString &mask : masks)
        EXPECT_TRUE(offered.contains(mask)) << mask.toStdString();
}

TEST_F(FavoritesTest, DropDownOpensAnArchiveInOneClick)
{
    TestSupport::writeFile(favoritesFile(),
                           ("Giochi\r\n\t" + QDir::cleanPath(archives()) + "\r\n").toUtf8());
    QMenu menu;
    int managed = 0;
    // The manage caption passed in has a leading blank, which the first item's text no longer
    // carries.
    TFavoritesForm::FillMenu(
        &menu, settingsFolder(), programFolder(), [this](const QString &path) { opened << path; },
        [&managed] { ++managed; }, QStringLiteral(" Gestione preferiti"));
    const QList<QAction *> items = menu.actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Gestione preferiti"));
    items[0]->trigger();
    EXPECT_EQ(managed, 1);
    // The third item is the section submenu. Its first entry is a submenu for the favorite folder,
    // listing only the archive files, in name order.
    QMenu *section = items[2]->menu();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->title(), QStringLiteral("Giochi"));
    QMenu *folder = section->actions().value(0)->menu();
    ASSERT_NE(folder, nullptr);
    QStringList names;
    for (QAction *archive : folder->actions())
        names << archive->text();
    EXPECT_EQ(names, (QStringList{"a.zip", "b.ZIP", "c.rar"})); // not notes.txt
    // Triggering c.rar opens it through the callback without any window.
    folder->actions()[2]->trigger();
    EXPECT_EQ(opened, QStringList{archives() + QStringLiteral("c.rar")});
}

} // namespace
