// The add dialog, the drag-and-drop options and the new-password window driven like a user
// would; the archives they write are listed again through the directory and checked with unzip.

#include "app/windows/AddForm.h"
#include "app/windows/DDAddForm.h"
#include "app/windows/ExtractForm.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/PasswordForm.h"
#include "engine/CakDir2.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/OperationFixtures.h"
#include "tests/windows/TestHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Files = QMap<QString, QByteArray>;

template <class T> T *child(QWidget *window, const char *name)
{
    // Looks the child up by object name; when it is absent, a non-fatal failure naming it is
    // recorded and nullptr is returned.
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks near the left edge: a check box or option reacts only on its mark and its text.
void clickButton(QAbstractButton *button)
{
    // A real mouse click, rather than setChecked or click(), runs the button's own hit test and
    // signals as a user's click would.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void click(QWidget *window, const char *name)
{
    auto *button = child<QAbstractButton>(window, name);
    // ASSERT inside a void helper ends only this helper; the test goes on with the failure
    // recorded.
    ASSERT_TRUE(button->isEnabled()) << name;
    clickButton(button);
}

void setChecked(QWidget *window, const char *name, bool checked)
{
    auto *box = child<QAbstractButton>(window, name);
    // Clicking toggles the box, so it is clicked only when the state differs; the ASSERT then
    // confirms the click landed on the mark.
    if (box->isChecked() != checked)
        clickButton(box);
    ASSERT_EQ(box->isChecked(), checked) << name;
}

// Selects the named items of the file list, as with Ctrl+click.
void selectItems(TAddForm &form, const QStringList &names)
{
    auto *list = child<QListWidget>(&form, "fileList");
    // Clearing first makes the selection exactly the given names, whatever the list had selected
    // before.
    list->clearSelection();
    for (const QString &name : names) {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        // Each name has to match exactly one item; a missing or repeated name fails here.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        found[0]->setSelected(true);
    }
}

// Names stored in the directory's archive, as it lists them after the add.
QStringList storedNames(TCakDir2 &directory)
{
    QStringList names;
    // Path + FileName gives the stored path of each entry; sorting makes the comparison
    // independent of the order in the archive.
    for (const ContentType &entry : std::as_const(directory.Items))
        names << entry.Path + entry.FileName;
    names.sort();
    return names;
}

// The source tree the add tests pick from: two files and a folder with a sub-folder.
QString makeSources(TestHost &host)
{
    // Four files on two nested levels; filesBelow later expects all four to still be there after
    // each add.
    const QString src = host.workFolder() + QStringLiteral("src");
    TestSupport::writeFile(src + "/a.txt", "alfa");
    TestSupport::writeFile(src + "/b.log", "beta");
    TestSupport::writeFile(src + "/cartella/c.txt", "gamma");
    TestSupport::writeFile(src + "/cartella/interna/d.txt", "delta");
    return src;
}

bool zipModulesMissing()
{
    // KESTRA_MODULE_FOLDER is joined to the literal at compile time; tests that write ZIP files
    // skip when zipdll.so is not there.
    return !QFileInfo::exists(QStringLiteral(KESTRA_MODULE_FOLDER "zipdll.so"));
}

// A new archive (not on disk yet) gets what the dialog adds, stored as its options say.
TEST(AddFormTest, AddsIntoANewArchiveAsTheOptionsSay)
{
    struct Case
    {
        const char *what;
        QStringList picked;
        bool recurse, folderNames, relative;
        // expected is a function of src because with full paths the stored names depend on where
        // the source tree lives.
        std::function<QStringList(const QString &src)> expected;
    };
    const std::vector<Case> cases = {
        {"files, names only",
         {"a.txt", "b.log"},
         false,
         false,
         true,
         [](const QString &) {
             return QStringList{"a.txt", "b.log"};
         }},
        {"folder with sub-folders, relative paths",
         {"cartella"},
         true,
         true,
         true,
         [](const QString &) {
             return QStringList{"cartella/c.txt", "cartella/interna/d.txt"};
         }},
        {"folder without sub-folders",
         {"cartella"},
         false,
         true,
         true,
         [](const QString &) { return QStringList{"cartella/c.txt"}; }},
        {"full paths",
         {"a.txt", "cartella"},
         true,
         true,
         false,
         [](const QString &src) {
             // For a src of /tmp/w/src this gives the prefix "tmp/w/src/".
             const QString full = src.mid(1) + QLatin1Char('/'); // stored without the root "/"
             return QStringList{full + "a.txt", full + "cartella/c.txt",
                                full + "cartella/interna/d.txt"};
         }},
    };
    if (zipModulesMissing())
        SKIP_MISSING_PEER() << "the ZIP modules are not built";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host;
        const QString src = makeSources(host);
        const QString archive = host.workFolder() + QStringLiteral("nuovo.zip");
        // The archive does not exist yet; the add creates it, as the isFile check below requires.
        host.directory().OpenArchive(archive);
        TAddForm form(host, host.mainWindow());
        form.show();
        form.setFolder(src);
        selectItems(form, c.picked);
        setChecked(&form, "recurseBox", c.recurse);
        setChecked(&form, "encryptBox", false);
        setChecked(&form, "folderNamesBox", c.folderNames);
        // The path options are clicked only with folder names on, since they are disabled
        // otherwise and click() asserts that a button is enabled.
        if (c.folderNames)
            click(&form, c.relative ? "relativePaths" : "fullPaths");
        click(&form, "addButton");

        EXPECT_TRUE(form.added());
        EXPECT_FALSE(host.progressForm().isVisible());
        ASSERT_TRUE(QFileInfo(archive).isFile());
        EXPECT_EQ(storedNames(host.directory()), c.expected(src));
        // The folder the add was made from is remembered for the next time the dialog opens.
        EXPECT_EQ(host.settings().AddOptions.LastAddFolder, src);
        // The sources stay where they were.
        EXPECT_EQ(OperationFixtures::filesBelow(src).size(), 4);
    }
}

// The action list: freshen only replaces entries already there, add takes new files, move
// takes them and deletes the sources.
TEST(AddFormTest, EachActionChangesTheArchiveAndTheSourcesAsItSays)
{
    struct Case
    {
        int action;
        QStringList names;
        QByteArray storedA;
        bool sourcesRemain;
    };
    // In all three actions a.txt is newer, so it is replaced: freshen (0) touches only entries
    // already stored, update (1) also adds b.log, and move (2) adds both and deletes the sources.
    const Case cases[] = {
        {0, {"a.txt"}, "alfa nuova", true},
        {1, {"a.txt", "b.log"}, "alfa nuova", true},
        {2, {"a.txt", "b.log"}, "alfa nuova", false},
    };
    if (zipModulesMissing() || !OperationFixtures::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip or the ZIP modules are missing";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        TestHost host;
        const QString archive = host.workFolder() + QStringLiteral("vecchio.zip");
        ASSERT_TRUE(OperationFixtures::makeZip(archive, {{"a.txt", "alfa"}}));
        const QString src = host.workFolder() + QStringLiteral("src");
        TestSupport::writeFile(src + "/a.txt", "alfa nuova");
        TestSupport::writeFile(src + "/b.log", "beta");
        // Newer than the stored copy, so freshen and update take it.
        QFile newer(src + "/a.txt");
        ASSERT_TRUE(newer.open(QIODevice::ReadWrite));
        // An hour ahead keeps the source newer than the stored copy by far more than any rounding
        // of stored times.
        ASSERT_TRUE(newer.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                      QFileDevice::FileModificationTime));
        newer.close();
        host.directory().OpenArchive(archive);

        TAddForm form(host, host.mainWindow());
        form.show();
        form.setFolder(src);
        selectItems(form, {"a.txt", "b.log"});
        setChecked(&form, "encryptBox", false);
        setChecked(&form, "folderNamesBox", false);
        child<QComboBox>(&form, "actionList")->setCurrentIndex(c.action);
        click(&form, "addButton");

        EXPECT_EQ(storedNames(host.directory()), c.names);
        EXPECT_EQ(host.settings().AddOptions.ComboAction, c.action);
        QByteArray stored;
        // unzip -p writes the entry's bytes to standard output, which run captures into stored.
        EXPECT_EQ(OperationFixtures::run("unzip", {"-p", archive, "a.txt"}, &stored), 0);
        EXPECT_EQ(stored, c.storedA);
        EXPECT_EQ(QFileInfo::exists(src + "/a.txt"), c.sourcesRemain);
        EXPECT_EQ(QFileInfo::exists(src + "/b.log"), c.sourcesRemain);
    }
}

