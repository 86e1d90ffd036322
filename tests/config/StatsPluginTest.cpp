// The sample plug-in, loaded the way kestra loads plug-ins (RunPlugin, GetPluginInfo): its
// answers, the statistics its window shows for an archive, and its package. Also the flag
// pictures drawn for the language files.

#include "app/settings/LanguageFile.h"
#include "app/settings/Plugins.h"
#include "tests/support/GameContainers.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Path of the built sample plug-in library, supplied by the build as the KESTRA_STATS_PLUGIN
// macro.
const QString kPlugin = QStringLiteral(KESTRA_STATS_PLUGIN);

// The texts of the statistics window's value labels, read while it is up; then it is closed.
QMap<QString, QString> runAndReadWindow(const QString &archive)
{
    QMap<QString, QString> shown;
    // A zero-delay timer only fires once an event loop runs. Here that is the loop of the
    // plug-in's modal window, so the labels are read while the window is showing, and closing it
    // lets RunPlugin return.
    QTimer::singleShot(0, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window) {
            ADD_FAILURE() << "the plug-in showed no window";
            return;
        }
        shown[QStringLiteral("title")] = window->windowTitle();
        // Only labels with an object name are kept, keyed by that name; unnamed caption labels are
        // skipped.
        for (QLabel *label : window->findChildren<QLabel *>())
            if (!label->objectName().isEmpty())
                shown[label->objectName()] = label->text();
        window->close();
    });
    const QString folder = QFileInfo(kPlugin).absolutePath() + QLatin1Char('/');
    // The file name and the number passed beside it share the same five digits. If no window
    // appeared, `shown` comes back empty and the timer has already recorded a failure.
    EXPECT_TRUE(RunPlugin(folder, {QStringLiteral("50001stats.so")}, 50001, archive, 400, 300));
    return shown;
}

TEST(StatsPlugin, GetInfoAnswersEveryKind)
{
    EXPECT_EQ(GetPluginInfo(kPlugin, PluginAuthor), QStringLiteral("The Kestra developers"));
    EXPECT_EQ(GetPluginInfo(kPlugin, PluginVersion), QStringLiteral("1.0"));
    EXPECT_EQ(GetPluginInfo(kPlugin, PluginLanguage), QStringLiteral("english"));
    const QString description = GetPluginInfo(kPlugin, PluginDescription);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Shows the open archive's statistics")))
        << description.toStdString();
    // The description is measured in UTF-8 bytes, so it must fit within 255 bytes, not 255
    // characters.
    EXPECT_LE(description.toUtf8().size(), 255);
}

TEST(StatsPlugin, WindowShowsTheArchivesFigures)
{
    QTemporaryDir folder;
    const QString pak = folder.filePath(QStringLiteral("maps.pak"));
    // Three files of 1500, 2500 and 1000 bytes (5000 in all) plus an empty "docs/" entry that
    // stands for a folder.
    ASSERT_TRUE(GameContainers::write(pak, GameContainers::Layout::Pack,
                                      {{"maps/e1m1.bsp", GameContainers::pattern(1500, 1)},
                                       {"maps/dm/dm1.bsp", GameContainers::pattern(2500, 2)},
                                       {"docs/", QByteArray()},
                                       {"readme.txt", GameContainers::pattern(1000, 3)}}));
    const auto shown = runAndReadWindow(pak);
    EXPECT_EQ(shown.value("title"), QStringLiteral("Archive statistics"));
    EXPECT_EQ(shown.value("archiveValue"), pak);
    EXPECT_EQ(shown.value("filesValue"), QStringLiteral("3"));
    // maps/ and maps/dm/ from the paths, docs/ from its own entry (not a file).
    EXPECT_EQ(shown.value("foldersValue"), QStringLiteral("3"));
    // Either form is accepted because the thousands separator depends on the locale.
    EXPECT_TRUE(shown.value("sizeValue").endsWith(QStringLiteral("(5,000 bytes)")) ||
                shown.value("sizeValue").endsWith(QStringLiteral("(5000 bytes)")))
        << shown.value("sizeValue").toStdString();
    // A PAK stores its entries as they are and reports no packed sizes: the ratio is the file's
    // size (12-byte header, four 64-byte directory entries, 5000 data bytes) over 5000.
    EXPECT_EQ(shown.value("packedValue"), QStringLiteral("not reported by this kind of archive"));
    // Worked out as 12 + 4 × 64 + 5000 = 5268 bytes, and 5268 / 5000 = 105.36 %, shown to one
    // decimal. The decimal mark depends on the locale.
    EXPECT_TRUE(shown.value("ratioValue") == QStringLiteral("105.4 %") ||
                shown.value("ratioValue") == QStringLiteral("105,4 %"))
        << shown.value("ratioValue").toStdString();
    EXPECT_EQ(shown.value("encryptedValue"), QStringLiteral("0"));
    // A readable archive shows figures and no error label.
    EXPECT_FALSE(shown.contains(QStringLiteral("errorLabel")));
}

