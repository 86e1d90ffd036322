// Context-menu entries: the service-menu files written for the entries switched on, their
// removal (ours only), and the one-argument form dummy gets from a file manager's selection.

#include "app/config/ContextMenu.h"
#include "platform/ServiceMenus.h"
#include "tests/config/DesktopHome.h"

#include <QDir>
#include <QFileInfo>

namespace {

using ContextMenuTest = DesktopHome;

// Registers with Add2 and Ext3 turned off and every other ShellSettings field left as constructed.
// It then reads back what was written for KDE (one service-menu file for archives, one for any
// file) and for Nemo (one action file per entry), so the expectations rely on the other five
// entries being on by default.
TEST_F(ContextMenuTest, MenusFollowTheSettingsAndGoAway)
{
    ShellSettings settings;
    settings.Add2 = false; // "send by e-mail" switched off
    settings.Ext3 = false;
    // The fixture's data folder starts empty, so nothing can be registered before the first
    // Register call.
    ASSERT_FALSE(ContextMenu::IsRegistered());
    ASSERT_TRUE(ContextMenu::Register(settings, languageFile("english.lng"), programFolder()));
    EXPECT_TRUE(ContextMenu::IsRegistered());

    // This folder is under the fixture's XDG_DATA_HOME, which SetUp points at the "data" folder of
    // the temporary root.
    const QString kde = path(QStringLiteral("data/kio/servicemenus/"));
    const QString archives = readText(kde + QStringLiteral("kestra-archives.desktop"));
    EXPECT_TRUE(archives.contains(QStringLiteral("\nActions=ext1;ext2;\n")))
        << archives.toStdString();
    // Archive entries take exactly one file, while the file entries checked below carry no such
    // limit.
    EXPECT_TRUE(archives.contains(QStringLiteral("\nX-KDE-MaxNumberOfUrls=1\n")));
    EXPECT_TRUE(archives.contains(QStringLiteral("application/zip;")));
    // Entry ext1 starts kestra itself with the single file and no switch; every other entry goes
    // through dummy with a switch placed before the file list.
    EXPECT_TRUE(archives.contains(
        QStringLiteral("[Desktop Action ext1]\nName=Open the archive with Kestra\n"
                       "Exec=\"") +
        kestra() + QStringLiteral("\" %f\n")))
        << archives.toStdString();
    EXPECT_TRUE(
        archives.contains(QStringLiteral("[Desktop Action ext2]\nName=Extract all files to...\n"
                                         "Exec=\"") +
                          dummy() + QStringLiteral("\" \"/ext2\" %f\n")));

    const QString files = readText(kde + QStringLiteral("kestra-files.desktop"));
    EXPECT_TRUE(files.contains(QStringLiteral("\nMimeType=all/all;\n"))) << files.toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("\nActions=add1;add3;add4;\n")));
    EXPECT_FALSE(files.contains(QStringLiteral("MaxNumberOfUrls")));
    // Entry ids and switches do not match one for one: entry add3 passes "/add4", and add1 passes
    // "/add2" below. %F hands over the whole selection instead of one file.
    EXPECT_TRUE(files.contains(
        QStringLiteral("[Desktop Action add3]\nName=Add file/folder to an archive...\n"
                       "Exec=\"") +
        dummy() + QStringLiteral("\" \"/add4\" %F\n")))
        << files.toStdString();
    EXPECT_TRUE(QFileInfo(kde + QStringLiteral("kestra-files.desktop")).isExecutable());

    const QString nemo = path(QStringLiteral("data/nemo/actions/"));
    // QDir lists by name by default, so the expected names are in alphabetical order rather than
    // in entry order; add2 and ext3 are absent because they were switched off.
    EXPECT_EQ(QDir(nemo).entryList(QDir::Files),
              (QStringList{"kestra-add1.nemo_action", "kestra-add3.nemo_action",
                           "kestra-add4.nemo_action", "kestra-ext1.nemo_action",
                           "kestra-ext2.nemo_action"}));
    const QString extract = readText(nemo + QStringLiteral("kestra-ext2.nemo_action"));
    // For Nemo the single-archive limit becomes "Selection=s" and the archive types become an
    // extension list, while the add entries accept any non-empty selection of any extension.
    EXPECT_TRUE(extract.contains(QStringLiteral("\nSelection=s\n")));
    EXPECT_TRUE(extract.contains(QStringLiteral("\nExtensions=zip;pk3;jar;")));
    const QString quickAdd = readText(nemo + QStringLiteral("kestra-add1.nemo_action"));
    EXPECT_TRUE(quickAdd.contains(QStringLiteral("\nName=Create archive [FILE NAME]\n")));
    EXPECT_TRUE(quickAdd.contains(QStringLiteral("\" \"/add2\" %F\n"))) << quickAdd.toStdString();
    EXPECT_TRUE(quickAdd.contains(QStringLiteral("\nSelection=notnone\n")));
    EXPECT_TRUE(quickAdd.contains(QStringLiteral("\nExtensions=any;\n")));

    // Switching an entry off and registering again rewrites the set.
    settings.Add4 = false;
    // Registering again must drop entries switched off since the last call, not only add new ones:
    // add4's Nemo file goes and the KDE action list shrinks from three to two.
    ASSERT_TRUE(ContextMenu::Register(settings, languageFile("english.lng"), programFolder()));
    EXPECT_FALSE(QFileInfo::exists(nemo + QStringLiteral("kestra-add4.nemo_action")));
    EXPECT_TRUE(readText(kde + QStringLiteral("kestra-files.desktop"))
                    .contains(QStringLiteral("\nActions=add1;add3;\n")));

    // Other programs' menus in the same folders stay.
    writeText(kde + QStringLiteral("other.desktop"), QStringLiteral("[Desktop Entry]\n"));
    // Foreign files are put beside ours before Unregister; the two lists afterwards show that
    // every kestra file was removed and nothing else was.
    writeText(nemo + QStringLiteral("other.nemo_action"), QStringLiteral("[Nemo Action]\n"));
    ContextMenu::Unregister();
    EXPECT_FALSE(ContextMenu::IsRegistered());
    EXPECT_EQ(QDir(kde).entryList(QDir::Files), QStringList{"other.desktop"});
    EXPECT_EQ(QDir(nemo).entryList(QDir::Files), QStringList{"other.nemo_action"});
}

