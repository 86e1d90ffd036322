// The extract dialog driven like a user would: options clicked, a folder typed, "Estrai" pressed;
// the results checked on disk, in the settings and in "mru_extract.ini".

#include "app/windows/ExtractForm.h"
#include "app/settings/RecentFiles.h"
#include "app/windows/GetPasswordForm.h"
#include "app/windows/NewDirForm.h"
#include "app/windows/ProgressForm.h"
#include "engine/CakDir2.h"
#include "platform/ScriptedPrompts.h"
#include "tests/support/GameContainers.h"
#include "tests/support/TestSupport.h"
#include "tests/windows/OperationFixtures.h"
#include "tests/windows/TestHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Files = QMap<QString, QByteArray>;

const Files sampleFiles = {
    {QStringLiteral("leggimi.txt"), QByteArray("primo file\n")},
    {QStringLiteral("maps/e1m1.bsp"), QByteArray(3000, 'm')},
    {QStringLiteral("maps/sub/note.txt"), QByteArray("nota interna")},
};

enum class Kind { Zip, Pak };

QString makeArchive(TestHost &host, Kind kind, const QString &name, const Files &files)
{
    const QString path = host.workFolder() + name;
    if (kind == Kind::Zip) {
        EXPECT_TRUE(OperationFixtures::makeZip(path, files));
    } else {
        std::vector<GameContainers::Entry> entries;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            entries.push_back({it.key().toLatin1(), it.value()});
        EXPECT_TRUE(GameContainers::write(path, GameContainers::Layout::Pack, entries));
    }
    return path;
}

// The main window's part: the archive open in the directory and in the tab list.
void openArchives(TestHost &host, const QStringList &paths, int active = 0)
{
    host.OpenArchives = paths;
    host.directory().OpenArchive(paths[active]);
}

template <class T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Clicks near the left edge: a check box or option reacts only on its mark and its text.
void click(QWidget *window, const char *name)
{
    auto *button = child<QAbstractButton>(window, name);
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

bool needsZipTool()
{
    return !OperationFixtures::haveTool("zip");
}

// All or the selected entries of a ZIP and a PAK, into a folder that does not exist yet.
TEST(ExtractFormTest, ExtractsAllOrSelectedEntriesIntoANewFolder)
{
    struct Case
    {
        Kind kind;
        bool selectedOnly;
        bool folderNames;
        Files expected;
    };
    const std::vector<Case> cases = {
        {Kind::Zip, false, true, sampleFiles},
        {Kind::Zip,
         false,
         false,
         {{"leggimi.txt", sampleFiles["leggimi.txt"]},
          {"e1m1.bsp", sampleFiles["maps/e1m1.bsp"]},
          {"note.txt", sampleFiles["maps/sub/note.txt"]}}},
        {Kind::Zip, true, true, {{"maps/e1m1.bsp", sampleFiles["maps/e1m1.bsp"]}}},
        {Kind::Pak, false, false, sampleFiles}, // folder names are forced for non-ZIP kinds
        {Kind::Pak, true, true, {{"maps/e1m1.bsp", sampleFiles["maps/e1m1.bsp"]}}},
    };
    if (needsZipTool())
        SKIP_MISSING_PEER() << "zip is not installed";
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(number);
        TestHost host;
        const QString archive =
            makeArchive(host, c.kind, c.kind == Kind::Zip ? "a.zip" : "a.pak", sampleFiles);
        openArchives(host, {archive});
        ASSERT_EQ(host.directory().Count(), 3);
        const QString target =
            host.workFolder() + QStringLiteral("nuova/cartella %1").arg(number++);

        TExtractForm form(host, {archive, {QStringLiteral("maps/e1m1.bsp")}}, host.mainWindow());
        form.show();
        auto *folderNames = child<QCheckBox>(&form, "folderNames");
        EXPECT_EQ(folderNames->isEnabled(), c.kind == Kind::Zip);
        if (folderNames->isEnabled() && folderNames->isChecked() != c.folderNames)
            QTest::mouseClick(folderNames, Qt::LeftButton, {}, QPoint(6, 6));
        click(&form, c.selectedOnly ? "selectedOnly" : "allFiles");
        form.setTargetFolder(target);
        click(&form, "extractButton");

        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(host.progressForm().isVisible());
        EXPECT_EQ(OperationFixtures::filesBelow(target), c.expected);
        EXPECT_EQ(host.settings().Extract.SelRB, c.selectedOnly);
        EXPECT_EQ(host.settings().Extract.LastExtract, target);
    }
}

