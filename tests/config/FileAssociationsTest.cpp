// File associations: the store layout, the desktop entry and mimeapps.list defaults they make,
// and the rule that only our own associations, lines and files are ever removed.

#include "app/config/FileAssociations.h"
#include "engine/Utilities.h"
#include "platform/DesktopAssociations.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"
#include "tests/config/DesktopHome.h"

#include <QFileInfo>
#include <algorithm>

namespace {

using FileAssociationsTest = DesktopHome;

// Every key the tests read or write sits under this root of the registry store.
const RegistryRoot kRoot = RegistryRoot::ClassesRoot;

QString stored(const QString &key)
{
    return RegistryStore::instance()
        .value(kRoot, key, QString())
        .value_or(QStringLiteral("<none>"));
}

// Associating "ZIP" and then "zip" must leave one dot key and one program key, whatever case each
// was stored in; the later call's icon is the one kept.
TEST_F(FileAssociationsTest, UpperAndLowerCaseExtensionMakeOneAssociation)
{
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("ZIP"), kestra(),
                                            QStringLiteral("/i/_ZIP.ico")));
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("zip"), kestra(),
                                            QStringLiteral("/i/_zip.ico")));

    // Root key names are counted without regard to case, so a second key differing only in case
    // would show up as 2.
    const QStringList roots = RegistryStore::instance().subKeyNames(kRoot, QString());
    const auto keysNamed = [&](const char *name) {
        return std::count_if(roots.begin(), roots.end(), [&](const QString &key) {
            return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        });
    };
    EXPECT_EQ(keysNamed(".zip"), 1) << roots.join(' ').toStdString();
    EXPECT_EQ(keysNamed("KESTRA3.zip"), 1);
    EXPECT_EQ(stored(QStringLiteral(".zip")), QStringLiteral("KESTRA3.zip"));
    EXPECT_EQ(stored(QStringLiteral("KESTRA3.zip")), QStringLiteral("zip Archive"));
    // Looking up "KESTRA3.ZIP" finds the key written as "KESTRA3.zip", so the store matches key
    // paths without case; the icon value gets ",0" appended.
    EXPECT_EQ(stored(QStringLiteral("KESTRA3.ZIP\\DefaultIcon")), QStringLiteral("/i/_zip.ico,0"));
    // The command is the program path, unquoted here, followed by a quoted %1 for the file.
    EXPECT_EQ(stored(QStringLiteral("KESTRA3.ZIP\\shell\\open\\command")),
              kestra() + QStringLiteral(" \"%1\""));
    // The check ignores the case of the extension asked about.
    for (const char *asked : {"zip", "ZIP", "Zip"})
        EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(QLatin1String(asked))) << asked;

    // One entry on the desktop too, listing the type once.
    const QString type = DesktopAssociations::mimeTypeForExtension(QStringLiteral("zip"));
    EXPECT_EQ(type, QStringLiteral("application/zip"));
    // Two associate calls still list the type only once in the desktop entry.
    EXPECT_EQ(DesktopAssociations::entryMimeTypes(QStringLiteral("kestra.desktop")),
              QStringList{type});
    EXPECT_EQ(DesktopAssociations::defaultApplications(type),
              QStringList{QStringLiteral("kestra.desktop")});
}

TEST_F(FileAssociationsTest, OnlyKindsThatCanBeOpenedAreOffered)
{
    // With the built modules: the kinds of the common-archiver modules are offered.
    const QStringList built = FileAssociations::archiveExtensions();
    // The fixture points the program folder at the build folder, whose modules make these kinds
    // openable.
    for (const char *extension : {"ZIP", "LZH", "ARJ", "UUE", "TAR", "CAB"})
        EXPECT_TRUE(built.contains(QLatin1String(extension))) << extension;
    // Without any module only the kinds read in-process are left.
    Folders::setProgramFolderOverride(programFolder());
    // The test's own program folder holds only the two stubs, so only CAB, read in-process, is
    // left.
    EXPECT_EQ(FileAssociations::archiveExtensions(), QStringList{"CAB"});
}