// Thunar keeps every custom action in one file: ours go in and come out, the user's own action
// and the rest of the text stay byte for byte; a file of another shape is not touched.
TEST_F(ContextMenuTest, ThunarActionsShareTheUsersFile)
{
    // Thunar's file lives under the fixture's XDG_CONFIG_HOME, and the user's copy holds one
    // action of its own.
    const QString uca = path(QStringLiteral("config/Thunar/uca.xml"));
    const QString original =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<actions>\n"
                       "<action>\n\t<name>Open terminal here</name>\n"
                       "\t<unique-id>1234-1</unique-id>\n"
                       "\t<command>exo-open --launch TerminalEmulator</command>\n"
                       "\t<directories/>\n</action>\n"
                       "</actions>\n");
    writeText(uca, original);
    ShellSettings settings;
    settings.Add2 = false;
    ASSERT_TRUE(ContextMenu::Register(settings, languageFile("english.lng"), programFolder()));
    const QString written = readText(uca);
    // Everything up to the closing actions tag is unchanged, so our actions go in after the user's
    // ones.
    EXPECT_TRUE(written.startsWith(original.left(original.lastIndexOf("</actions>"))));
    // Ext3 is left on here, so six entries are expected and only add2, the e-mail entry, is
    // missing.
    for (const char *id : {"ext1", "ext2", "ext3", "add1", "add3", "add4"})
        EXPECT_TRUE(written.contains(QStringLiteral("<unique-id>kestra-") + QLatin1String(id)))
            << id;
    EXPECT_FALSE(written.contains(QStringLiteral("kestra-add2")));
    // Quotes inside the command are written as XML entities; "/ext1" is the switch of entry ext3,
    // the "extract here" entry in the caption order below.
    EXPECT_TRUE(written.contains(QStringLiteral("<command>&quot;") + dummy() +
                                 QStringLiteral("&quot; &quot;/ext1&quot; %f</command>")))
        << written.toStdString();
    // Thunar matches archives by file-name patterns rather than by MIME type.
    EXPECT_TRUE(written.contains(QStringLiteral("<patterns>*.zip;*.pk3;")));
    EXPECT_TRUE(ContextMenu::IsRegistered());

    // Registering again replaces ours instead of adding a second set.
    ASSERT_TRUE(ContextMenu::Register(settings, languageFile("english.lng"), programFolder()));
    // A second Register replaces our block instead of appending another, so each id appears once.
    EXPECT_EQ(readText(uca).count(QStringLiteral("kestra-ext1")), 1);

    ContextMenu::Unregister();
    // Unregister brings the file back byte for byte, the user's action included.
    EXPECT_EQ(readText(uca), original);
    EXPECT_FALSE(ContextMenu::IsRegistered());

    const QString odd = QStringLiteral("not the actions file\n");
    writeText(uca, odd);
    // A file that is not an actions list makes Register fail, and neither Register nor Unregister
    // writes to it.
    EXPECT_FALSE(ContextMenu::Register(settings, languageFile("english.lng"), programFolder()));
    EXPECT_EQ(readText(uca), odd);
    ContextMenu::Unregister();
    EXPECT_EQ(readText(uca), odd);
}