// A folder used for an extraction is offered again the next time, and the list is written to
// "mru_extract.ini" (kept sorted, each folder once).
TEST(ExtractFormTest, UsedFoldersAreOfferedNextTime)
{
    TestHost host;
    const QString archive = makeArchive(host, Kind::Pak, "a.pak", sampleFiles);
    openArchives(host, {archive});
    const QString mru = host.settingsFolder() + QStringLiteral("mru_extract.ini");
    const QString earlier = host.workFolder() + QStringLiteral("zeta");
    WriteExtractFolders(mru, {earlier});

    const QStringList targets = {host.workFolder() + QStringLiteral("beta"),
                                 host.workFolder() + QStringLiteral("alfa"),
                                 host.workFolder() + QStringLiteral("beta")};
    for (const QString &target : targets) {
        TExtractForm form(host, {archive, {}}, host.mainWindow());
        form.show();
        form.setTargetFolder(target);
        click(&form, "extractButton");
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/leggimi.txt")));
    }
    const QStringList expected = {targets[1], targets[0], earlier};
    EXPECT_EQ(ReadExtractFolders(mru), expected);

    TExtractForm again(host, {archive, {}}, host.mainWindow());
    again.show();
    auto *box = child<QComboBox>(&again, "folderBox");
    QStringList offered;
    for (int row = 0; row < box->count(); ++row)
        offered << box->itemText(row);
    EXPECT_EQ(offered, expected);
}

// "Aggiorna i file esistenti": each existing file is asked about; "yes to all" ends the asking.
// (PAK and HOG copy without asking: their adapters do not consult the question.)
TEST(ExtractFormTest, UpdateAsksPerExistingFileUntilYesToAll)
{
    if (needsZipTool())
        SKIP_MISSING_PEER() << "zip is not installed";
    {
        const Kind kind = Kind::Zip;
        TestHost host;
        const QString archive =
            makeArchive(host, kind, kind == Kind::Zip ? "a.zip" : "a.pak", sampleFiles);
        openArchives(host, {archive});
        const QString target = host.workFolder() + QStringLiteral("out");
        for (auto it = sampleFiles.cbegin(); it != sampleFiles.cend(); ++it)
            TestSupport::writeFile(target + QLatin1Char('/') + it.key(), "vecchio");

        ScriptedPrompts prompts;
        prompts.buttonAnswers = {Prompts::Button::No, Prompts::Button::YesToAll};
        ScopedPrompts scope(&prompts);
        TExtractForm form(host, {archive, {}}, host.mainWindow());
        form.show();
        click(&form, "allFiles");
        click(&form, "updateExisting");
        form.setTargetFolder(target);
        click(&form, "extractButton");

        EXPECT_EQ(prompts.asked.size(), 2);
        const Files result = OperationFixtures::filesBelow(target);
        int kept = 0;
        for (auto it = result.cbegin(); it != result.cend(); ++it) {
            if (it.value() == "vecchio")
                ++kept;
            else
                EXPECT_EQ(it.value(), sampleFiles[it.key()]) << it.key().toStdString();
        }
        EXPECT_EQ(kept, 1); // the file answered "No"
        EXPECT_TRUE(host.settings().Extract.UpdateRB);
    }
}

