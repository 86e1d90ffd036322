// The configuration dialog driven offscreen: every setting through its control and back into
// config.ini, "Annulla", the viewer masks, the language switch, associations and context-menu
// files in a private desktop, skins and plug-ins installed and removed.

#include "app/config/ConfigForm.h"
#include "app/config/FileAssociations.h"
#include "app/settings/LanguageFile.h"
#include "app/settings/RecentFiles.h"
#include "app/settings/Skin.h"
#include "platform/DesktopAssociations.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "platform/ScriptedPrompts.h"
#include "platform/ServiceMenus.h"
#include "tests/config/DesktopHome.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace {

// Fixture that builds a settings tree under the private home from DesktopHome, loads settings from
// it and sends every prompt through a scripted prompt object. Each test gets a fresh copy of all
// of these.
class ConfigFormTest : public DesktopHome
{
protected:
    // The base fixture is set up first, and the folder helpers it supplies are used only after
    // that. The fields filled here are what every form in the tests is built from.
    void SetUp() override
    {
        DesktopHome::SetUp();
        // The program folder is pointed at the build folder so the form finds the language files
        // and other program-side files there. TearDown clears it again with an empty string.
        Folders::setProgramFolderOverride(TestSupport::buildFolder());
        folders.ProgramFolder = programFolder();
        // Skins and plug-ins live inside the settings folder, so mkpath below also creates the
        // settings folder as a side effect.
        folders.SettingsFolder = path(QStringLiteral("config/Kestra3/"));
        folders.IconsFolder = iconsFolder();
        folders.LanguagesFolder = TestSupport::buildFolder() + QStringLiteral("Languages/");
        folders.SkinsFolder = folders.SettingsFolder + QStringLiteral("Skins/");
        folders.PluginsFolder = folders.SettingsFolder + QStringLiteral("plug-ins/");
        for (const QString &folder : {folders.SkinsFolder, folders.PluginsFolder})
            QDir().mkpath(folder);
        // config.ini does not exist yet, so this yields the loaded defaults. The Cancel test
        // relies on loading not creating the file.
        settings = LoadSettings(configFile(), folders.SkinsFolder);
        // Every caption check that uses text("italiano.lng", n) assumes this starting language.
        settings.Main.Language = QStringLiteral("italiano.lng");
        settings.Main.Paint = QStringLiteral("/usr/bin/editor"); // keeps the desktop out of it
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, before the base tear-down.
        Folders::setProgramFolderOverride(QString());
        DesktopHome::TearDown();
    }