TEST_F(FileAssociationsTest, MissingProgramWritesNothing)
{
    // A program path that does not exist makes associate fail with nothing written: no store key,
    // no mimeapps.list and no desktop entry.
    EXPECT_FALSE(FileAssociations::associate(QStringLiteral("zip"),
                                             programFolder() + QStringLiteral("nothere"),
                                             QStringLiteral("/i/_zip.ico")));
    EXPECT_FALSE(RegistryStore::instance().keyExists(kRoot, QStringLiteral(".zip")));
    EXPECT_FALSE(QFileInfo::exists(mimeAppsList()));
    EXPECT_FALSE(QFileInfo::exists(applications() + QStringLiteral("kestra.desktop")));
}

TEST_F(FileAssociationsTest, DesktopEntryOpensOneFileWithTheProgram)
{
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("zip"), kestra(),
                                            QStringLiteral("/i/_zip.ico")));
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("rar"), kestra(),
                                            QStringLiteral("/i/_rar.ico")));
    const QString entry = readText(applications() + QStringLiteral("kestra.desktop"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nType=Application\n")));
    // The folder holds a blank: the program path is one quoted argument.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + kestra() + QStringLiteral("\" %f\n")))
        << entry.toStdString();
    // Each associated type is appended to the one MimeType line, zip first and then rar, each
    // followed by a semicolon.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/zip;") +
                               DesktopAssociations::mimeTypeForExtension(QStringLiteral("rar")) +
                               QStringLiteral(";\n")))
        << entry.toStdString();
    // This entry stays visible, unlike the hidden helper entry made at start-up below.
    EXPECT_FALSE(entry.contains(QStringLiteral("NoDisplay")));
}

// Associating and dissociating again leaves mimeapps.list as it was: another program's default
// for our type moves behind ours and comes back; other types, sections and comments stay.
TEST_F(FileAssociationsTest, DissociatingRestoresMimeAppsList)
{
    const QString original =
        QStringLiteral("# kept\n"
                       "[Default Applications]\n"
                       "application/zip=other-archiver.desktop;\n"
                       "text/plain=editor.desktop;\n"
                       "\n"
                       "[Added Associations]\n"
                       "application/zip=other-archiver.desktop;viewer.desktop;\n");
    writeText(mimeAppsList(), original);

    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("zip"), kestra(),
                                            QStringLiteral("/i/_zip.ico")));
    // Our entry goes first in the default list and the previous default is kept behind it, which
    // is what lets dissociate bring it back.
    EXPECT_EQ(
        DesktopAssociations::defaultApplications(QStringLiteral("application/zip")),
        (QStringList{QStringLiteral("kestra.desktop"), QStringLiteral("other-archiver.desktop")}));
    EXPECT_EQ(DesktopAssociations::defaultApplications(QStringLiteral("text/plain")),
              QStringList{QStringLiteral("editor.desktop")});
    // The Added Associations section is left as it was.
    EXPECT_TRUE(
        readText(mimeAppsList())
            .contains(QStringLiteral(
                "[Added Associations]\napplication/zip=other-archiver.desktop;viewer.desktop;\n")));

    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("zip")));
    // After dissociate the file matches the original exactly, the desktop entry is gone with its
    // last type, and both store keys are removed.
    EXPECT_EQ(readText(mimeAppsList()), original);
    EXPECT_FALSE(QFileInfo::exists(applications() + QStringLiteral("kestra.desktop")));
    EXPECT_FALSE(RegistryStore::instance().keyExists(kRoot, QStringLiteral(".zip")));
    EXPECT_FALSE(RegistryStore::instance().keyExists(kRoot, QStringLiteral("KESTRA3.zip")));
}

TEST_F(FileAssociationsTest, DefaultSectionIsAddedWhenMissing)
{
    writeText(mimeAppsList(), QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n"));
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("zip"), kestra(),
                                            QStringLiteral("/i/_zip.ico")));
    // Without a Default Applications section, one is appended after a blank line at the end of the
    // file.
    EXPECT_EQ(readText(mimeAppsList()),
              QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n\n"
                             "[Default Applications]\napplication/zip=kestra.desktop;\n"));
    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("zip")));
    // With nothing else listed for the type, dissociate leaves no default for it.
    EXPECT_EQ(DesktopAssociations::defaultApplications(QStringLiteral("application/zip")),
              QStringList());
}