// The multiple-extraction controls: checking the box with "Solo i file selezionati" switches
// to all files and leaves only the active archive checked; no archive checked disables
// "Estrai"; with several checked every one lands in the folder.
TEST(ExtractFormTest, ExtractsSeveralOpenArchives)
{
    if (needsZipTool())
        SKIP_MISSING_PEER() << "zip is not installed";
    TestHost host;
    const QString zip =
        makeArchive(host, Kind::Zip, "uno.zip", {{QStringLiteral("uno/a.txt"), QByteArray("A")}});
    const QString pak =
        makeArchive(host, Kind::Pak, "due.pak", {{QStringLiteral("due/b.txt"), QByteArray("B")}});
    const QString other =
        makeArchive(host, Kind::Pak, "tre.pak", {{QStringLiteral("tre/c.txt"), QByteArray("C")}});
    openArchives(host, {zip, pak, other}, 1);
    host.settings().Extract.SelRB = true;
    host.settings().Extract.AllRB = false;

    TExtractForm form(host, {pak, {QStringLiteral("due/b.txt")}}, host.mainWindow());
    form.show();
    auto *list = child<QListWidget>(&form, "archiveList");
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(list->isEnabled());
    click(&form, "multiBox");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(&form, "allFiles")->isChecked());
    const Qt::CheckState onlyActive[] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->item(row)->checkState(), onlyActive[row]) << row;

    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(child<QPushButton>(&form, "extractButton")->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(child<QPushButton>(&form, "extractButton")->isEnabled());

    const QString target = host.workFolder() + QStringLiteral("tutti");
    form.setTargetFolder(target);
    click(&form, "extractButton");
    const Files expected = {{"uno/a.txt", "A"}, {"due/b.txt", "B"}};
    EXPECT_EQ(OperationFixtures::filesBelow(target), expected);
    EXPECT_TRUE(host.settings().Extract.CheckBox);
    // The directory holds the last archive extracted until a window is activated again.
    EXPECT_EQ(host.directory().ArchiveName(), pak);
}

// No selection while "Solo i file selezionati" is the saved choice: "Estrai" starts disabled,
// and "Tutti i file" enables it again.
TEST(ExtractFormTest, SelectedOnlyWithoutSelectionDisablesExtract)
{
    TestHost host;
    const QString archive = makeArchive(host, Kind::Pak, "a.pak", sampleFiles);
    openArchives(host, {archive});
    host.settings().Extract.SelRB = true;
    host.settings().Extract.AllRB = false;
    TExtractForm form(host, {archive, {}}, host.mainWindow());
    form.show();
    auto *extract = child<QPushButton>(&form, "extractButton");
    EXPECT_FALSE(extract->isEnabled());
    click(&form, "allFiles");
    EXPECT_TRUE(extract->isEnabled());
    QTest::mouseClick(child<QRadioButton>(&form, "selectedOnly"), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_FALSE(extract->isEnabled());
}

// The new-folder button: the folder is made below the tree's folder and becomes the target.
TEST(ExtractFormTest, NewFolderButtonCreatesAndSelectsTheFolder)
{
    TestHost host;
    const QString archive = makeArchive(host, Kind::Pak, "a.pak", sampleFiles);
    openArchives(host, {archive});
    host.settings().Main.Extr = 1; // start in the archive's folder
    TExtractForm form(host, {archive, {}}, host.mainWindow());
    form.show();
    EXPECT_EQ(form.targetFolder(), QFileInfo(archive).absolutePath());

    auto typed = whenShown<TNewDirForm>([](TNewDirForm *window) {
        QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("folderName")),
                         QStringLiteral("nuova/sotto"));
        QTest::keyClick(window->findChild<QLineEdit *>(QStringLiteral("folderName")),
                        Qt::Key_Return);
    });
    click(&form, "newFolderButton");
    EXPECT_TRUE(*typed);
    const QString made = host.workFolder() + QStringLiteral("nuova/sotto");
    EXPECT_TRUE(QFileInfo(made).isDir());
    EXPECT_EQ(form.LastNewFolder(), made);
    EXPECT_EQ(form.targetFolder(), made);
}

