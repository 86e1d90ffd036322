#include "app/config/FileAssociations.h"

#include "engine/CakDir2.h"
#include "engine/KindExtensions.h"
#include "engine/Utilities.h"
#include "platform/DesktopAssociations.h"
#include "platform/RegistryStore.h"

#include <QFileInfo>

namespace {

const QString kTypePrefix = QStringLiteral("KESTRA3.");

DesktopAssociations::Application desktopApplication(const QString &programFile)
{
    DesktopAssociations::Application application;
    application.program = programFile;
    const bool isHelper =
        DesktopAssociations::desktopIdForProgram(programFile) != QLatin1String("kestra.desktop");
    // The helper only opens skin and plug-in files, which it hands to kestra; it has no place
    // in the application menus.
    application.name = isHelper ? QStringLiteral("Kestra Shell") : QStringLiteral("Kestra");
    application.hidden = isHelper;
    application.icon = QStringLiteral("package-x-generic");
    return application;
}

// The program whose open command the store holds for ext ("program \"%1\"").
QString storedProgram(const QString &ext)
{
    const QString command = ReadRegString(
        RegistryRoot::ClassesRoot,
        kTypePrefix + ext.toUpper() + QStringLiteral("\\shell\\open\\command"), QString());
    const int quote = command.lastIndexOf(QStringLiteral(" \"%1\""));
    return quote < 0 ? command : command.left(quote);
}

// Another extension of ours that the desktop knows under the same MIME type ("lha" and "lzh")
// keeps the type in the program's entry when ext goes.
bool typeStillUsed(const QString &ext, const QString &desktopId)
{
    const QString mimeType = DesktopAssociations::mimeTypeForExtension(ext);
    RegistryStore &store = RegistryStore::instance();
    for (const QString &key : store.subKeyNames(RegistryRoot::ClassesRoot, QString())) {
        if (!key.startsWith(QLatin1Char('.')) || key.mid(1).compare(ext, Qt::CaseInsensitive) == 0)
            continue;
        const QString other = key.mid(1);
        if (FileAssociations::isAssociatedWithThisProgram(other) &&
            DesktopAssociations::mimeTypeForExtension(other) == mimeType &&
            DesktopAssociations::desktopIdForProgram(storedProgram(other)) == desktopId)
            return true;
    }
    return false;
}

} // namespace

namespace FileAssociations {

QStringList archiveExtensions()
{
    // Only kinds that can be opened now are offered: a directory of its own answers.
    TCakDir2 dir;
    return KindExtensions::associationExtensions(
        [&dir](const QString &extension) { return dir.CanListExtension(extension); });
}

bool isAssociatedWithThisProgram(const QString &ext)
{
    if (ext.isEmpty())
        return false;
    // Read without creating the dot key, so asking leaves no trace in the store.
    const QString dotKey = QLatin1Char('.') + ext.toLower();
    const QString type = RegistryStore::instance()
                             .value(RegistryRoot::ClassesRoot, dotKey, QString())
                             .value_or(QString());
    return type.toUpper() == (kTypePrefix + ext).toUpper();
}

bool associate(const QString &ext, const QString &programFile, const QString &iconFile)
{
    if (ext.isEmpty() || !QFileInfo(programFile).isFile())
        return false;
    RegisterExtension(ext, programFile, iconFile);
    return DesktopAssociations::addAssociation(desktopApplication(programFile), ext);
}

bool dissociate(const QString &ext)
{
    if (!isAssociatedWithThisProgram(ext))
        return false;
    const QString desktopId = DesktopAssociations::desktopIdForProgram(storedProgram(ext));
    UnregisterExtension(ext);
    if (typeStillUsed(ext, desktopId))
        return true;
    return DesktopAssociations::removeAssociation(desktopId, ext);
}

void notifyShell()
{
    DesktopAssociations::notifyChanged();
}

QString kestraProgram(const QString &programFolder)
{
    return programFolder + QStringLiteral("kestra");
}

QString dummyProgram(const QString &programFolder)
{
    return programFolder + QStringLiteral("dummy");
}

bool associateZip(const QString &programFolder, const QString &iconsFolder)
{
    const bool done = associate(QStringLiteral("zip"), kestraProgram(programFolder),
                                iconsFolder + QStringLiteral("_zip.ico"));
    notifyShell();
    return done;
}

bool associateOwnDataFiles(const QString &programFolder, const QString &iconsFolder)
{
    try {
        if (isAssociatedWithThisProgram(QStringLiteral("ksk")))
            return false;
        const QString helper = dummyProgram(programFolder);
        bool done =
            associate(QStringLiteral("kpg"), helper, iconsFolder + QStringLiteral("kpg.ico"));
        done = associate(QStringLiteral("ksk"), helper, iconsFolder + QStringLiteral("ksk.ico")) &&
               done;
        notifyShell();
        return done;
    } catch (...) {
        return false;
    }
}

} // namespace FileAssociations
