// Plug-ins: menu items from the .ini, the five-digit item numbers, running and querying a real
// library, and the errors for libraries that cannot serve.

#include "app/settings/Plugins.h"
#include "engine/KestraError.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A temporary plug-in folder. add copies a library under name.so, writes name.ini unless the ini
// is null, and writes a two-byte name.bmp unless told not to.
struct PluginFolder
{
    QTemporaryDir dir;
    QString path() const { return dir.path() + '/'; }
    void add(const QString &name, const QByteArray &ini, bool withBitmap = true,
             const char *library = KESTRA_TEST_PLUGIN) const
    {
        QFile::copy(QString::fromUtf8(library), path() + name + ".so");
        // QByteArray() is null, which stands for "no .ini file"; an empty but non-null array would
        // still write one.
        if (!ini.isNull())
            TestSupport::writeFile(path() + name + ".ini", ini);
        if (withBitmap)
            TestSupport::writeFile(path() + name + ".bmp", "BM");
    }
};

// The caption comes from MENUTEXT- plus the language file's name without .lng, then from
// MENUTEXT-english, then "error". As the cases show, keys and sections ignore case, a missing
// MENUID gives 5 and a missing MENUTAG gives 0.
TEST(Plugins, MenuItemFromIniWithCaptionFallbacks)
{
    struct Case
    {
        const char *name;
        QByteArray ini;
        QString language;
        QString caption;
        int menuId;
        int tag;
    };
    const std::vector<Case> cases = {
        {"own language",
         "[OPTIONS]\nMENUID=2\nMENUTEXT-italiano=Statistiche\n"
         "MENUTEXT-english=Statistics\nMENUTAG=12345\n",
         "italiano.lng", "Statistiche", 2, 12345},
        {"english fallback", "[options]\nmenutext-english=Statistics\n", "italiano.lng",
         "Statistics", 5, 0},
        {"no caption", "[OPTIONS]\nMENUID=0\n", "italiano.lng", "error", 0, 0},
        {"no ini at all", QByteArray(), "english.lng", "error", 5, 0},
    };
    for (const Case &c : cases) {
        PluginFolder folder;
        folder.add("stats", c.ini);
        PluginMenus menus;
        LoadPlugins(folder.path(), c.language, menus);
        ASSERT_EQ(menus.Items.size(), 1u) << c.name;
        EXPECT_EQ(menus.Items[0].Caption, c.caption) << c.name;
        EXPECT_EQ(menus.Items[0].MenuId, c.menuId) << c.name;
        EXPECT_EQ(menus.Items[0].Tag, c.tag) << c.name;
        EXPECT_EQ(menus.Items[0].BitmapFile, folder.path() + "stats.bmp");
        // The map joins the tag and the library name with no separator, for example
        // "12345stats.so".
        EXPECT_EQ(menus.PluginMenuMap, QStringList{QString::number(c.tag) + "stats.so"});
    }
}