// Whatever way the new-folder window closes, LastNewFolder is base + the typed text; only
// "Crea" and Enter make the folder.
TEST(NewDirFormTest, LastNewFolderIsSetOnEveryClose)
{
    TestHost host;
    const QString base = host.workFolder();
    struct Case
    {
        const char *typed;
        bool create;
    };
    for (const Case &c : {Case{"x/y/z", true}, Case{"chiusa", false}}) {
        TNewDirForm form(host, base, host.mainWindow());
        form.show();
        QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("folderName")),
                         QString::fromLatin1(c.typed));
        if (c.create)
            click(&form, "createButton");
        else
            form.close();
        EXPECT_EQ(form.LastNewFolder(), base + QString::fromLatin1(c.typed));
        EXPECT_EQ(QFileInfo(base + QString::fromLatin1(c.typed)).isDir(), c.create) << c.typed;
    }
}

TEST(NewDirFormTest, FolderThatCannotBeMadeIsReported)
{
    TestHost host;
    TestSupport::writeFile(host.workFolder() + QStringLiteral("file"), "x");
    ScriptedPrompts prompts;
    ScopedPrompts scope(&prompts);
    TNewDirForm form(host, host.workFolder() + QStringLiteral("file/"), host.mainWindow());
    form.show();
    QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("folderName")),
                     QStringLiteral("sotto"));
    click(&form, "createButton");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_FALSE(prompts.asked[0].text.isEmpty());
    EXPECT_EQ(form.LastNewFolder(), host.workFolder() + QStringLiteral("file/sotto"));
}

} // namespace

namespace {

// The operation runs on the user-interface thread; the progress window still handles input, so
// "Annulla" clicked as soon as it is up ends the extraction early (not every file is written),
// and the stop does not carry over to the next extraction.
TEST(ExtractFormTest, AnnullaStopsARunningExtraction)
{
    if (needsZipTool())
        SKIP_MISSING_PEER() << "zip is not installed";
    TestHost host;
    Files many;
    for (int i = 0; i < 300; ++i)
        many.insert(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                    QByteArray(2000, char('a' + i % 26)));
    const QString archive = makeArchive(host, Kind::Zip, "molti.zip", many);
    openArchives(host, {archive});
    const QString target = host.workFolder() + QStringLiteral("fermato");

    // Clicked while the extraction runs: at its first progress event, whatever the machine's
    // speed (a timer could fire only after 300 small files are all written).
    auto stopped = std::make_shared<bool>(false);
    const auto relay = host.directory().OnCProgress;
    host.directory().OnCProgress = [&host, relay, stopped](void *sender, const QString &file,
                                                           qint64 total, qint64 done) {
        relay(sender, file, total, done);
        if (*stopped || !host.progressForm().isVisible())
            return;
        *stopped = true;
        QTest::mouseClick(
            host.progressForm().findChild<QPushButton *>(QStringLiteral("cancelButton")),
            Qt::LeftButton);
    };
    TExtractForm form(host, {archive, {}}, host.mainWindow());
    form.show();
    form.setTargetFolder(target);
    click(&form, "extractButton");
    host.directory().OnCProgress = relay;
    EXPECT_TRUE(*stopped);
    EXPECT_FALSE(host.progressForm().isVisible());
    EXPECT_LT(OperationFixtures::filesBelow(target).size(), many.size());

    // The stop does not carry over: the next extraction runs to the end.
    TExtractForm again(host, {archive, {}}, host.mainWindow());
    again.show();
    again.setTargetFolder(target + QStringLiteral("2"));
    click(&again, "extractButton");
    EXPECT_EQ(OperationFixtures::filesBelow(target + QStringLiteral("2")).size(), many.size());
}

} // namespace