    QString configFile() const { return folders.SettingsFolder + QStringLiteral("config.ini"); }
    // Each call builds a new dialog over the fixture's settings and folders and fills its controls
    // with LoadFromSettings. The tests then read `settings` after ApplyConfiguration to see what
    // the form wrote back. A form must be rebuilt to see settings changed after it was made.
    std::unique_ptr<TConfigForm> makeForm()
    {
        auto form = std::make_unique<TConfigForm>(settings, folders);
        form->LoadFromSettings();
        return form;
    }
    // The expectation is non-fatal: a missing widget is reported under its object name and the
    // caller still receives nullptr.
    template <class W> static W *child(const TConfigForm &form, const char *name)
    {
        W *widget = form.findChild<W *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Looks up entry `number` in the named file from the build's Languages folder. Tests compare
    // control captions against whichever language is current at that point.
    static QString text(const char *language, int number)
    {
        return GetLangText(TestSupport::buildFolder() + QStringLiteral("Languages/") +
                               QLatin1String(language),
                           number);
    }

    ConfigFolders folders;
    KestraSettings settings;
    // Holds queued answers (textAnswers, buttonAnswers) and records every prompt in `asked`, so
    // tests can script file pickers and confirmations.
    ScriptedPrompts prompts;
    // Installs `prompts` for the fixture's lifetime. Members are built in declaration order, so
    // `prompts` exists before this guard and outlives it.
    ScopedPrompts scoped{&prompts};
};

// One setting: a value other than the default goes in, the control shows it, the user changes
// the control, and "OK" leaves the changed value in config.ini.
struct RoundTrip
{
    // Label for SCOPED_TRACE, so a failing case names its setting.
    const char *setting;
    // Writes a non-default value into settings before the form is built.
    std::function<void(KestraSettings &)> set;
    // Checks, right after LoadFromSettings, that the control reflects the value written by `set`.
    std::function<bool(TConfigForm &)> shown;
    // Acts on the control the way a user would.
    std::function<void(TConfigForm &)> change;
    // Applied both to the in-memory settings and to a fresh load of config.ini.
    std::function<bool(const KestraSettings &)> saved;
};

// Unlike child(), this records no expectation; when no widget of that name and type exists it
// returns nullptr.
template <class W> W *widget(TConfigForm &form, const char *name)
{
    return form.findChild<W *>(QLatin1String(name));
}

// A boolean setting shown by a check box: loaded as off, shown off, checked by the user, saved on.
template <class G>
RoundTrip boolCase(const char *setting, const char *box, G KestraSettings::*group, bool G::*field)
{
    // `G().*field` is the value-initialised default of the group. The case loads its negation and
    // expects the default back after one click. For a default of false: loaded true, box checked,
    // the click clears it, and false is saved.
    return {setting, [=](KestraSettings &s) { s.*group.*field = !(G().*field); },
            [=](TConfigForm &f) {
                // Shown correctly when the box's check state equals the negated default that `set`
                // wrote.
                return widget<QAbstractButton>(f, box)->isChecked() == !(G().*field);
            },
            [=](TConfigForm &f) { widget<QAbstractButton>(f, box)->click(); },
            [=](const KestraSettings &s) { return s.*group.*field == G().*field; }};
}

// A path setting edited in a line edit. The loaded and typed strings are fixed and differ, so a
// save that merely keeps the old value fails.
template <class G>
RoundTrip textCase(const char *setting, const char *edit, G KestraSettings::*group,
                   QString G::*field)
{
    // Overwrites whatever LoadSettings produced for this field.
    return {setting, [=](KestraSettings &s) { s.*group.*field = QStringLiteral("/loaded/value"); },
            [=](TConfigForm &f) {
                // The edit must show exactly the loaded string, with no normalisation.
                return widget<QLineEdit>(f, edit)->text() == QStringLiteral("/loaded/value");
            },
            [=](TConfigForm &f) { widget<QLineEdit>(f, edit)->setText(QStringLiteral("/typed")); },
            [=](const KestraSettings &s) { return s.*group.*field == QStringLiteral("/typed"); }};
}

// An integer setting chosen by radio buttons: loaded as `loaded`, shown by button `shownBox`,
// changed by clicking `clickedBox`, saved as `savedValue`.
RoundTrip choiceCase(const char *setting, int OptionsMainSettings::*field, int loaded,
                     const char *shownBox, const char *clickedBox, int savedValue)
{
    // Example: Icon loaded as 3 must check IconDetailsRadio, and clicking IconListRadio must save
    // 2. So each case also pins the button-to-number mapping in both directions.
    return {setting, [=](KestraSettings &s) { s.Main.*field = loaded; },
            [=](TConfigForm &f) { return widget<QRadioButton>(f, shownBox)->isChecked(); },
            [=](TConfigForm &f) { widget<QRadioButton>(f, clickedBox)->click(); },
            [=](const KestraSettings &s) { return s.Main.*field == savedValue; }};
}

// Builds a new vector of closures on each call, so the round-trip test and the untouched-dialog
// test do not share state.
std::vector<RoundTrip> roundTrips()
{
    using M = OptionsMainSettings;
    using D = DragDropAddSettings;
    // Pointers to the settings groups, passed through to the helpers, which reach the field with
    // `s.*group.*field`.
    const auto main = &KestraSettings::Main;
    const auto dd = &KestraSettings::DragDrop;
    // Built by hand below are the drag-and-drop radio pair, the font and the seven context-menu
    // lines, which do not fit the helpers.
    std::vector<RoundTrip> cases{
        boolCase<M>("SaveWinPos", "SaveWinPosBox", main, &M::SaveWinPos),
        boolCase<M>("Link", "LinkBox", main, &M::Link),
        boolCase<M>("ToolCB", "ToolBox", main, &M::ToolCB),
        boolCase<M>("StatusCB", "StatusBox", main, &M::StatusCB),
        boolCase<M>("OntopCB", "OnTopBox", main, &M::OntopCB),
        boolCase<M>("ShowAlert", "ShowAlertBox", main, &M::ShowAlert),
        boolCase<M>("CheckAssociations", "CheckAssociationsBox", main, &M::CheckAssociations),
        boolCase<M>("Background", "BackgroundBox", main, &M::Background),
        boolCase<D>("D&D HiddenCB", "DDHiddenBox", dd, &D::HiddenCB),
        boolCase<D>("D&D RecurseCB", "DDRecurseBox", dd, &D::RecurseCB),
        boolCase<D>("D&D DirNameCB", "DDDirNameBox", dd, &D::DirNameCB),
        boolCase<D>("DDForm", "DDFormBox", dd, &D::DDForm),
        textCase<M>("Paint", "PaintEdit", main, &M::Paint),
        textCase<M>("Mailprg", "MailprgEdit", main, &M::Mailprg),
        textCase<M>("StartDirectory", "StartDirectoryEdit", main, &M::StartDirectory),
        textCase<M>("AddDirectory", "AddDirectoryEdit", main, &M::AddDirectory),
        choiceCase("Icon", &M::Icon, 3, "IconDetailsRadio", "IconListRadio", 2),
        choiceCase("Start", &M::Start, 3, "StartChosenRadio", "StartLastRadio", 2),
        choiceCase("Add", &M::Add, 2, "AddLastRadio", "AddOpenRadio", 1),
        choiceCase("Extr", &M::Extr, 2, "ExtrLastRadio", "ExtrArchiveRadio", 1),
        choiceCase("Mailtype", &M::Mailtype, 1, "MailChosenRadio", "MailSystemRadio", 0),
        {"D&D FullRB/RelRB",
         [](KestraSettings &s) {
             // Both flags are set explicitly because they form a pair. The saved check requires
             // both to flip after DDRelRadio is clicked.
             s.DragDrop.FullRB = true;
             s.DragDrop.RelRB = false;
         },
         [](TConfigForm &f) { return widget<QRadioButton>(f, "DDFullRadio")->isChecked(); },
         [](TConfigForm &f) { widget<QRadioButton>(f, "DDRelRadio")->click(); },
         [](const KestraSettings &s) { return !s.DragDrop.FullRB && s.DragDrop.RelRB; }},
        {"Font", [](KestraSettings &s) { s.Main.Font = QStringLiteral("Nowhere Sans"); },
         [](TConfigForm &f) {
             // The font must reach both the combo and the sample line's actual font family, not
             // just the combo text.
             return widget<QComboBox>(f, "FontCombo")->currentText() ==
                        QStringLiteral("Nowhere Sans") &&
                    widget<QLineEdit>(f, "FontSample")->font().family() ==
                        QStringLiteral("Nowhere Sans");
         },
         [](TConfigForm &f) {
             // Assumes the combo offers at least two entries.
             auto *fonts = widget<QComboBox>(f, "FontCombo");
             // Picks index 1 if "Nowhere Sans" sits at index 0, otherwise index 0. findText gives
             // -1 when the name is absent, which also picks 0. Either way the chosen entry differs
             // from the loaded font, which is all `saved` checks.
             fonts->setCurrentIndex(fonts->findText(QStringLiteral("Nowhere Sans")) == 0 ? 1 : 0);
         },
         [](const KestraSettings &s) { return s.Main.Font != QStringLiteral("Nowhere Sans"); }},
    };
    // The seven context-menu lines, each loaded off and checked by the user.
    bool ShellSettings::*const lines[7] = {
        &ShellSettings::Ext1, &ShellSettings::Ext2, &ShellSettings::Ext3, &ShellSettings::Add1,
        &ShellSettings::Add2, &ShellSettings::Add3, &ShellSettings::Add4};
    // Parallel to `lines`: name i labels the trace for member i.
    const char *const names[7] = {"Ext1", "Ext2", "Ext3", "Add1", "Add2", "Add3", "Add4"};
    // Item i of ShellEntries is assumed to correspond to lines[i], so the list's order must match
    // this array.
    for (int i = 0; i < 7; ++i) {
        // Copied so each closure captures its own member pointer rather than the loop array.
        const auto line = lines[i];
        cases.push_back(
            {names[i], [line](KestraSettings &s) { s.Shell.*line = false; },
             [i](TConfigForm &f) {
                 // Loaded false, so the line must start unchecked.
                 return widget<QListWidget>(f, "ShellEntries")->item(i)->checkState() ==
                        Qt::Unchecked;
             },
             [i](TConfigForm &f) {
                 // Set through the item's check state, as clicking its check box would.
                 widget<QListWidget>(f, "ShellEntries")->item(i)->setCheckState(Qt::Checked);
             },
             [line](const KestraSettings &s) { return s.Shell.*line; }});
    }
    // Holds 21 hand-listed cases plus the seven context-menu lines.
    return cases;
}

// Each setting is run on its own against a fresh config, so one case's saved value cannot satisfy
// another's check.
TEST_F(ConfigFormTest, EverySettingGoesThroughItsControlAndBack)
{
    for (const RoundTrip &c : roundTrips()) {
        SCOPED_TRACE(c.setting);
        // Without the old file, LoadSettings starts again from the defaults.
        QFile::remove(configFile());
        // Reassigning settings also discards values SetUp placed there, which is why Paint is
        // restored on the next line.
        settings = LoadSettings(configFile(), folders.SkinsFolder);
        // Repeats the Paint value from SetUp, which the reload above replaced.
        settings.Main.Paint = QStringLiteral("/usr/bin/editor");
        c.set(settings);
        auto form = makeForm();
        EXPECT_TRUE(c.shown(*form));
        c.change(*form);
        // Stands for pressing OK without closing the dialog.
        form->ApplyConfiguration();
        EXPECT_TRUE(c.saved(settings)) << "in memory";
        // Re-reading the file proves ApplyConfiguration wrote config.ini, not only the in-memory
        // settings.
        EXPECT_TRUE(c.saved(LoadSettings(configFile(), folders.SkinsFolder))) << "in config.ini";
    }
}

// Loaded and confirmed without a change, every value stays what it was.
TEST_F(ConfigFormTest, UntouchedDialogKeepsEveryValue)
{
    // Every case's non-default value is loaded at once, so all controls start away from their
    // defaults.
    for (const RoundTrip &c : roundTrips())
        c.set(settings);
    // Gives the skin path a value to survive the round trip.
    settings.Main.Skin = folders.SkinsFolder + QStringLiteral("blue.ksk");
    const QString before = folders.SettingsFolder + QStringLiteral("before.ini");
    // Snapshot of the values before the form touches them. The fixed timestamp makes the two files
    // comparable byte for byte.
    SaveSettings(settings, before, folders.ProgramFolder, QDateTime(QDate(2020, 1, 1), QTime()));
    // The temporary form is destroyed at the end of the statement; only its effect on `settings`
    // matters.
    makeForm()->ApplyConfiguration();
    // Overwrites whatever ApplyConfiguration wrote, using the same timestamp, so the comparison
    // reflects the values alone.
    SaveSettings(settings, configFile(), folders.ProgramFolder,
                 QDateTime(QDate(2020, 1, 1), QTime()));
    // Any value the form altered on its own while loading or applying would make these differ.
    EXPECT_EQ(TestSupport::readFile(configFile()), TestSupport::readFile(before));
}

// Changes three kinds of control, presses the Cancel button, and expects neither memory nor disk
// to change.
TEST_F(ConfigFormTest, CancelKeepsTheOldValuesAndWritesNothing)
{
    auto form = makeForm();
    // Shown so the Cancel button's click closes a visible dialog and sets its result.
    form->show();
    widget<QCheckBox>(*form, "SaveWinPosBox")->click();
    widget<QRadioButton>(*form, "IconDetailsRadio")->click();
    widget<QLineEdit>(*form, "MailprgEdit")->setText(QStringLiteral("/usr/bin/mailer"));
    widget<QPushButton>(*form, "CancelButton")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // These are the defaults LoadSettings produced with no config.ini.
    EXPECT_FALSE(settings.Main.SaveWinPos);
    EXPECT_EQ(settings.Main.Icon, 1);
    EXPECT_TRUE(settings.Main.Mailprg.isEmpty());
    // Neither the config file nor the viewer list may be written on cancel.
    EXPECT_FALSE(QFileInfo::exists(configFile()));
    EXPECT_FALSE(QFileInfo::exists(folders.SettingsFolder + QStringLiteral("supported.view")));
}

// Pressing OK with nothing changed writes config.ini and supported.view with the default viewer
// masks, in sorted order.
TEST_F(ConfigFormTest, OkSavesConfigAndViewerList)
{
    auto form = makeForm();
    form->show();
    widget<QPushButton>(*form, "OkButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo::exists(configFile()));
    EXPECT_EQ(LoadViewerMasks(folders.SettingsFolder + QStringLiteral("supported.view")),
              (QStringList{"*.doc", "*.htm", "*.html", "*.pas", "*.php", "*.rtf", "*.txt"}));
}

// Types into the mask box, presses Return, and checks how the text becomes a mask and that
// duplicates are not added twice.
TEST_F(ConfigFormTest, MaskBoxAddsAndRemovesViewerMasks)
{
    auto form = makeForm();
    form->show();
    // The mask controls are reached only after their page is made current.
    form->ShowPage(TConfigForm::PageViewer);
    auto *masks = widget<QListWidget>(*form, "MaskList");
    auto *box = widget<QLineEdit>(*form, "MaskEdit");
    auto *button = widget<QPushButton>(*form, "MaskButton");
    // Re-reads the list on each call, so it sees adds and removals as they happen.
    const auto listed = [&] {
        QStringList items;
        for (int i = 0; i < masks->count(); ++i)
            items << masks->item(i)->text();
        return items;
    };
    // One typed entry and the mask it should produce.
    struct Typed
    {
        const char *keys;
        const char *added; // nullptr: nothing new
    };
    // The cases show the rules. "TXT" matches the existing "*.txt" regardless of case. A bare
    // extension gets "*." in front. "*.md" is kept as typed.
    const std::vector<Typed> typed{{"TXT", nullptr}, // "*.txt" is listed already
                                   {"log", "*.log"},
                                   {".cfg", "*..cfg"}, // a leading dot gets "*." too
                                   {"*.md", "*.md"}};
    for (const Typed &t : typed) {
        // Count before typing, to tell an add from a rejected duplicate.
        const int before = masks->count();
        // Focus is given first so the simulated key presses go to the box.
        box->setFocus();
        QTest::keyClicks(box, QLatin1String(t.keys));
        EXPECT_TRUE(button->isEnabled()) << t.keys;
        // While the box holds text the button is the "add" button (entry 6031).
        EXPECT_EQ(button->text(), text("italiano.lng", 6031));
        // Return in the box acts like pressing the button.
        QTest::keyClick(box, Qt::Key_Return);
        // The box is emptied after every Return, including for the duplicate.
        EXPECT_TRUE(box->text().isEmpty());
        if (t.added) {
            EXPECT_EQ(masks->count(), before + 1) << t.keys;
            EXPECT_TRUE(listed().contains(QLatin1String(t.added))) << t.keys;
        } else {
            EXPECT_EQ(masks->count(), before) << t.keys;
        }
    }
    // Selecting one line turns the button into "remove"; pressed with the box empty it removes.
    QListWidgetItem *log = masks->findItems(QStringLiteral("*.log"), Qt::MatchExactly).value(0);
    ASSERT_NE(log, nullptr);
    masks->setCurrentItem(log);
    // Setting the current item alone is backed by a real click, so the form's mouse-driven
    // reaction to a selection also runs.
    QTest::mouseClick(masks->viewport(), Qt::LeftButton, {}, masks->visualItemRect(log).center());
    // With the box empty and a line selected, the caption becomes "remove" (entry 6042).
    EXPECT_EQ(button->text(), text("italiano.lng", 6042));
    button->click();
    EXPECT_FALSE(listed().contains(QStringLiteral("*.log")));
    // The file written must match the list exactly, in its current order.
    form->ApplyConfiguration();
    EXPECT_EQ(LoadViewerMasks(folders.SettingsFolder + QStringLiteral("supported.view")), listed());
    EXPECT_TRUE(listed().contains(QStringLiteral("*.md")));
}

// Picking a language takes effect immediately and is not undone by Cancel.
TEST_F(ConfigFormTest, LanguageChoiceRelabelsAtOnceAndOutlivesCancel)
{
    auto form = makeForm();
    form->show();
    // The title comes from the language file (entry 6011), checked before and after the switch.
    EXPECT_EQ(form->windowTitle(), text("italiano.lng", 6011));
    int relabelled = 0;
    // Counts LanguageChanged emissions, to show one click relabels once.
    QObject::connect(form.get(), &TConfigForm::LanguageChanged, [&] { ++relabelled; });
    form->ShowPage(TConfigForm::PageLanguage);
    auto *languages = widget<QTreeWidget>(*form, "LanguageList");
    // The build folder is expected to hold exactly two language files.
    ASSERT_EQ(languages->topLevelItemCount(), 2);
    QTreeWidgetItem *english =
        languages->findItems(QStringLiteral("english"), Qt::MatchExactly).value(0);
    ASSERT_NE(english, nullptr);
    EXPECT_FALSE(english->icon(0).isNull());         // its flag
    EXPECT_NE(english->text(1), QStringLiteral("")); // Version from INFO
    // Made current and then clicked, as with the mask list, so click handling runs too.
    languages->setCurrentItem(english);
    QTest::mouseClick(languages->viewport(), Qt::LeftButton, {},
                      languages->visualItemRect(english).center());

    // Emitted exactly once, not once for the selection and again for the click.
    EXPECT_EQ(relabelled, 1);
    // The file name, with its ".lng" extension, is stored in settings at once, before OK.
    EXPECT_EQ(settings.Main.Language, QStringLiteral("english.lng"));
    EXPECT_EQ(widget<QLabel>(*form, "CurrentLanguage")->text(), QStringLiteral("english"));
    // The title, group boxes and buttons are relabelled from the new file.
    EXPECT_EQ(form->windowTitle(), text("english.lng", 6011));
    EXPECT_EQ(widget<QGroupBox>(*form, "MailGroup")->title(), text("english.lng", 6088));
    EXPECT_EQ(widget<QPushButton>(*form, "CancelButton")->text(), text("english.lng", 6014));
    // Page 2's node is the bold one.
    auto *tree = widget<QTreeWidget>(*form, "PageTree");
    // child(1) of the first top-level node is where the language page sits in the tree.
    QTreeWidgetItem *languageNode = tree->topLevelItem(0)->child(1);
    EXPECT_EQ(languageNode->text(0), text("english.lng", 6003));
    // The node of the current page is shown in bold, and the others are not.
    EXPECT_TRUE(languageNode->font(0).bold());
    EXPECT_FALSE(tree->topLevelItem(0)->font(0).bold());

    // Cancel after a switch keeps the new language.
    widget<QPushButton>(*form, "CancelButton")->click();
    EXPECT_EQ(settings.Main.Language, QStringLiteral("english.lng"));
}

// Walks the page tree against the stacked pages and the caption numbers.
TEST_F(ConfigFormTest, PageTreeShowsEveryPageWithItsCaption)
{
    auto form = makeForm();
    form->show();
    auto *tree = widget<QTreeWidget>(*form, "PageTree");
    auto *pages = widget<QStackedWidget>(*form, "Pages");
    // One caption number per page, in tree order.
    const int numbers[TConfigForm::PageCount] = {6001, 6002, 6003, 6004, 6005, 6006,
                                                 6007, 6008, 6009, 6010, 6094};
    int page = 0;
    // The iterator visits nodes depth-first in display order. The running counter must match the
    // stack index, so that order defines the page numbering.
    for (QTreeWidgetItemIterator node(tree); *node; ++node, ++page) {
        SCOPED_TRACE(page);
        EXPECT_FALSE((*node)->icon(0).isNull());
        QString caption = text("italiano.lng", numbers[page]);
        // A doubled "&&" in the language file is expected as a single "&" in the tree. Tree items
        // do not treat "&" as a mnemonic marker.
        caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
        EXPECT_EQ((*node)->text(0), caption);
        // Selecting a node must switch the stack to the page with the same number and bold that
        // node.
        tree->setCurrentItem(*node);
        EXPECT_EQ(pages->currentIndex(), page);
        EXPECT_TRUE((*node)->font(0).bold());
    }
    // The tree holds exactly PageCount nodes, no more and no fewer.
    EXPECT_EQ(page, int(TConfigForm::PageCount));
    // No control is left with a number the language file lacks.
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>())
        EXPECT_NE(button->text(), QStringLiteral("Error")) << button->objectName().toStdString();
    // Labels and group titles are checked the same way as buttons.
    for (QLabel *label : form->findChildren<QLabel *>())
        EXPECT_NE(label->text(), QStringLiteral("Error")) << label->objectName().toStdString();
    for (QGroupBox *group : form->findChildren<QGroupBox *>())
        EXPECT_NE(group->title(), QStringLiteral("Error")) << group->objectName().toStdString();
}

// --- Associations and the context menu in a private desktop -----------------------------------

QStringList checkedLines(QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            lines << list->item(i)->text();
    return lines;
}

// Exactly one line may carry the extension. The ASSERT only leaves this helper, so the calling
// test carries on.
void setLine(QListWidget *list, const QString &ext, bool checked)
{
    const auto found = list->findItems(ext, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << ext.toStdString();
    found.first()->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Checking lines and applying associates the archive types on the desktop. A second form shows
// them checked, and "remove all" undoes them. Another program's association is left alone
// throughout.
TEST_F(ConfigFormTest, AssociationsAppearAndGoOnTheDesktop)
{
    // MIME types as the private desktop maps them, used to query its defaults afterwards.
    const QString zipType = DesktopAssociations::mimeTypeForExtension(QStringLiteral("zip"));
    const QString rarType = DesktopAssociations::mimeTypeForExtension(QStringLiteral("rar"));
    // ".rar" belongs to another program, which must keep it.
    RegistryStore::instance().setValue(RegistryRoot::ClassesRoot, QStringLiteral(".rar"), QString(),
                                       QStringLiteral("Other.rar"));
    writeText(mimeAppsList(), QStringLiteral("[Default Applications]\n") + rarType +
                                  QStringLiteral("=other.desktop;\n"));
    {
        auto form = makeForm();
        form->ShowPage(TConfigForm::PageAssociations);
        auto *list = widget<QListWidget>(*form, "AssociationList");
        // Only the kinds the directory can list, sorted, none of them ours yet.
        QStringList lines;
        // Every line text is collected, checked or not, to test order and membership.
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        EXPECT_TRUE(lines.contains(QStringLiteral("ZIP")));
        EXPECT_TRUE(lines.contains(QStringLiteral("TAR")));
        QStringList sorted = lines;
        sorted.sort();
        EXPECT_EQ(lines, sorted);
        for (const QString &line : lines)
            EXPECT_TRUE(FileAssociations::archiveExtensions().contains(line));
        // Nothing is associated yet in the fresh home, so no line starts checked.
        EXPECT_TRUE(checkedLines(list).isEmpty());
        setLine(list, QStringLiteral("ZIP"), true);
        setLine(list, QStringLiteral("TAR"), true);
        form->ApplyConfiguration();
    }
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")));
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("tar")));
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("rar")));
    // Our desktop entry becomes the first default application for zip, and it declares the zip
    // MIME type.
    EXPECT_EQ(DesktopAssociations::defaultApplications(zipType).value(0),
              QStringLiteral("kestra.desktop"));
    EXPECT_TRUE(
        DesktopAssociations::entryMimeTypes(QStringLiteral("kestra.desktop")).contains(zipType));
    // dummy is in the program folder: skin and plug-in package files open with it.
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("ksk")));
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("kpg")));

    {
        auto form = makeForm();
        form->ShowPage(TConfigForm::PageAssociations);
        auto *list = widget<QListWidget>(*form, "AssociationList");
        // A new form reads the associations back from the desktop, in list order.
        EXPECT_EQ(checkedLines(list), (QStringList{"TAR", "ZIP"}));
        widget<QPushButton>(*form, "RemoveAllButton")->click();
        // "Remove all" only unchecks the lines; ApplyConfiguration performs the removal.
        EXPECT_TRUE(checkedLines(list).isEmpty());
        form->ApplyConfiguration();
    }
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")));
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("tar")));
    EXPECT_FALSE(DesktopAssociations::defaultApplications(zipType).contains(
        QStringLiteral("kestra.desktop")));
    // With nothing left associated, our desktop entry file is deleted.
    EXPECT_FALSE(QFileInfo::exists(applications() + QStringLiteral("kestra.desktop")));
    // The other program's association was left where it was.
    EXPECT_EQ(RegistryStore::instance()
                  .value(RegistryRoot::ClassesRoot, QStringLiteral(".rar"), QString())
                  .value_or(QString()),
              QStringLiteral("Other.rar"));
    EXPECT_EQ(DesktopAssociations::defaultApplications(rarType),
              QStringList{QStringLiteral("other.desktop")});
}

