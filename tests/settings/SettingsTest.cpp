// config.ini, the recent-files lists and "supported.view".

#include "app/settings/Settings.h"
#include "app/settings/IniFile.h"
#include "app/settings/RecentFiles.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Folder passed to LoadSettings; the default skin is this folder plus "kestra.ksk".
const QString kSkins = QStringLiteral("/home/u/.config/Kestra3/Skins/");

// Each test gets its own folder, removed when Temp goes out of scope.
struct Temp
{
    QTemporaryDir dir;
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

// Without config.ini every field keeps its default value.
TEST(ConfigIni, MissingFileGivesEveryDefault)
{
    Temp temp;
    const KestraSettings s = LoadSettings(temp.file("config.ini"), kSkins);
    // The visible start state: toolbar and status bar shown, large icons, English, built-in
    // skin, association check on.
    EXPECT_EQ(s.Main.Language, "english.lng");
    EXPECT_EQ(s.Main.Skin, kSkins + "kestra.ksk");
    EXPECT_TRUE(s.Main.ToolCB);
    EXPECT_TRUE(s.Main.StatusCB);
    EXPECT_EQ(s.Main.Icon, 1);
    EXPECT_TRUE(s.Main.CheckAssociations);
    EXPECT_FALSE(s.Main.SaveWinPos);
    EXPECT_FALSE(s.Main.OntopCB);
    EXPECT_EQ(s.Main.Font, "Ms Sans Serif");
    EXPECT_TRUE(s.Main.Background);
    EXPECT_TRUE(s.Main.ShowAlert);
    EXPECT_EQ(s.Main.Mailtype, 0);
    EXPECT_TRUE(s.Extract.AllRB);
    EXPECT_TRUE(s.Extract.OverwriteRB);
    EXPECT_FALSE(s.Extract.SelRB);
    EXPECT_EQ(s.AddOptions.LastAddFolder, "drives");
    EXPECT_EQ(s.AddOptions.ComboAction, 1);
    EXPECT_EQ(s.AddOptions.FDC, 9);
    EXPECT_FALSE(s.AddOptions.EncryptCB);
    EXPECT_TRUE(s.DragDrop.DDForm);
    EXPECT_FALSE(s.TextView.WordWrap);
    EXPECT_EQ(s.Favorites.Lastext, "*.zip");
    EXPECT_TRUE(s.Shell.Ext1 && s.Shell.Ext3 && s.Shell.Add1 && s.Shell.Add4);
}

TEST(ConfigIni, SaveWritesEveryKeyInOrder)
{
    Temp temp;
    const QString file = temp.file("config.ini");
    // The program folder and time are passed in, so the written values are fixed.
    SaveSettings(KestraSettings{}, file, "/opt/kestra/", QDateTime(QDate(2024, 5, 6), QTime(7, 8)));

    const IniFile ini(file);
    struct Case
    {
        const char *section;
        QStringList keys;
    };
    const std::vector<Case> cases = {
        {"OPTIONS MAIN", {"PrgFolder",    "Language",  "Skin",           "LastModified",
                          "lastdate",     "Paint",     "LastOpenFolder", "CheckAssociations",
                          "SaveWinPos",   "Font",      "Icon",           "ToolCB",
                          "StatusCB",     "OntopCB",   "Start",          "Add",
                          "Extr",         "Link",      "StartDirectory", "Background",
                          "AddDirectory", "ShowAlert", "Mailtype",       "Mailprg"}},
        {"OPTIONS EXTRACT",
         {"SelRB", "AllRB", "UpdateRB", "OverwriteRB", "FolderCB", "CheckBox", "LastExtract"}},
        {"OPTIONS ADD",
         {"LastAddFolder", "HiddenCB", "RecurseCB", "EncryptCB", "DirNameCB", "FullRB", "RelRB",
          "ComboAction", "FDC"}},
        {"D&D OPTIONS ADD", {"HiddenCB", "RecurseCB", "DirNameCB", "FullRB", "RelRB", "DDForm"}},
        {"OPTIONS TEXTVIEW", {"Font", "WordWrap"}},
        {"FAVORITES", {"Lastpath", "Lastext"}},
        {"OPTIONS SHELL", {"Ext1", "Ext2", "Ext3", "Add1", "Add2", "Add3", "Add4"}},
    };
    // keys() returns the keys in file order, which must match the listed order exactly.
    for (const Case &c : cases)
        EXPECT_EQ(ini.keys(c.section), c.keys) << c.section;

    EXPECT_EQ(ini.readString("OPTIONS MAIN", "PrgFolder"), "/opt/kestra/");
    // The time passed in produces a non-empty LastModified.
    EXPECT_FALSE(ini.readString("OPTIONS MAIN", "LastModified").isEmpty());
    // Booleans as "1"/"0", integers in decimal.
    EXPECT_EQ(ini.readString("OPTIONS MAIN", "ToolCB"), "1");
    EXPECT_EQ(ini.readString("OPTIONS MAIN", "OntopCB"), "0");
    EXPECT_EQ(ini.readString("OPTIONS ADD", "FDC"), "9");
}

TEST(ConfigIni, RoundTripKeepsChangedValuesAndOtherSections)
{
    Temp temp;
    const QString file = temp.file("config.ini");
    // A placement section written by the window code must survive a save.
    TestSupport::writeFile(file, "[Placement]\nLeft=10\n");

    KestraSettings s;
    s.Main.Language = "italiano.lng";
    s.Main.Skin = "/x/blue.ksk";
    s.Main.Icon = 3;
    s.Main.ToolCB = false;
    s.Main.OntopCB = true;
    s.Main.Mailprg = "/usr/bin/mail client";
    s.Extract.LastExtract = "/tmp/out dir";
    s.Extract.SelRB = true;
    s.AddOptions.LastAddFolder = "/home/u";
    s.AddOptions.ComboAction = 2;
    s.AddOptions.FDC = 3;
    s.DragDrop.DDForm = false;
    s.TextView.Font = "DejaVu Sans Mono";
    s.TextView.WordWrap = true;
    s.Favorites.Lastpath = "/data";
    s.Shell.Add3 = false;
    SaveSettings(s, file, "/p/", QDateTime::currentDateTime());

    // Every changed field must come back, and unchanged fields such as DragDrop.HiddenCB and
    // Shell.Add4 must keep their defaults.
    const KestraSettings r = LoadSettings(file, kSkins);
    EXPECT_EQ(r.Main.Language, "italiano.lng");
    EXPECT_EQ(r.Main.Skin, "/x/blue.ksk");
    EXPECT_EQ(r.Main.Icon, 3);
    EXPECT_FALSE(r.Main.ToolCB);
    EXPECT_TRUE(r.Main.OntopCB);
    EXPECT_EQ(r.Main.Mailprg, "/usr/bin/mail client");
    EXPECT_EQ(r.Extract.LastExtract, "/tmp/out dir");
    EXPECT_TRUE(r.Extract.SelRB);
    EXPECT_EQ(r.AddOptions.LastAddFolder, "/home/u");
    EXPECT_EQ(r.AddOptions.ComboAction, 2);
    EXPECT_EQ(r.AddOptions.FDC, 3);
    EXPECT_FALSE(r.DragDrop.DDForm);
    EXPECT_TRUE(r.DragDrop.HiddenCB);
    EXPECT_EQ(r.TextView.Font, "DejaVu Sans Mono");
    EXPECT_TRUE(r.TextView.WordWrap);
    EXPECT_EQ(r.Main.Font, "Ms Sans Serif"); // same key name, other section
    EXPECT_EQ(r.Favorites.Lastpath, "/data");
    EXPECT_FALSE(r.Shell.Add3);
    EXPECT_TRUE(r.Shell.Add4);
    // Section and key lookups ignore case, and the section written before the save is still there.
    EXPECT_EQ(IniFile(file).readString("placement", "LEFT"), "10");
}

// Lower- and mixed-case names still match; any non-zero integer reads as true.
TEST(ConfigIni, ReadingIgnoresCaseAndTakesAnyNonZeroAsTrue)
{
    struct Case
    {
        const char *text;
        bool toolbar;
    };
    const std::vector<Case> cases = {{"1", true},
                                     {"0", false},
                                     {"2", true},
                                     {"-1", true},
                                     {"yes", true /* not a number: default */}};
    for (const Case &c : cases) {
        Temp temp;
        const QString file = temp.file("config.ini");
        TestSupport::writeFile(file, QByteArray("[options main]\ntoolcb=") + c.text +
                                         "\nICON=2\n[Options Extract]\nlastextract=/a\n");
        const KestraSettings s = LoadSettings(file, kSkins);
        EXPECT_EQ(s.Main.ToolCB, c.toolbar) << c.text;
        EXPECT_EQ(s.Main.Icon, 2);
        EXPECT_EQ(s.Extract.LastExtract, "/a");
    }
}

// At most seven entries, oldest first. Opening a path already in the list moves it to the end
// instead of adding a copy, so a, b, a, a gives b, a.
TEST(RecentFiles, KeepsSevenNewestAndMovesReopenedToEnd)
{
    struct Case
    {
        QStringList opened;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "c"}, {"a", "b", "c"}},
        {{"1", "2", "3", "4", "5", "6", "7"}, {"1", "2", "3", "4", "5", "6", "7"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8"}, {"2", "3", "4", "5", "6", "7", "8"}},
        // Reopening the oldest makes it the newest and drops nothing.
        {{"1", "2", "3", "4", "5", "6", "7", "1"}, {"2", "3", "4", "5", "6", "7", "1"}},
        {{"a", "b", "a", "a"}, {"b", "a"}},
    };
    for (const Case &c : cases) {
        Temp temp;
        RecentFiles list;
        // Setting the file name also reads what the file holds, as the reread below relies on.
        list.setFileName(temp.file("mru_open.ini"));
        for (const QString &path : c.opened)
            list.add(path);
        EXPECT_EQ(list.items(), c.expected) << c.opened.join(',').toStdString();

        // The saved list must come back the same through a fresh object.
        list.save();
        RecentFiles reread;
        reread.setFileName(temp.file("mru_open.ini"));
        EXPECT_EQ(reread.items(), c.expected);
    }
}

// Eight keys F0 to F7 are read as seven entries, so /h is dropped. A save of one entry leaves only
// F0, with no old F1 to F6.
TEST(RecentFiles, SaveErasesOldKeysAndReadCapsAtSeven)
{
    Temp temp;
    const QString file = temp.file("mru_open.ini");
    TestSupport::writeFile(file, "[MRU]\nF0=/a\nF1=/b\nF2=/c\nF3=/d\nF4=/e\nF5=/f\nF6=/g\nF7=/h\n");
    RecentFiles list;
    list.setFileName(file);
    EXPECT_EQ(list.items(), (QStringList{"/a", "/b", "/c", "/d", "/e", "/f", "/g"}));

    list.clear();
    list.add("/z");
    list.save();
    EXPECT_EQ(IniFile(file).keys("MRU"), QStringList{"F0"});
}

// Entries whose file no longer exists are removed, and the others keep their order.
TEST(RecentFiles, RemoveObsoleteDropsMissingFiles)
{
    Temp temp;
    const QString present = temp.file("here.zip");
    TestSupport::writeFile(present, "x");
    RecentFiles list;
    list.setFileName(temp.file("mru_open.ini"));
    list.add(temp.file("gone.zip"));
    list.add(present);
    list.removeObsolete();
    EXPECT_EQ(list.items(), QStringList{present});
}

// The folders are stored as mru_count plus Dir0, Dir1 and so on.
TEST(ExtractFolders, RoundTripAndEmptyEntriesSkipped)
{
    Temp temp;
    const QString file = temp.file("mru_extract.ini");
    WriteExtractFolders(file, {"/a", "/b c", "/d"});
    EXPECT_EQ(ReadExtractFolders(file), (QStringList{"/a", "/b c", "/d"}));
    EXPECT_EQ(IniFile(file).readString("MRU", "mru_count"), "3");

    // A shorter list leaves no stale keys behind; empty entries are not offered.
    WriteExtractFolders(file, {"/x"});
    EXPECT_EQ(IniFile(file).keys("MRU"), (QStringList{"mru_count", "Dir0"}));
    // mru_count limits reading to Dir0 to Dir2, so Dir3 is ignored, and the empty Dir1 is skipped.
    TestSupport::writeFile(file, "[MRU]\nmru_count=3\nDir0=/p\nDir1=\nDir2=/q\nDir3=/beyond\n");
    EXPECT_EQ(ReadExtractFolders(file), (QStringList{"/p", "/q"}));
    EXPECT_TRUE(ReadExtractFolders(temp.file("none.ini")).isEmpty());
}

// A missing or empty file gives the built-in list. Otherwise each line, split on LF or CRLF, is
// one mask, and a last line without a break still counts.
TEST(ViewerMasks, FileOrBuiltInList)
{
    const QStringList builtIn = {"*.txt", "*.rtf", "*.php", "*.pas", "*.doc", "*.htm", "*.html"};
    struct Case
    {
        const char *name;
        std::optional<QByteArray> content; // nullopt: no file
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, builtIn},
        {"empty", QByteArray(), builtIn},
        {"two masks", QByteArray("*.log\n*.ini\n"), {"*.log", "*.ini"}},
        {"no final line break", QByteArray("*.c\r\n*.h"), {"*.c", "*.h"}},
    };
    for (const Case &c : cases) {
        Temp temp;
        const QString file = temp.file("supported.view");
        if (c.content)
            TestSupport::writeFile(file, *c.content);
        EXPECT_EQ(LoadViewerMasks(file), c.expected) << c.name;
    }

    Temp temp;
    // Saved masks must read back in the same order.
    SaveViewerMasks(temp.file("supported.view"), {"*.md", "*.cfg"});
    EXPECT_EQ(LoadViewerMasks(temp.file("supported.view")), (QStringList{"*.md", "*.cfg"}));
}

} // namespace