// ".rar" belongs to another program: unchecking it changes nothing, in the store or on disk.
TEST_F(FileAssociationsTest, ForeignAssociationIsLeftAlone)
{
    // This sets up another program's association: the dot key's default names its program key,
    // OpenWithProgids lists it with empty data, and the program key holds its open command.
    WriteRegString(kRoot, QStringLiteral(".rar"), QString(), QStringLiteral("OtherArchiver.rar"));
    WriteRegString(kRoot, QStringLiteral(".rar\\OpenWithProgids"),
                   QStringLiteral("OtherArchiver.rar"), QString());
    WriteRegString(kRoot, QStringLiteral("OtherArchiver.rar\\shell\\open\\command"), QString(),
                   QStringLiteral("/usr/bin/other \"%1\""));
    const QString rarType = DesktopAssociations::mimeTypeForExtension(QStringLiteral("rar"));
    writeText(mimeAppsList(), QStringLiteral("[Default Applications]\n") + rarType +
                                  QStringLiteral("=other.desktop;\n"));
    // Snapshots of both files, compared byte for byte after the failed dissociate.
    const QString storeBefore = readText(registryFile());
    const QString listBefore = readText(mimeAppsList());

    EXPECT_FALSE(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("rar")));
    EXPECT_FALSE(FileAssociations::dissociate(QStringLiteral("rar")));
    EXPECT_EQ(readText(registryFile()), storeBefore);
    EXPECT_EQ(readText(mimeAppsList()), listBefore);
}

// Our own association below a dot key that another program also uses: our value and keys go,
// the other program's sub-key and the dot key stay.
TEST_F(FileAssociationsTest, DissociateKeepsWhatOthersKeepBelowTheDotKey)
{
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("arj"), kestra(),
                                            QStringLiteral("/i/_arj.ico")));
    // Another program adds itself to OpenWithProgids under our dot key after we associated.
    WriteRegString(kRoot, QStringLiteral(".arj\\OpenWithProgids"), QStringLiteral("Other.arj"),
                   QString());
    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("arj")));
    // The other program's sub-key, and so the dot key, survive. The dot key's default value, which
    // named our program key, is deleted along with KESTRA3.arj.
    EXPECT_TRUE(
        RegistryStore::instance().keyExists(kRoot, QStringLiteral(".arj\\OpenWithProgids")));
    EXPECT_FALSE(
        RegistryStore::instance().value(kRoot, QStringLiteral(".arj"), QString()).has_value());
    EXPECT_FALSE(RegistryStore::instance().keyExists(kRoot, QStringLiteral("KESTRA3.arj")));
}

// "lha" and "lzh" share one MIME type: the type stays ours until the last of them goes.
TEST_F(FileAssociationsTest, SharedTypeStaysWhileAnotherExtensionUsesIt)
{
    const QString type = DesktopAssociations::mimeTypeForExtension(QStringLiteral("lha"));
    // The result depends on the system's MIME database, so the test is skipped where the two
    // extensions map to different types.
    if (type != DesktopAssociations::mimeTypeForExtension(QStringLiteral("lzh")))
        GTEST_SKIP() << "this MIME database gives lha and lzh different types";
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("lha"), kestra(),
                                            QStringLiteral("/i/_lha.ico")));
    ASSERT_TRUE(FileAssociations::associate(QStringLiteral("lzh"), kestra(),
                                            QStringLiteral("/i/_lzh.ico")));

    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("lha")));
    // After lha goes, lzh still uses the type, so the type stays in the entry and as the default.
    EXPECT_EQ(DesktopAssociations::entryMimeTypes(QStringLiteral("kestra.desktop")),
              QStringList{type});
    EXPECT_EQ(DesktopAssociations::defaultApplications(type),
              QStringList{QStringLiteral("kestra.desktop")});

    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("lzh")));
    // Removing lzh, the last user of the type, takes out the default and the desktop entry with
    // it.
    EXPECT_EQ(DesktopAssociations::defaultApplications(type), QStringList());
    EXPECT_FALSE(QFileInfo::exists(applications() + QStringLiteral("kestra.desktop")));
}