// Only five-digit tags find a file: 0 finds nothing even with "0other.so" listed, and so do 1234
// and 123456.
TEST(Plugins, OnlyFiveDigitNumbersAreFound)
{
    EXPECT_EQ(FindPluginFile({"12345stats.so"}, 12345), "stats.so");
    const QStringList map = {"12345stats.so", "0other.so", "123456big.so", "54321a.so",
                             "54321b.so"};
    struct Case
    {
        int tag;
        QString file;
    };
    const std::vector<Case> cases = {
        // "123456big.so" also starts with "12345" and comes later, so it wins: the map holds
        // no separator between number and file.
        {12345, "6big.so"}, {0, ""}, {123456, ""}, {1234, ""}, {54321, "b.so"}, // the last of two
        {99999, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindPluginFile(map, c.tag), c.file) << c.tag;
}

// The test library writes its arguments to the file named in KESTRA_PLUGIN_LOG as length|name|x|y;
// "/a/b c.zip" is 10 bytes.
TEST(Plugins, RunCallsShowFormWithNameAndCentre)
{
    PluginFolder folder;
    folder.add("stats", "[OPTIONS]\nMENUTEXT-english=Stats\nMENUTAG=12345\n");
    folder.add("zero", "[OPTIONS]\nMENUTEXT-english=Zero\n");
    PluginMenus menus;
    LoadPlugins(folder.path(), "english.lng", menus);
    ASSERT_EQ(menus.Items.size(), 2u);

    const QString log = folder.path() + "call.log";
    qputenv("KESTRA_PLUGIN_LOG", log.toUtf8());
    EXPECT_TRUE(RunPlugin(folder.path(), menus.PluginMenuMap, 12345, "/a/b c.zip", 400, 300));
    EXPECT_EQ(TestSupport::readFile(log), "10|/a/b c.zip|400|300");

    // A long name is cut to 255 bytes; no archive gives an empty text.
    EXPECT_TRUE(RunPlugin(folder.path(), menus.PluginMenuMap, 12345, QString(300, 'n'), 1, 2));
    EXPECT_EQ(TestSupport::readFile(log), "255|" + QByteArray(255, 'n') + "|1|2");
    EXPECT_TRUE(RunPlugin(folder.path(), menus.PluginMenuMap, 12345, QString(), -5, 7));
    EXPECT_EQ(TestSupport::readFile(log), "0||-5|7");

    // The default number 0 is never found from its item.
    QFile::remove(log);
    // Tag 0 returns false before any library runs, so no log appears.
    EXPECT_FALSE(RunPlugin(folder.path(), menus.PluginMenuMap, 0, "/x.zip", 1, 1));
    EXPECT_FALSE(QFile::exists(log));
    // Cleared so later tests do not write a log.
    qunsetenv("KESTRA_PLUGIN_LOG");
}

// Queries the test library by its own path for each of the four kinds of info.
TEST(Plugins, GetInfoAnswersEachKind)
{
    const std::vector<std::pair<PluginInfoKind, QString>> cases = {
        {PluginAuthor, "Test Author"},
        {PluginVersion, "1.0"},
        {PluginLanguage, "english"},
        {PluginDescription, "Counts nothing"}};
    for (const auto &[kind, text] : cases)
        EXPECT_EQ(GetPluginInfo(KESTRA_TEST_PLUGIN, kind), text) << int(kind);
}

// Three failures: a file that is not a library, a file that does not exist, and a library without
// the entry point, each thrown as KestraError whose text contains the listed part.
TEST(Plugins, LibraryErrors)
{
    PluginFolder folder;
    TestSupport::writeFile(folder.path() + "broken.so", "not a library");
    const QStringList map = {"11111broken.so", "22222missing.so", "33333noentry.so"};
    QFile::copy(KESTRA_TEST_NOENTRY, folder.path() + "noentry.so");

    struct Case
    {
        int tag;
        const char *expected; // part of the error text
    };
    const std::vector<Case> cases = {
        {11111, "Unable to Load DLL"}, {22222, "Unable to Load DLL"}, {33333, "ShowForm"}};
    for (const Case &c : cases) {
        try {
            RunPlugin(folder.path(), map, c.tag, "/a.zip", 0, 0);
            // Reached only if RunPlugin returned instead of throwing.
            ADD_FAILURE() << c.tag << " did not fail";
        } catch (const KestraError &error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << error.message().toStdString();
        }
    }
    EXPECT_THROW(GetPluginInfo(folder.path() + "noentry.so", PluginAuthor), KestraError);
    EXPECT_THROW(GetPluginInfo(folder.path() + "missing.so", PluginAuthor), KestraError);
}

// A plug-in without its bitmap makes LoadPlugins throw EInOutError; with it as the only plug-in,
// no item is left.
TEST(Plugins, MissingBitmapEndsLoadingKeepingEarlierItems)
{
    PluginFolder folder;
    folder.add("only", "[OPTIONS]\nMENUTAG=11111\n", /*withBitmap=*/false);
    PluginMenus menus;
    EXPECT_THROW(LoadPlugins(folder.path(), "english.lng", menus), EInOutError);
    EXPECT_TRUE(menus.Items.empty());
}

// ITEM1, ITEM2 and so on are read until the ***END*** value or the first missing number; a file
// without the section gives an empty list.
TEST(Plugins, UninstallListEndsAtMarkerOrGap)
{
    struct Case
    {
        QByteArray ini;
        QStringList files;
    };
    const std::vector<Case> cases = {
        {"[UNINSTALL]\nITEM1=a.so\nITEM2=a.ini\nITEM3=***END***\nITEM4=never\n", {"a.so", "a.ini"}},
        {"[UNINSTALL]\nITEM1=a.so\nITEM3=skipped\n", {"a.so"}},
        {"[OPTIONS]\n", {}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        TestSupport::writeFile(dir.filePath("p.ini"), c.ini);
        EXPECT_EQ(PluginUninstallList(dir.filePath("p.ini")), c.files);
    }
}

} // namespace