// zip is associated first, then only LinkBox is changed.
TEST_F(ConfigFormTest, AssociationPageNeverShownChangesNoAssociation)
{
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("zip"), kestra(), QString()));
    auto form = makeForm();
    // Some change is made so that applying has something to do.
    widget<QCheckBox>(*form, "LinkBox")->click();
    form->ApplyConfiguration();
    // The page was never opened, so its unchecked lines do not remove zip.
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")));
    // No context-menu files are written either, since the shell box was not touched.
    EXPECT_TRUE(ServiceMenus::menuFiles().isEmpty());
}

// The note must be visible, which needs the dialog shown.
TEST_F(ConfigFormTest, WithoutDummyPackagesStayUnassociatedAndThePageSaysWhy)
{
    // Removing dummy from the home changes what the associations page can do.
    QFile::remove(dummy());
    auto form = makeForm();
    form->show();
    form->ShowPage(TConfigForm::PageAssociations);
    auto *note = widget<QLabel>(*form, "DummyNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), text("italiano.lng", 6107));
    setLine(widget<QListWidget>(*form, "AssociationList"), QStringLiteral("ZIP"), true);
    form->ApplyConfiguration();
    // Archive types are still associated without dummy, but skin and plug-in packages are not.
    EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip")));
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("ksk")));
    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("kpg")));
}

