// The main window's start and close: first-run files and folders, settings applied, placement,
// the temporary folder emptied.

#include "tests/shell/ShellFixture.h"

#include "app/settings/IniFile.h"
#include "app/settings/Skin.h"
#include "app/shell/MainForm.h"
#include "app/shell/SkinnedToolBar.h"
#include "engine/Utilities.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

using MainFormStart = ShellFixture;

// With no settings folder, constructing the window creates the settings, Skins, plug-ins and
// temporary folders. It also writes the built-in skin kestra.ksk at SkinRecord::Size bytes and
// selects it.
TEST_F(MainFormStart, FirstStartOnAnEmptySettingsFolder)
{
    ASSERT_FALSE(QFileInfo::exists(settingsFolder()));
    TMainForm &window = form();

    EXPECT_TRUE(QFileInfo(settingsFolder()).isDir());
    EXPECT_TRUE(QFileInfo(settingsFolder() + "Skins").isDir());
    EXPECT_TRUE(QFileInfo(settingsFolder() + "plug-ins").isDir());
    EXPECT_TRUE(QFileInfo(tempFolder()).isDir());
    EXPECT_EQ(QFileInfo(settingsFolder() + "Skins/kestra.ksk").size(), SkinRecord::Size);
    EXPECT_EQ(window.settings().Main.Skin, settingsFolder() + "Skins/kestra.ksk");

    // Skin files and plug-in packages are associated with dummy.
    for (const QString extension : {".ksk", ".kpg"}) {
        // ReadRegString reads from the registry.ini set up by the fixture. The extension's program
        // key is compared without regard to case, and its open command must run dummy with the
        // file quoted.
        const QString program = ReadRegString(RegistryRoot::ClassesRoot, extension, QString());
        EXPECT_EQ(program.toUpper(), "KESTRA3" + extension.toUpper());
        EXPECT_EQ(
            ReadRegString(RegistryRoot::ClassesRoot, program + "\\shell\\open\\command", QString()),
            programFolder() + "dummy \"%1\"");
    }

    // Defaults: toolbar and status bar shown, one placeholder tab, nothing open.
    EXPECT_FALSE(window.findChild<QToolBar *>("ToolBand")->isHidden());
    EXPECT_FALSE(window.statusBar()->isHidden());
    ASSERT_EQ(window.tabBar()->count(), 1);
    EXPECT_EQ(window.tabBar()->tabText(0), text(1044));
    // Confirms the text was really found, so the equality above is not a match between two
    // identical "Error" results.
    EXPECT_NE(text(1044), "Error");
    EXPECT_TRUE(window.OpenArchives.isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());

    // After closing, config.ini exists and holds the default language and the program folder.
    closeForm();
    EXPECT_TRUE(QFileInfo(settingsFolder() + "config.ini").isFile());
    const IniFile config(settingsFolder() + "config.ini");
    EXPECT_EQ(config.readString("OPTIONS MAIN", "Language"), "english.lng");
    EXPECT_EQ(config.readString("OPTIONS MAIN", "PrgFolder"), programFolder());
}

TEST_F(MainFormStart, ClosingEmptiesTheTemporaryFolderButNothingOutsideIt)
{
    form();
    TestSupport::writeFile(tempFolder() + "viewed.txt", "x");
    TestSupport::writeFile(tempFolder() + "3/deep/entry.bin", "y");
    // A link in the temporary folder to a folder elsewhere: the link goes, the folder stays.
    TestSupport::writeFile(files() + "keep/precious.txt", "z");
    ASSERT_TRUE(QFile::link(files() + "keep", tempFolder() + "link"));

    closeForm();
    EXPECT_TRUE(QFileInfo(tempFolder()).isDir());
    // Hidden and System entries are included so that no leftover dot-file or special entry goes
    // unnoticed.
    EXPECT_TRUE(
        QDir(tempFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(files() + "keep/precious.txt"));
}

// A stored skin named default.ksk, all zero bytes, is deleted at start and replaced by the
// built-in kestra.ksk.
TEST_F(MainFormStart, DefaultSkinFileIsDeletedAndTheBuiltInSkinChosen)
{
    TestSupport::writeFile(settingsFolder() + "Skins/default.ksk", QByteArray(SkinRecord::Size, 0));
    writeMainSettings({{"Skin", settingsFolder() + "Skins/default.ksk"}});
    TMainForm &window = form();
    EXPECT_FALSE(QFileInfo::exists(settingsFolder() + "Skins/default.ksk"));
    EXPECT_EQ(window.settings().Main.Skin, settingsFolder() + "Skins/kestra.ksk");
}

TEST_F(MainFormStart, StoredSettingsAreApplied)
{
    writeMainSettings({{"ToolCB", "0"},
                       {"StatusCB", "0"},
                       {"Language", "italiano.lng"},
                       {"CheckAssociations", "0"}});
    TMainForm &window = form();
    window.show();
    EXPECT_TRUE(window.findChild<QToolBar *>("ToolBand")->isHidden());
    EXPECT_TRUE(window.statusBar()->isHidden());
    // Shown: the captions come from the chosen language.
    const int toolTexts[] = {1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053};
    for (int i = 0; i < TMainForm::ToolButtonCount; ++i) {
        EXPECT_EQ(window.toolButton(TMainForm::ToolButtonIndex(i))->text(), text(toolTexts[i]));
        EXPECT_NE(text(toolTexts[i]), "Error");
    }
    EXPECT_EQ(window.menu(0)->title(), text(1054));
    EXPECT_EQ(window.action("actionConvertSfx")->text(), text(1083));
    EXPECT_EQ(window.tabBar()->tabText(0), text(1044));
}

TEST_F(MainFormStart, WindowPlacementKeptOnlyWhenAsked)
{
    for (const bool save : {true, false}) {
        writeMainSettings({{"SaveWinPos", save ? "1" : "0"}, {"CheckAssociations", "0"}});
        {
            // window refers to the object held by the fixture, which closeForm destroys; the inner
            // block ends the reference's scope at that point.
            TMainForm &window = form();
            window.show();
            window.setGeometry(120, 90, 700, 520);
            closeForm();
        }
        const IniFile config(settingsFolder() + "config.ini");
        // The WINDOW PLACEMENT section has keys exactly when SaveWinPos was on.
        EXPECT_EQ(config.keys("WINDOW PLACEMENT").isEmpty(), !save) << save;
        if (save) {
            TMainForm &again = form();
            again.show();
            EXPECT_EQ(again.size(), QSize(700, 520));
            closeForm();
        }
        // Removed so the next round starts from only the settings it writes.
        QFile::remove(settingsFolder() + "config.ini");
    }
}

TEST_F(MainFormStart, SkinBackgroundFollowsTheSetting)
{
    for (const bool background : {true, false}) {
        writeMainSettings({{"Background", background ? "1" : "0"}});
        TMainForm &window = form();
        const auto *band = window.findChild<SkinnedToolBar *>("ToolBand");
        ASSERT_NE(band, nullptr);
        // Each round creates a new window, because closeForm below clears the form that form()
        // would otherwise reuse. The 300x65 size is the background picture size of the built-in
        // skin.
        EXPECT_EQ(band->background().isNull(), !background);
        if (background) {
            EXPECT_EQ(band->background().size(), QSize(300, 65));
        }
        // The nine pictures come from the skin either way.
        for (int i = 0; i < TMainForm::ToolButtonCount; ++i)
            EXPECT_FALSE(window.toolButton(TMainForm::ToolButtonIndex(i))->icon().isNull()) << i;
        closeForm();
    }
}
