/*
 * Loads plug-in libraries' menu data and calls into them. LoadPlugins reads each "*.so" file's
 * ".ini" into a menu item and appends the tag followed by the library file name to PluginMenuMap.
 * RunPlugin later maps a chosen tag back through FindPluginFile, loads the library and calls
 * ShowForm. Text crosses the C interface as length-prefixed buffers built by toShortString and
 * read by fromShortString.
 */
#include "app/settings/Plugins.h"

#include "app/settings/IniFile.h"
#include "app/settings/PluginApi.h"
#include "engine/KestraError.h"
#include "platform/loader/ModuleLoader.h"

#include <QDir>
#include <QFile>
#include <array>

namespace {

const QString kOptions = QStringLiteral("OPTIONS");
const QString kError = QStringLiteral("error");
const QString kLibrarySuffix = QStringLiteral(".so");
constexpr int kTagDigits = 5;

using ShortString = std::array<unsigned char, 256>;

ShortString toShortString(const QString &text)
{
    ShortString buffer{};
    // Capped at 255 bytes because the length must fit in the first byte.
    const QByteArray bytes = text.toUtf8().left(255);
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.begin() + 1);
    return buffer;
}

QString fromShortString(const unsigned char *text)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(text + 1), text[0]);
}

ModuleLoader loadPlugin(const QString &file)
{
    ModuleLoader loader;
    if (!loader.load(file))
        throw KestraError(QStringLiteral("Unable to Load DLL"));
    return loader;
}

template <class Function> Function entryPoint(const ModuleLoader &loader, const char *name)
{
    const auto function = loader.bind<Function>(name);
    if (!function)
        throw KestraError(
            QStringLiteral("%1: undefined symbol %2").arg(loader.path(), QLatin1String(name)));
    return function;
}

} // namespace

void LoadPlugins(const QString &pluginsFolder, const QString &language, PluginMenus &menus)
{
    const QDir dir(pluginsFolder);
    // Drops the four characters of ".lng": "italiano.lng" gives "italiano", so the caption key is
    // "MENUTEXT-italiano".
    const QString languageName = language.left(language.size() - 4);
    const QStringList libraries =
        dir.entryList({QStringLiteral("*") + kLibrarySuffix},
                      QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &library : libraries) {
        PluginMenuItem item;
        item.Name = library.left(library.size() - kLibrarySuffix.size());
        const IniFile ini(pluginsFolder + item.Name + QStringLiteral(".ini"));
        item.MenuId = ini.readInteger(kOptions, QStringLiteral("MENUID"), 5);
        item.Caption = ini.readString(kOptions, QStringLiteral("MENUTEXT-") + languageName, kError);
        if (item.Caption == kError)
            item.Caption = ini.readString(kOptions, QStringLiteral("MENUTEXT-english"), kError);
        item.BitmapFile = pluginsFolder + item.Name + QStringLiteral(".bmp");
        if (!QFile::exists(item.BitmapFile))
            throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(item.BitmapFile));
        item.Tag = ini.readInteger(kOptions, QStringLiteral("MENUTAG"), 0);
        // A missing MENUTAG reads as 0 and enters the map as "0" followed by the file name.
        menus.PluginMenuMap << QString::number(item.Tag) + library;
        menus.Items.push_back(item);
    }
}

QString FindPluginFile(const QStringList &pluginMenuMap, int tag)
{
    const QString number = QString::number(tag);
    QString file;
    for (const QString &line : pluginMenuMap)
        if (line.left(kTagDigits) == number)
            file = line.mid(kTagDigits);
    return file;
}

bool RunPlugin(const QString &pluginsFolder, const QStringList &pluginMenuMap, int tag,
               const QString &archiveName, int centreX, int centreY)
{
    const QString file = FindPluginFile(pluginMenuMap, tag);
    if (file.isEmpty())
        return false;
    // Load or symbol failures throw KestraError; only an unknown tag answers false.
    const ModuleLoader loader = loadPlugin(pluginsFolder + file);
    const auto showForm = entryPoint<KestraShowForm>(loader, "ShowForm");
    const ShortString name = toShortString(archiveName);
    showForm(name.data(), centreX, centreY);
    return true;
}

QString GetPluginInfo(const QString &libraryFile, PluginInfoKind kind)
{
    const ModuleLoader loader = loadPlugin(libraryFile);
    const auto getInfo = entryPoint<KestraGetInfo>(loader, "GetInfo");
    ShortString buffer{};
    // The buffer starts zeroed, so its length byte reads 0 until the plug-in writes one.
    return fromShortString(getInfo(int(kind), buffer.data()));
}

QStringList PluginUninstallList(const QString &iniFile)
{
    const IniFile ini(iniFile);
    QStringList files;
    for (int i = 1;; ++i) {
        const QString item =
            ini.readString(QStringLiteral("UNINSTALL"), QStringLiteral("ITEM%1").arg(i));
        // Numbering starts at ITEM1 and stops at the first missing, empty or "***END***" item:
        // ITEM1=a.so, ITEM2 missing, ITEM3=a.bmp gives only "a.so".
        if (item.isEmpty() || item == QStringLiteral("***END***"))
            break;
        files << item;
    }
    return files;
}