// The shell box installs context-menu entries for several file managers at once and removes them
// again.
TEST_F(ConfigFormTest, ShellBoxInstallsAndRemovesTheFileManagerEntries)
{
    // The registry key that marks the context-menu handler as installed.
    const QString key = QStringLiteral("*\\shellex\\ContextMenuHandlers\\Kestra_ContMenu");
    // One of the seven lines is off, so each file manager below should receive six entries.
    settings.Shell.Add2 = false;
    {
        auto form = makeForm();
        // Nothing is installed yet, so the box loads unchecked.
        auto *box = widget<QCheckBox>(*form, "ShellBox");
        EXPECT_FALSE(box->isChecked());
        box->click();
        form->ApplyConfiguration();
    }
    EXPECT_TRUE(RegistryStore::instance().keyExists(RegistryRoot::ClassesRoot, key));
    const QString kde = path(QStringLiteral("data/kio/servicemenus/"));
    const QString nemo = path(QStringLiteral("data/nemo/actions/"));
    const QString nautilus = path(QStringLiteral("data/nautilus/scripts/Kestra/"));
    EXPECT_TRUE(QFileInfo::exists(kde + QStringLiteral("kestra-archives.desktop")));
    EXPECT_TRUE(QFileInfo::exists(kde + QStringLiteral("kestra-files.desktop")));
    // One action file per enabled line: six.
    EXPECT_EQ(QDir(nemo).entryList(QDir::Files).size(), 6); // Add2 is off
    const QString thunar = readText(path(QStringLiteral("config/Thunar/uca.xml")));
    // Six entries in Thunar's uca.xml, each with a unique id starting "kestra-".
    EXPECT_EQ(thunar.count(QStringLiteral("<unique-id>kestra-")), 6) << thunar.toStdString();
    // Nautilus scripts carry the captions as their names and run dummy with the switch.
    const QStringList scripts = QDir(nautilus).entryList(QDir::Files, QDir::Name);
    // Six scripts, printed on failure.
    EXPECT_EQ(scripts.size(), 6) << scripts.join(", ").toStdString();
    // The script named after caption 6048 is expected to run dummy with the "/ext1" switch.
    const QString extractHere = nautilus + text("italiano.lng", 6048);
    // The script must be executable to be offered as a script.
    ASSERT_TRUE(QFileInfo(extractHere).isExecutable()) << extractHere.toStdString();
    // The path is single-quoted and the selected file is passed as "$1".
    EXPECT_TRUE(
        readText(extractHere)
            .contains(QStringLiteral("exec '") + dummy() + QStringLiteral("' '/ext1' \"$1\"")))
        << readText(extractHere).toStdString();
    // A script of the user's own in the same folder is not ours.
    writeText(nautilus + QStringLiteral("mine"), QStringLiteral("#!/bin/sh\necho\n"));

    {
        auto form = makeForm();
        auto *box = widget<QCheckBox>(*form, "ShellBox");
        // The box now loads checked, because the entries exist.
        EXPECT_TRUE(box->isChecked());
        box->click();
        form->ApplyConfiguration();
    }
    // Unchecking removes the registry key and every file written earlier.
    EXPECT_FALSE(RegistryStore::instance().keyExists(RegistryRoot::ClassesRoot, key));
    EXPECT_TRUE(ServiceMenus::menuFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(kde + QStringLiteral("kestra-archives.desktop")));
    EXPECT_TRUE(QDir(nemo).entryList(QDir::Files).isEmpty());
    // The user's own script survives; only our scripts go.
    EXPECT_EQ(QDir(nautilus).entryList(QDir::Files), QStringList{"mine"});
    EXPECT_FALSE(readText(path(QStringLiteral("config/Thunar/uca.xml")))
                     .contains(QStringLiteral("kestra-")));
}

