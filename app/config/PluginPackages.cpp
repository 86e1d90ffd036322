/*
 * Installs plug-in packages in stages. The archive is listed and each entry name vetted, then
 * everything is extracted flat into a scratch folder. Each library is checked there for its
 * ".ini", its ".bmp" and a valid MENUTAG, and only then are the files copied into the plug-ins
 * folder. The record INI maps each plug-in name to the "|"-joined files its package wrote, and
 * Uninstall intersects that list with the ".ini"'s UNINSTALL list.
 */
#include "app/config/PluginPackages.h"

#include "app/settings/IniFile.h"
#include "app/settings/Plugins.h"
#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kLibrarySuffix = QStringLiteral(".so");
const QString kFilesKey = QStringLiteral("Files");

// The scratch folder goes with its contents whatever happens.
struct ScratchFolder
{
    QString path = NewTempFolder();
    ~ScratchFolder() { QDir(path).removeRecursively(); }
};

bool isFiveDigitTag(const QString &iniFile)
{
    const IniFile ini(iniFile);
    // Anchored, so "01234" passes while "1234", "123456" or a missing key (read as empty) fail;
    // FindPluginFile compares exactly five leading characters.
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    return fiveDigits.match(ini.readString(QStringLiteral("OPTIONS"), QStringLiteral("MENUTAG")))
        .hasMatch();
}

// Copies source over target through a file beside it, so that a failed copy leaves the old
// target (or nothing) rather than half a file.
bool replaceFile(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover ".part" from an earlier attempt must go first.
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return false;
    // QFile::rename also refuses an existing target.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QStringList recordedFiles(const QString &recordFile, const QString &plugin)
{
    const IniFile record(recordFile);
    // A plug-in with no section reads as an empty list, which Uninstall takes as not installed
    // from a package.
    return record.readString(plugin, kFilesKey).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

namespace PluginPackages {

QStringList InstalledPlugins(const QString &pluginsFolder)
{
    QStringList names;
    for (const QString &file :
         QDir(pluginsFolder)
             .entryList({QStringLiteral("*") + kLibrarySuffix},
                        QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        names << file.left(file.size() - kLibrarySuffix.size());
    return names;
}

InstallResult Install(TCakDir2 &directory, const QString &package, const QString &pluginsFolder,
                      const QString &recordFile)
{
    InstallResult result;
    ScratchFolder scratch;
    QStringList names; // flattened, in archive order, without repeats
    try {
        // Drops whatever archive the directory had open before, so Items lists only this package.
        directory.CloseArchive();
        directory.OpenArchive(package);
        for (const ContentType &entry : directory.Items) {
            if (entry.FileName.isEmpty())
                continue; // a folder entry
            // A "|" would split wrongly in the record's Files list, and a name SafeTargetPath
            // refuses for pluginsFolder cannot be placed; either aborts before anything is
            // extracted.
            if (entry.FileName.contains(QLatin1Char('|')) ||
                !SafeTargetPath(pluginsFolder, entry.FileName)) {
                result.Error = QStringLiteral("The package holds a file name that cannot be "
                                              "installed: \"%1\"")
                                   .arg(entry.FileName);
                return result;
            }
            // Entries in different folders flatten to the same name; with Overwrite on, the later
            // one wins in the scratch folder, and the name is listed once.
            if (!names.contains(entry.FileName))
                names << entry.FileName;
        }
        directory.ExtractOptions.ExtractTo = scratch.path;
        directory.ExtractOptions.UseFolderNames = false;
        directory.ExtractOptions.Overwrite = true;
        directory.ExtractOptions.ExtractAll = true;
        directory.Extract();
        directory.CloseArchive();
    } catch (const KestraError &error) {
        directory.CloseArchive();
        result.Error = error.message();
        return result;
    }
    for (const QString &name : names) {
        // Every listed name must exist as a file in the scratch folder before anything is copied.
        if (!QFileInfo(scratch.path + name).isFile()) {
            result.Error =
                QStringLiteral("\"%1\" could not be unpacked from the package.").arg(name);
            return result;
        }
    }
    for (const QString &name : names) {
        if (!name.endsWith(kLibrarySuffix))
            continue;
        const QString plugin = name.left(name.size() - kLibrarySuffix.size());
        const QString ini = plugin + QStringLiteral(".ini");
        const QString bitmap = plugin + QStringLiteral(".bmp");
        // Companions are looked up among the package's own names: "zipper.so" needs "zipper.ini"
        // and "zipper.bmp" in the same package, even if older copies already sit in pluginsFolder.
        if (!names.contains(ini) || !names.contains(bitmap)) {
            result.Error = QStringLiteral("The plug-in \"%1\" comes without its \"%2\" and \"%3\".")
                               .arg(plugin, ini, bitmap);
            return result;
        }
        if (!isFiveDigitTag(scratch.path + ini)) {
            result.Error = QStringLiteral("The MENUTAG of \"%1\" is not a five-digit number, so "
                                          "its menu item could never run it.")
                               .arg(ini);
            return result;
        }
        result.Plugins << plugin;
    }
    if (result.Plugins.isEmpty()) {
        result.Error = QStringLiteral("The package holds no plug-in library.");
        return result;
    }

    ForceFolder(pluginsFolder);
    for (const QString &name : names) {
        // Every name passed SafeTargetPath in the listing loop, so the optional holds a value
        // here.
        if (!replaceFile(scratch.path + name, *SafeTargetPath(pluginsFolder, name))) {
            // Take back what this package wrote so far; nothing is left half installed.
            for (const QString &written : std::as_const(result.Files))
                QFile::remove(pluginsFolder + written);
            result.Files.clear();
            result.Error = QStringLiteral("Cannot write \"%1\".").arg(pluginsFolder + name);
            return result;
        }
        result.Files << name;
    }
    IniFile record(recordFile);
    for (const QString &plugin : std::as_const(result.Plugins))
        record.writeString(plugin, kFilesKey, result.Files.join(QLatin1Char('|')));
    try {
        record.save();
    } catch (const KestraError &) {
        // The plug-in works without its record; removing it then follows its list alone.
    }
    result.Installed = true;
    return result;
}

QStringList Uninstall(const QString &name, const QString &pluginsFolder, const QString &recordFile)
{
    const QString ini = pluginsFolder + name + QStringLiteral(".ini");
    const QStringList brought = recordedFiles(recordFile, name);
    QStringList deleted;
    // The UNINSTALL list is read before the ".ini" itself is removed below.
    for (const QString &item : PluginUninstallList(ini)) {
        const std::optional<QString> file = SafeTargetPath(pluginsFolder, item);
        if (!file || !QFileInfo(*file).isFile())
            continue;
        // With a record, only files the package brought are deleted; without one, every listed
        // file inside pluginsFolder is.
        if (!brought.isEmpty() && !brought.contains(item))
            continue;
        if (QFile::remove(*file))
            deleted << item;
    }
    if (QFile::remove(ini))
        deleted << name + QStringLiteral(".ini");
    if (!brought.isEmpty()) {
        IniFile record(recordFile);
        record.eraseSection(name);
        try {
            record.save();
        } catch (const KestraError &) {
        }
    }
    return deleted;
}

} // namespace PluginPackages