TEST(AddFormTest, ActionListMapsToAddModes)
{
    // The combo's row order has to match this mapping: 0 freshen, 1 update, 2 move.
    EXPECT_EQ(TAddForm::addModeFor(0), AddModeFreshen);
    EXPECT_EQ(TAddForm::addModeFor(1), AddModeUpdate);
    EXPECT_EQ(TAddForm::addModeFor(2), AddModeMove);
}

// Nothing selected: the choices are stored, nothing is added and the dialog stays open.
TEST(AddFormTest, NothingSelectedKeepsTheDialogOpenAndStoresTheChoices)
{
    TestHost host;
    const QString src = makeSources(host);
    host.directory().OpenArchive(host.workFolder() + QStringLiteral("x.zip"));
    TAddForm form(host, host.mainWindow());
    form.show();
    form.setFolder(src);
    setChecked(&form, "hiddenBox", false);
    setChecked(&form, "folderNamesBox", false);
    // These choices are stored by the add click even though nothing is selected, as the settings
    // checks below show.
    child<QSlider>(&form, "levelSlider")->setValue(3);
    click(&form, "addButton");
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.added());
    // No file is created for the archive when nothing is added.
    EXPECT_FALSE(QFileInfo::exists(host.workFolder() + QStringLiteral("x.zip")));
    EXPECT_FALSE(host.settings().AddOptions.HiddenCB);
    EXPECT_FALSE(host.settings().AddOptions.DirNameCB);
    EXPECT_EQ(host.settings().AddOptions.FDC, 3);
    EXPECT_EQ(host.settings().AddOptions.LastAddFolder, src);
}