// Builds the action list with default settings and the Italian language file, so all seven entries
// come back in order, with captions taken from that file.
TEST_F(ContextMenuTest, CaptionsComeFromTheLanguageFile)
{
    const auto actions =
        ContextMenu::Actions(ShellSettings{}, languageFile("italiano.lng"), programFolder());
    QStringList captions, switches;
    for (const ServiceMenus::Action &action : actions) {
        captions << action.caption;
        // An action without arguments runs kestra itself, so "kestra" is recorded in place of a
        // switch.
        switches << (action.arguments.isEmpty() ? QStringLiteral("kestra")
                                                : action.arguments.first());
    }
    EXPECT_EQ(captions, (QStringList{"Apri l'archivio con Kestra", "Estrai tutti i file in...",
                                     "Estrai tutti i file qui", "Crea archivio [NOME FILE]",
                                     "Crea archivio [NOME FILE] ed invialo via E-M@il",
                                     "Aggiungi file/cartella all'archivio...",
                                     "Crea archivio [NOME FILE] + [OPZIONI]"}));
    // The switches show how entries map to dummy's modes: the second entry extracts with /ext2,
    // the third with /ext1, and the options entry, last in the list, passes /add1.
    EXPECT_EQ(switches,
              (QStringList{"kestra", "/ext2", "/ext1", "/add2", "/add3", "/add4", "/add1"}));
}

// DummyArgument turns a switch plus absolute paths from a file manager into the single string
// dummy takes. The folder name holds a blank and one file name holds a question mark, which is the
// separator in that string.
TEST_F(ContextMenuTest, DummyArgumentFromTheFileManagersForm)
{
    const QString d = path(QStringLiteral("my docs"));
    writeText(d + QStringLiteral("/f1.txt"), QStringLiteral("x"));
    writeText(d + QStringLiteral("/sub/inner.txt"), QStringLiteral("y"));
    writeText(d + QStringLiteral("/what?.txt"), QStringLiteral("z"));
    writeText(path(QStringLiteral("elsewhere/e.txt")), QStringLiteral("e"));
    const QString folder = d + QLatin1Char('/');

    struct Case
    {
        const char *name;
        QStringList arguments;
        QString expected;
    };
    const std::vector<Case> cases{
        {"extract beside", {"/ext1", folder + "a b.zip"}, "/ext1" + folder + "a b.zip"},
        {"extract elsewhere, relative path made absolute",
         {"/ext2", d + "/./x/../a.zip"},
         "/ext2" + folder + "a.zip"},
        {"extract takes one archive", {"/ext1", folder + "a.zip", folder + "b.zip"}, ""},
        {"one file: its name", {"/add1", folder + "f1.txt"}, "/add1f1.zip?" + folder + "?f1.txt?"},
        {"file and folder: the folder's name",
         {"/add2", folder + "f1.txt", folder + "sub"},
         "/add2my docs.zip?" + folder + "?f1.txt?sub/*.*?"},
        {"one folder: its name", {"/add3", folder + "sub"}, "/add3sub.zip?" + folder + "?sub/*.*?"},
        {"a name with ? would split the list",
         {"/add4", folder + "f1.txt", folder + "what?.txt"},
         "/add4my docs.zip?" + folder + "?f1.txt?"},
        {"an item outside the folder is left out",
         {"/add1", folder + "f1.txt", path("elsewhere/e.txt")},
         "/add1my docs.zip?" + folder + "?f1.txt?"},
        {"nothing left", {"/add1", folder + "what?.txt"}, ""},
        {"switch alone", {"/add1"}, ""},
        {"unknown switch", {"/del1", folder + "f1.txt"}, ""},
        {"one-argument form is not this form", {"/ext1" + folder + "a.zip"}, ""},
    };
    // Each case's name goes into the failure message, so a mismatch names its case.
    for (const Case &c : cases)
        EXPECT_EQ(ContextMenu::DummyArgument(c.arguments), c.expected) << c.name;
}

} // namespace