// Start-up: ".kpg" and ".ksk" go to dummy under types of our own (the MIME database knows
// neither), through a hidden entry; a second start finds ".ksk" ours and does nothing.
TEST_F(FileAssociationsTest, StartupAssociatesPackageAndSkinFilesWithTheHelper)
{
    // associateOwnDataFiles returns true when it associates; both kinds point at dummy, and their
    // icons at iconsFolder() plus the extension and ".ico".
    ASSERT_TRUE(FileAssociations::associateOwnDataFiles(programFolder(), iconsFolder()));
    for (const char *ext : {"kpg", "ksk"}) {
        const QString e = QLatin1String(ext);
        EXPECT_TRUE(FileAssociations::isAssociatedWithThisProgram(e)) << ext;
        EXPECT_EQ(stored(QStringLiteral("KESTRA3.") + e + QStringLiteral("\\shell\\open\\command")),
                  dummy() + QStringLiteral(" \"%1\""));
        EXPECT_EQ(stored(QStringLiteral("KESTRA3.") + e + QStringLiteral("\\DefaultIcon")),
                  iconsFolder() + e + QStringLiteral(".ico,0"));
        // The types are our own, made known through one MIME package file per extension, with a
        // glob for it, under the data folder.
        const QString type = QStringLiteral("application/x-kestra-") + e;
        EXPECT_EQ(DesktopAssociations::mimeTypeForExtension(e), type);
        const QString package = readText(
            path(QStringLiteral("data/mime/packages/kestra-") + e + QStringLiteral(".xml")));
        EXPECT_TRUE(
            package.contains(QStringLiteral("<glob pattern=\"*.") + e + QStringLiteral("\"/>")))
            << ext;
        EXPECT_EQ(DesktopAssociations::defaultApplications(type),
                  QStringList{QStringLiteral("kestra-dummy.desktop")});
    }
    const QString entry = readText(applications() + QStringLiteral("kestra-dummy.desktop"));
    // NoDisplay keeps the helper entry out of application menus, and the entry lists both own
    // types.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nNoDisplay=true\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(
        QStringLiteral("\nMimeType=application/x-kestra-kpg;application/x-kestra-ksk;\n")));

    const QString storeBefore = readText(registryFile());
    // On a second start .ksk is already ours, so the call returns false and leaves the store byte
    // for byte unchanged.
    EXPECT_FALSE(FileAssociations::associateOwnDataFiles(programFolder(), iconsFolder()));
    EXPECT_EQ(readText(registryFile()), storeBefore);

    ASSERT_TRUE(FileAssociations::dissociate(QStringLiteral("ksk")));
    // Dissociating ksk removes only its own package file; kpg's stays.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("data/mime/packages/kestra-ksk.xml"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("data/mime/packages/kestra-kpg.xml"))));
}

// Each case sets .ksk's default value, or none, and picks a program folder with or without the
// dummy stub. It then checks whether start-up associates, judged also by whether kpg ends up ours.
TEST_F(FileAssociationsTest, StartupStepCases)
{
    struct Case
    {
        const char *name;
        QString kskDefault; // the dot key's value before start-up; empty: no key
        bool helperPresent;
        bool associates;
    };
    // A .ksk held by another program does not stop start-up. A value naming our program key in
    // another case counts as ours, so start-up skips kpg too. A folder without dummy associates
    // nothing.
    const std::vector<Case> cases{
        {"skin files of another program", QStringLiteral("Painter.ksk"), true, true},
        {"ours in other case", QStringLiteral("kestra3.KSK"), true, false},
        {"helper missing", QString(), false, false},
    };
    for (const Case &c : cases) {
        // The store lives across the cases of one test, so .ksk's value and the whole .kpg tree
        // are cleared first; otherwise an earlier case's kpg association would decide the next
        // one.
        RegistryStore::instance().deleteValue(kRoot, QStringLiteral(".ksk"), QString());
        DeleteRegKeyTree(kRoot, QStringLiteral(".kpg"));
        if (!c.kskDefault.isEmpty())
            WriteRegString(kRoot, QStringLiteral(".ksk"), QString(), c.kskDefault);
        // "empty/" under the root is never created, so no dummy exists there.
        const QString folder = c.helperPresent ? programFolder() : path(QStringLiteral("empty/"));
        EXPECT_EQ(FileAssociations::associateOwnDataFiles(folder, iconsFolder()), c.associates)
            << c.name;
        EXPECT_EQ(FileAssociations::isAssociatedWithThisProgram(QStringLiteral("kpg")),
                  c.associates)
            << c.name;
    }
}

} // namespace