// Settings in, controls out: the slider spans 1-9 (9 by default), the path options follow
// "Salva percorso cartelle", the filter narrows the files but keeps the folders.
TEST(AddFormTest, ControlsFollowSettingsAndEachOther)
{
    TestHost host;
    const QString src = makeSources(host);
    host.settings().Main.Add = 2;
    host.settings().AddOptions.LastAddFolder = src;
    TAddForm form(host, host.mainWindow());
    form.show();
    EXPECT_EQ(form.folder(), src);
    auto *slider = child<QSlider>(&form, "levelSlider");
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 9);
    // The slider starts at 9 when nothing has set a level.
    EXPECT_EQ(slider->value(), 9);
    EXPECT_EQ(child<QComboBox>(&form, "actionList")->count(), 3);

    setChecked(&form, "folderNamesBox", false);
    EXPECT_FALSE(child<QRadioButton>(&form, "fullPaths")->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(&form, "relativePaths")->isEnabled());
    setChecked(&form, "folderNamesBox", true);
    EXPECT_TRUE(child<QRadioButton>(&form, "relativePaths")->isEnabled());

    auto shown = [&form] {
        QStringList names;
        auto *list = child<QListWidget>(&form, "fileList");
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    };
    // Folders come first, then files by name.
    EXPECT_EQ(shown(), (QStringList{"cartella", "a.txt", "b.log"}));
    auto *filter = child<QLineEdit>(&form, "filterText");
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("*.log"));
    // The filter takes effect on Return; it hides b.log's neighbours that don't match but keeps
    // cartella, so navigation still works.
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(shown(), (QStringList{"cartella", "b.log"}));

    click(&form, "upButton");
    // Up goes to the parent of src.
    EXPECT_EQ(form.folder(), QFileInfo(src).path());
    // From the root the list shows the mounted volumes.
    form.setFolder(QStringLiteral("/"));
    click(&form, "upButton");
    // Above the root the folder is empty and the list shows volumes, "/" among them.
    EXPECT_TRUE(form.folder().isEmpty());
    EXPECT_TRUE(shown().contains(QStringLiteral("/")));
}