TEST(StatsPlugin, NoArchiveOrABadOneGivesAMessage)
{
    QTemporaryDir folder;
    const QString bad = folder.filePath(QStringLiteral("broken.pak"));
    // The file is 12 bytes long: the "PACK" signature followed by eight 0xff bytes.
    QByteArray bytes("PACK");
    bytes += QByteArray(8, '\xff'); // directory far beyond the end of the file
    TestSupport::writeFile(bad, bytes);
    struct Case
    {
        QString archive;
        QString message;
    };
    // The three cases are no archive path at all, a path to a file that does not exist, and an
    // unreadable PAK. The last has no fixed message because the text comes from the engine.
    const std::vector<Case> cases{
        {QString(), QStringLiteral("No archive is open.")},
        {folder.filePath(QStringLiteral("gone.zip")),
         QStringLiteral("The archive does not exist.")},
        {bad, QString()}, // whatever the engine says, said in the window
    };
    for (const Case &c : cases) {
        const auto shown = runAndReadWindow(c.archive);
        // Every case must show an error label and no file count.
        ASSERT_TRUE(shown.contains(QStringLiteral("errorLabel"))) << c.archive.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(shown.value("errorLabel"), c.message);
        }
        EXPECT_FALSE(shown.contains(QStringLiteral("filesValue")));
    }
}

TEST(StatsPlugin, PackageHoldsLibraryIniAndPicture)
{
    // The package is expected among the build's outputs before unzip is even looked for.
    const QString package = TestSupport::buildFolder() + QStringLiteral("Plugins/stats.kpg");
    ASSERT_TRUE(QFileInfo::exists(package)) << package.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        SKIP_MISSING_PEER() << "unzip is not installed";
    QProcess unzip;
    // `-Z1` makes unzip list only the entry names, one per line.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0);
    QStringList names =
        QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorted because only the set of names is checked, not their order inside the package.
    names.sort();
    EXPECT_EQ(names, (QStringList{"stats.bmp", "stats.ini", "stats.so"}));

    // The packed library is the plug-in itself, ready to load once unpacked.
    QTemporaryDir unpacked;
    QProcess extract;
    extract.start(QStringLiteral("unzip"),
                  {QStringLiteral("-q"), package, QStringLiteral("-d"), unpacked.path()});
    ASSERT_TRUE(extract.waitForFinished(10000));
    ASSERT_EQ(extract.exitCode(), 0);
    // Asking the unpacked copy for its version shows that the packed library loads like the built
    // one.
    EXPECT_EQ(GetPluginInfo(unpacked.filePath(QStringLiteral("stats.so")), PluginVersion),
              QStringLiteral("1.0"));

    const QString ini = QFileInfo(kPlugin).absolutePath() + QStringLiteral("/stats.ini");
    // The uninstall list keeps the order written in the ini file: library first, then picture.
    EXPECT_EQ(PluginUninstallList(ini), (QStringList{"stats.so", "stats.bmp"}));
    PluginMenus menus;
    // Loading with the Italian language file must give the single menu item its Italian caption,
    // and its tag must map back to the plug-in file.
    LoadPlugins(QFileInfo(kPlugin).absolutePath() + QLatin1Char('/'),
                QStringLiteral("italiano.lng"), menus);
    ASSERT_EQ(menus.Items.size(), 1u);
    EXPECT_EQ(menus.Items[0].Caption, QStringLiteral("Statistiche dell'archivio"));
    EXPECT_EQ(menus.Items[0].MenuId, 4);
    EXPECT_EQ(FindPluginFile(menus.PluginMenuMap, menus.Items[0].Tag), QStringLiteral("stats.so"));
    // The menu bitmap is checked only for its 16 × 16 size.
    EXPECT_EQ(QImage(menus.Items[0].BitmapFile).size(), QSize(16, 16));
}

// The flags beside the language files: the Italian tricolour, a red cross on white for English.
TEST(LanguageFlags, DrawnBesideTheLanguageFiles)
{
    const QString languages = TestSupport::buildFolder() + QStringLiteral("Languages/");
    struct Probe
    {
        const char *file;
        QPoint at;
        QColor colour;
    };
    // On the 30-pixel-wide Italian flag, x = 4, 15 and 25 fall in the left, middle and right
    // bands. On the English flag, (4, 4) lies in a white corner, while x = 15 and y = 10 cross the
    // middle of the flag where the red bars run.
    const std::vector<Probe> probes{
        {"italiano.lng", {4, 10}, QColor(0, 146, 70)},
        {"italiano.lng", {15, 10}, Qt::white},
        {"italiano.lng", {25, 10}, QColor(206, 43, 55)},
        {"english.lng", {4, 4}, Qt::white},
        {"english.lng", {15, 4}, QColor(200, 16, 46)},
        {"english.lng", {4, 10}, QColor(200, 16, 46)},
    };
    for (const Probe &p : probes) {
        const LanguageInfo info = ReadLanguageInfo(languages + QLatin1String(p.file));
        const QImage flag(info.FlagFile);
        ASSERT_FALSE(flag.isNull()) << info.FlagFile.toStdString();
        // Both flags must be drawn at 30 × 20 pixels, so the probe points land in the same places.
        EXPECT_EQ(flag.size(), QSize(30, 20));
        EXPECT_EQ(flag.pixelColor(p.at), p.colour)
            << p.file << " at " << p.at.x() << "," << p.at.y();
    }
}

} // namespace