// With no picture editor chosen, the box offers the desktop's default application for pictures.
TEST_F(ConfigFormTest, PictureEditorDefaultsToTheDesktopsImageApplication)
{
    // Registers painter.desktop as the default for PNG.
    writeText(mimeAppsList(),
              QStringLiteral("[Default Applications]\nimage/png=painter.desktop;\n"));
    // Its Exec line quotes kestra() and adds %f. The expected field text is the bare path, so the
    // quotes and field code are stripped.
    writeText(applications() + QStringLiteral("painter.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Painter\nExec=\"") +
                  kestra() + QStringLiteral("\" %f\n"));
    settings.Main.Paint.clear();
    auto form = makeForm();
    EXPECT_EQ(widget<QLineEdit>(*form, "PaintEdit")->text(), kestra());
    // A chosen editor is kept as it is.
    settings.Main.Paint = QStringLiteral("/opt/editor");
    // The temporary form lives until the end of this full expression, long enough to read the
    // edit.
    EXPECT_EQ(widget<QLineEdit>(*makeForm(), "PaintEdit")->text(), QStringLiteral("/opt/editor"));
}

// --- Skins ------------------------------------------------------------------------------------

void writeSkin(const QString &file, const QColor &colour, const QString &author)
{
    // The strip uses the sizes SkinRecord declares, as MakeSkinRecord presumably requires.
    QImage strip(SkinRecord::ToolbarWidth, SkinRecord::ToolbarHeight, QImage::Format_RGB32);
    strip.fill(colour);
    strip.setPixelColor(0, SkinRecord::ToolbarHeight - 1, Qt::white); // the transparent colour
    QImage background(SkinRecord::BackgroundWidth, SkinRecord::BackgroundHeight,
                      QImage::Format_RGB32);
    background.fill(colour.darker());
    // The author name is set after the record is built, then written to the file.
    SkinRecord skin = MakeSkinRecord(strip, background);
    skin.AuthorName = author;
    WriteSkin(file, skin);
}