// An encrypted add asks for the password twice; extracting asks for it again.
TEST(AddFormTest, EncryptedAddThenExtractAsksThePassword)
{
    if (zipModulesMissing())
        SKIP_MISSING_PEER() << "the ZIP modules are not built";
    TestHost host;
    const QString src = makeSources(host);
    const QString archive = host.workFolder() + QStringLiteral("segreto.zip");
    host.directory().OpenArchive(archive);
    TAddForm form(host, host.mainWindow());
    form.show();
    form.setFolder(src);
    selectItems(form, {"a.txt", "b.log"});
    setChecked(&form, "encryptBox", true);
    setChecked(&form, "folderNamesBox", false);
    // The callback runs when the new-password window appears: both fields get the same password
    // and Return accepts.
    auto chosen = whenShown<TPasswordForm>([](TPasswordForm *window) {
        QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("firstPassword")),
                         QStringLiteral("P@ss word"));
        auto *second = window->findChild<QLineEdit *>(QStringLiteral("secondPassword"));
        QTest::keyClicks(second, QStringLiteral("P@ss word"));
        QTest::keyClick(second, Qt::Key_Return);
    });
    click(&form, "addButton");
    ASSERT_TRUE(*chosen);
    // The password serves the add only; it is cleared from the directory's options afterwards.
    EXPECT_TRUE(host.directory().AddOptions.Password.isEmpty()); // not kept after the add
    ASSERT_EQ(storedNames(host.directory()), (QStringList{"a.txt", "b.log"}));
    for (const ContentType &entry : std::as_const(host.directory().Items))
        EXPECT_TRUE(entry.Encrypted) << entry.FileName.toStdString();
    if (OperationFixtures::haveTool("unzip")) {
        QByteArray output;
        // A wrong password makes unzip exit non-zero, which shows the entries are really
        // encrypted.
        EXPECT_NE(
            OperationFixtures::run("unzip", {"-P", "sbagliata", "-p", archive, "a.txt"}, &output),
            0);
    }

    // PasswordRequests is compared after the extraction to show the host was asked for the
    // password.
    host.OpenArchives = {archive};
    const QString target = host.workFolder() + QStringLiteral("fuori");
    auto asked = whenShown<TGetPasswordForm>([](TGetPasswordForm *window) {
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        QTest::keyClicks(field, QStringLiteral("P@ss word"));
        QTest::keyClick(field, Qt::Key_Return);
    });
    TExtractForm extract(host, {archive, {}}, host.mainWindow());
    extract.show();
    extract.setTargetFolder(target);
    click(&extract, "extractButton");
    EXPECT_TRUE(*asked);
    EXPECT_GE(host.PasswordRequests, 1);
    const Files expected = {{"a.txt", "alfa"}, {"b.log", "beta"}};
    EXPECT_EQ(OperationFixtures::filesBelow(target), expected);
}

// "Annulla" in the new-password window adds nothing and leaves the add dialog open.
TEST(AddFormTest, CancelledPasswordAddsNothing)
{
    TestHost host;
    const QString src = makeSources(host);
    const QString archive = host.workFolder() + QStringLiteral("mai.zip");
    host.directory().OpenArchive(archive);
    TAddForm form(host, host.mainWindow());
    form.show();
    form.setFolder(src);
    selectItems(form, {"a.txt"});
    setChecked(&form, "encryptBox", true);
    auto cancelled = whenShown<TPasswordForm>([](TPasswordForm *window) {
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
    });
    click(&form, "addButton");
    EXPECT_TRUE(*cancelled);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.added());
    // A cancelled password leaves the new archive uncreated.
    EXPECT_FALSE(QFileInfo::exists(archive));
}

