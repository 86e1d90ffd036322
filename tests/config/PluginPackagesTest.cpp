// Plug-in packages that must not install: each is refused with a reason and leaves the plug-ins
// folder as it was.

#include "app/config/PluginPackages.h"
#include "engine/CakDir2.h"
#include "platform/Folders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One package the installer must refuse. `what` labels the case in the failure trace. `reason` is
// searched for in the error text, and since QString::contains finds an empty string in any text,
// an empty reason accepts any non-empty error.
struct BadPackage
{
    const char *what;
    std::vector<std::pair<const char *, QByteArray>> files; // empty: not a ZIP file at all
    const char *reason;                                     // part of the error text
};

// Template for the plug-in's ini file, with CRLF line ends. `%1` is replaced by the MENUTAG value,
// and the uninstall list names p.so and ends with the `***END***` item.
const QByteArray
    kIni("[OPTIONS]\r\nMENUTAG=%1\r\n[UNINSTALL]\r\nITEM1=p.so\r\nITEM2=***END***\r\n");

QByteArray iniWithTag(const char *tag)
{
    // QByteArray::replace works in place, so it runs on a copy to leave kIni holding its
    // placeholder for the next call.
    return QByteArray(kIni).replace("%1", tag);
}

TEST(PluginPackages, RefusedPackagesInstallNothing)
{
    // The packages are built with the zip command-line tool, so without it the test is skipped
    // rather than failed.
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip is not installed";
    // Points the program folder at the build folder for the duration of the test; it is set back
    // to an empty override at the end.
    Folders::setProgramFolderOverride(TestSupport::buildFolder());
    TCakDir2 directory;
    // A four-digit tag and a missing tag both fail the five-digit check. A package without p.bmp
    // must name the missing picture. A package holding only a text file has no library. An empty
    // file list makes a non-ZIP package, which may fail with any message.
    const std::vector<BadPackage> cases{
        {"four-digit MENUTAG",
         {{"p.so", "lib"}, {"p.ini", iniWithTag("1234")}, {"p.bmp", "bm"}},
         "five-digit"},
        {"MENUTAG missing",
         {{"p.so", "lib"}, {"p.ini", "[OPTIONS]\r\n"}, {"p.bmp", "bm"}},
         "five-digit"},
        {"no picture", {{"p.so", "lib"}, {"p.ini", iniWithTag("12345")}}, "p.bmp"},
        {"no library", {{"readme.txt", "hello"}}, "no plug-in library"},
        {"not a ZIP file", {}, ""},
    };
    for (const BadPackage &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary root per case, so one case's source files or package cannot leak into
        // the next.
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("source/"));
        const QString plugins = root.filePath(QStringLiteral("plug-ins/"));
        QDir().mkpath(source);
        QDir().mkpath(plugins);
        // A file already in the plug-ins folder before the install; after a refusal it must still
        // be the only entry.
        TestSupport::writeFile(plugins + QStringLiteral("old.txt"), "kept");
        const QString package = root.filePath(QStringLiteral("p.kpg"));
        if (c.files.empty()) {
            // 300 bytes of 'z' with no ZIP structure at all.
            TestSupport::writeFile(package, QByteArray(300, 'z'));
        } else {
            QStringList names;
            for (const auto &[name, bytes] : c.files) {
                TestSupport::writeFile(source + QLatin1String(name), bytes);
                names << QLatin1String(name);
            }
            QProcess zip;
            // Running zip inside the source folder with bare file names stores each entry without
            // any folder part.
            zip.setWorkingDirectory(source);
            zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), package} + names);
            // Waits at most ten seconds for zip; a timeout or a non-zero exit stops this case
            // before Install is called.
            ASSERT_TRUE(zip.waitForFinished(10000));
            ASSERT_EQ(zip.exitCode(), 0);
        }
        const PluginPackages::InstallResult result = PluginPackages::Install(
            directory, package, plugins, root.filePath(QStringLiteral("record.ini")));
        EXPECT_FALSE(result.Installed);
        EXPECT_FALSE(result.Error.isEmpty());
        EXPECT_TRUE(result.Error.contains(QLatin1String(c.reason))) << result.Error.toStdString();
        // Exactly old.txt: nothing from the package was left behind and nothing already there was
        // removed.
        EXPECT_EQ(QDir(plugins).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"old.txt"});
    }
    Folders::setProgramFolderOverride(QString());
}

// Folders inside a package are dropped: every file lands in the plug-ins folder itself.
TEST(PluginPackages, FilesLandWithoutTheirFolders)
{
    if (!TestSupport::haveTool("zip"))
        SKIP_MISSING_PEER() << "zip is not installed";
    Folders::setProgramFolderOverride(TestSupport::buildFolder());
    TCakDir2 directory;
    QTemporaryDir root;
    const QString source = root.filePath(QStringLiteral("source/"));
    QDir().mkpath(source + QStringLiteral("lib/deep"));
    TestSupport::writeFile(source + QStringLiteral("lib/deep/p.so"), "lib");
    TestSupport::writeFile(source + QStringLiteral("p.ini"), iniWithTag("54321"));
    TestSupport::writeFile(source + QStringLiteral("lib/p.bmp"), "bm");
    QProcess zip;
    zip.setWorkingDirectory(source);
    const QString package = root.filePath(QStringLiteral("p.kpg"));
    // `-r` on "." packs the tree recursively, so entries keep their lib/ and lib/deep/ paths and
    // zip also stores the folders themselves.
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), package, QStringLiteral(".")});
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0);
    const QString plugins = root.filePath(QStringLiteral("plug-ins/"));
    const PluginPackages::InstallResult result = PluginPackages::Install(
        directory, package, plugins, root.filePath(QStringLiteral("record.ini")));
    EXPECT_TRUE(result.Installed) << result.Error.toStdString();
    // A QDir built from a path sorts by name by default, hence the alphabetical list. Neither lib
    // nor deep may appear as a folder.
    EXPECT_EQ(QDir(plugins).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"p.bmp", "p.ini", "p.so"}));
    // The installed plug-in is reported by its base name, without the extension.
    EXPECT_EQ(PluginPackages::InstalledPlugins(plugins), QStringList{"p"});
    Folders::setProgramFolderOverride(QString());
}

} // namespace