// Installs a skin from outside the skins folder, previews it, refuses malformed skins and deletes
// the default skin.
TEST_F(ConfigFormTest, SkinsInstallPreviewAndGo)
{
    // Writes the default skin into the skins folder; it shows as "kestra" in the combo.
    WriteDefaultSkin(folders.SkinsFolder);
    // The source files live in a temporary folder, deleted when the test ends.
    QTemporaryDir outside;
    const QString blue = outside.filePath(QStringLiteral("blue.ksk"));
    writeSkin(blue, Qt::blue, QStringLiteral("Someone"));
    const QString broken = outside.filePath(QStringLiteral("broken.ksk"));
    // 5000 bytes of 'x', not a valid skin.
    TestSupport::writeFile(broken, QByteArray(5000, 'x'));
    const QString tooLong = outside.filePath(QStringLiteral("long.ksk"));
    // Ten bytes longer than a skin record.
    TestSupport::writeFile(tooLong, QByteArray(SkinRecord::Size + 10, '\0'));

    auto form = makeForm();
    form->show();
    form->ShowPage(TConfigForm::PageSkin);
    auto *skins = widget<QComboBox>(*form, "SkinCombo");
    EXPECT_EQ(skins->currentText(), QStringLiteral("kestra"));
    auto *install = widget<QPushButton>(*form, "InstallSkinButton");

    // The scripted answer to the file picker.
    prompts.textAnswers = {blue};
    // Installing copies the file into the skins folder and makes it the current skin.
    install->click();
    EXPECT_TRUE(QFileInfo::exists(folders.SkinsFolder + QStringLiteral("blue.ksk")));
    EXPECT_EQ(skins->currentText(), QStringLiteral("blue"));
    EXPECT_EQ(form->SelectedSkin(), folders.SkinsFolder + QStringLiteral("blue.ksk"));
    EXPECT_EQ(widget<QLineEdit>(*form, "SkinAuthor")->text(), QStringLiteral("Someone"));
    // The preview reflects the selected skin at once.
    const QImage preview = widget<QLabel>(*form, "SkinPreview")->pixmap().toImage();
    EXPECT_EQ(preview.pixel(12, 16), QColor(Qt::blue).rgb());        // the first toolbar picture
    EXPECT_EQ(preview.pixel(2, 2), QColor(Qt::blue).darker().rgb()); // the background
    // With the background box off the band shows no background.
    widget<QCheckBox>(*form, "BackgroundBox")->click();
    EXPECT_NE(widget<QLabel>(*form, "SkinPreview")->pixmap().toImage().pixel(2, 2),
              QColor(Qt::blue).darker().rgb());

    // Malformed skins are refused with a message; nothing lands in the skins folder.
    for (const QString &bad : {broken, tooLong}) {
        // The prompt log is cleared per file, so each attempt's prompts are counted on their own.
        prompts.asked.clear();
        prompts.textAnswers = {bad};
        install->click();
        ASSERT_EQ(prompts.asked.size(), 2) << bad.toStdString(); // the picker, then the message
        EXPECT_EQ(prompts.asked[1].kind, QStringLiteral("message"));
        // The skins folder is compared after each refusal.
        EXPECT_EQ(QDir(folders.SkinsFolder).entryList(QDir::Files),
                  (QStringList{"blue.ksk", "kestra.ksk"}));
    }
    // Refusals leave the selection where it was.
    EXPECT_EQ(form->SelectedSkin(), folders.SkinsFolder + QStringLiteral("blue.ksk"));

    // Removing "kestra" itself leaves no skin selected.
    skins->setCurrentIndex(skins->findText(QStringLiteral("kestra")));
    widget<QPushButton>(*form, "RemoveSkinButton")->click();
    EXPECT_EQ(QDir(folders.SkinsFolder).entryList(QDir::Files), QStringList{"blue.ksk"});
    // The combo is left with no current entry, and SelectedSkin is empty.
    EXPECT_EQ(skins->currentIndex(), -1);
    EXPECT_TRUE(form->SelectedSkin().isEmpty());
    // "Annulla" does not bring it back: the file went at once.
    form->reject();
    EXPECT_FALSE(QFileInfo::exists(folders.SkinsFolder + QStringLiteral("kestra.ksk")));
}