// Encryption is offered only for kinds that can encrypt; a remembered choice does not carry over
// to a kind that cannot, and is kept for the next one that can.
TEST(AddFormTest, EncryptionIsOfferedOnlyWhereTheKindCanEncrypt)
{
    if (zipModulesMissing())
        SKIP_MISSING_PEER() << "the ZIP modules are not built";
    TestHost host;
    // The remembered choice is on, and one host serves every kind, so the choice persists from
    // case to case.
    host.settings().AddOptions.EncryptCB = true;
    struct Case
    {
        const char *archive;
        bool offered;
    };
    // Kinds that cannot encrypt come first, so a.zip and a.7z show the choice kept through the
    // disabled, unchecked box.
    for (const Case &c : {Case{"a.tar", false}, Case{"a.cab", false}, Case{"a.rs", false},
                          Case{"a.zip", true}, Case{"a.7z", true}}) {
        host.directory().OpenArchive(host.workFolder() + QLatin1String(c.archive));
        TAddForm form(host, host.mainWindow());
        form.show();
        auto *box = child<QAbstractButton>(&form, "encryptBox");
        EXPECT_EQ(box->isEnabled(), c.offered) << c.archive;
        EXPECT_EQ(box->isChecked(), c.offered) << c.archive;
        form.close();
    }
}

// The new-password window takes only two equal, non-empty passwords, and no close refuses it.
TEST(PasswordFormTest, RefusesEmptyOrDifferentPasswords)
{
    struct Case
    {
        const char *first, *second;
        int errorText; // 0: accepted
    };
    // An empty field gives 13006 even when both are empty and so equal; different text, including
    // a change of case only, gives 13008; equal text, also non-ASCII, is accepted.
    const Case cases[] = {
        {"", "", 13006},       {"abc", "", 13006}, {"", "abc", 13006}, {"abc", "abd", 13008},
        {"abc", "ABC", 13008}, {"abc", "abc", 0},  {"è ü", "è ü", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        TestHost host;
        // A preset password shows that a refused attempt leaves it as it was.
        host.directory().AddOptions.Password = QStringLiteral("prima");
        ScriptedPrompts prompts;
        ScopedPrompts scope(&prompts);
        TPasswordForm form(host, host.mainWindow());
        form.show();
        auto *first = child<QLineEdit>(&form, "firstPassword");
        EXPECT_EQ(first->echoMode(), QLineEdit::Password);
        // insert() types the text as it is, also letters QTest's key table lacks.
        first->insert(QString::fromUtf8(c.first));
        child<QLineEdit>(&form, "secondPassword")->insert(QString::fromUtf8(c.second));
        click(&form, "okButton");
        if (c.errorText == 0) {
            EXPECT_TRUE(prompts.asked.isEmpty());
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(host.directory().AddOptions.Password, QString::fromUtf8(c.first));
            continue;
        }
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_EQ(prompts.asked[0].text, host.langText(c.errorText));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(host.directory().AddOptions.Password, QStringLiteral("prima"));
        // Neither the close box nor Esc leaves it.
        form.close();
        // Esc, like the close box, leaves the window open while the passwords are refused.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(host.directory().AddOptions.Password, QStringLiteral("prima"));
    }
}

// The drag-and-drop options: OK stores the choices and lets the drop go ahead; Annulla and Esc
// cancel it and store nothing.
TEST(DDAddFormTest, OkStoresTheChoicesAndCancelStopsTheDrop)
{
    struct Case
    {
        const char *how;
        bool cancelled;
    };
    // Three ways out: the OK button, the cancel button and the Escape key.
    for (const Case &c : {Case{"okButton", false}, Case{"cancelButton", true}, Case{"Esc", true}}) {
        SCOPED_TRACE(c.how);
        TestHost host;
        TDDAddForm form(host, host.mainWindow());
        form.show();
        setChecked(&form, "recurseBox", false);
        setChecked(&form, "folderNamesBox", false);
        EXPECT_FALSE(child<QRadioButton>(&form, "relativePaths")->isEnabled());
        if (std::string(c.how) == "Esc")
            QTest::keyClick(&form, Qt::Key_Escape);
        else
            click(&form, c.how);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.DdCancelled(), c.cancelled);
        // The test unchecks both boxes, so OK stores false; a cancel stores nothing and leaves the
        // settings true in a fresh host.
        EXPECT_EQ(host.settings().DragDrop.RecurseCB, c.cancelled);
        EXPECT_EQ(host.settings().DragDrop.DirNameCB, c.cancelled);
    }
}

} // namespace