// --- Plug-ins ---------------------------------------------------------------------------------

TEST_F(ConfigFormTest, SamplePluginInstallsShowsItsInfoAndUninstallsItsOwnFiles)
{
    // The package is looked for in the build folder; the ASSERT stops here if the build did not
    // produce it.
    const QString package = TestSupport::buildFolder() + QStringLiteral("Plugins/stats.kpg");
    ASSERT_TRUE(QFileInfo::exists(package)) << package.toStdString();
    // A file of someone else's in the plug-ins folder.
    TestSupport::writeFile(folders.PluginsFolder + QStringLiteral("notes.txt"), "mine");

    auto form = makeForm();
    form->show();
    form->ShowPage(TConfigForm::PagePlugins);
    auto *plugins = widget<QComboBox>(*form, "PluginCombo");
    // With no plug-ins, the combo is empty, removal is disabled, and the description shows
    // "<--->".
    EXPECT_EQ(plugins->count(), 0);
    EXPECT_FALSE(widget<QPushButton>(*form, "RemovePluginButton")->isEnabled());
    EXPECT_EQ(widget<QPlainTextEdit>(*form, "PluginDescription")->toPlainText(),
              QStringLiteral("<--->"));

    // Answers the file picker with the package, then confirms the next prompt with OK.
    prompts.textAnswers = {package};
    prompts.buttonAnswers = {Prompts::Button::Ok};
    widget<QPushButton>(*form, "InstallPluginButton")->click();
    // ASSERT_GE guards the [1] index. The exact count is checked separately, printing the last
    // prompt if more appeared.
    ASSERT_GE(prompts.asked.size(), 2);
    EXPECT_EQ(prompts.asked[1].caption, text("italiano.lng", 6103));
    EXPECT_EQ(prompts.asked[1].text, text("italiano.lng", 6104));
    EXPECT_EQ(prompts.asked.size(), 2) << prompts.asked.last().text.toStdString();
    // The package unpacks into three stats files beside the foreign one, listed sorted by name.
    EXPECT_EQ(
        QDir(folders.PluginsFolder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
        (QStringList{"notes.txt", "stats.bmp", "stats.ini", "stats.so"}));
    // The new plug-in is selected, removal becomes possible, and its information fills the page.
    EXPECT_EQ(plugins->currentText(), QStringLiteral("stats"));
    EXPECT_TRUE(widget<QPushButton>(*form, "RemovePluginButton")->isEnabled());
    EXPECT_EQ(widget<QLabel>(*form, "PluginAuthor")->text(),
              QStringLiteral("The Kestra developers"));
    EXPECT_EQ(widget<QLabel>(*form, "PluginVersion")->text(), QStringLiteral("1.0"));
    EXPECT_EQ(widget<QLabel>(*form, "PluginLanguage")->text(), QStringLiteral("english"));
    EXPECT_TRUE(widget<QPlainTextEdit>(*form, "PluginDescription")
                    ->toPlainText()
                    .startsWith(QStringLiteral("Shows the open archive's statistics")));

    // The installed .ini is made to list a file the package never brought: it stays.
    QFile ini(folders.PluginsFolder + QStringLiteral("stats.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray iniText = ini.readAll();
    ini.close();
    // Two entries are added before the end marker: the foreign notes.txt, and a path leading two
    // levels above the plug-ins folder. Only the plug-ins folder listing is checked afterwards.
    iniText.replace("ITEM3=***END***",
                    "ITEM3=notes.txt\r\nITEM4=../../config.ini\r\nITEM5=***END***");
    TestSupport::writeFile(ini.fileName(), iniText);

    // Removal deletes the three stats files and keeps notes.txt despite the edited list.
    widget<QPushButton>(*form, "RemovePluginButton")->click();
    EXPECT_EQ(QDir(folders.PluginsFolder).entryList(QDir::Files), QStringList{"notes.txt"});
    // The combo is empty again, removal is disabled, and the information is cleared.
    EXPECT_EQ(plugins->count(), 0);
    EXPECT_FALSE(widget<QPushButton>(*form, "RemovePluginButton")->isEnabled());
    EXPECT_TRUE(widget<QLabel>(*form, "PluginAuthor")->text().isEmpty());
}

} // namespace
