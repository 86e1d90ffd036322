/*
 * Computes the user and program folders from environment variables, Qt's standard locations and
 * /proc, and makes folders that only this user can enter. withSlash is applied to every folder
 * answer, so callers can append names directly. The program folder can be replaced through a
 * file-level static string, where empty means no override.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString &programFolderOverride()
{
    static QString folder;
    return folder;
}

QString withSlash(const QString &folder)
{
    // Empty stays empty, so an unset folder never turns into "/".
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

QString homeFolder()
{
    // HOME is preferred; QDir::homePath is used only when HOME is unset or empty.
    const QString home = qEnvironmentVariable("HOME");
    return withSlash(home.isEmpty() ? QDir::homePath() : home);
}

// Qt reads user-dirs.dirs itself; when the folder it names is the home folder (no entry), the
// conventional name below home is used instead.
QString userFolder(QStandardPaths::StandardLocation location, const QString &fallbackName)
{
    const QString found = QStandardPaths::writableLocation(location);
    // Both sides are cleaned and slashed before comparing, so "/home/u" and "/home/u/" count as
    // the same folder.
    if (found.isEmpty() ||
        withSlash(QDir::cleanPath(found)) == withSlash(QDir::cleanPath(homeFolder())))
        return homeFolder() + fallbackName + QLatin1Char('/');
    return withSlash(found);
}

} // namespace

namespace Folders {

QString programPath()
{
    // Resolved once: the link walk costs about ten system calls and the file does not move.
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return withSlash(QFileInfo(programPath()).absolutePath());
}

void setProgramFolderOverride(const QString &folder)
{
    programFolderOverride() = withSlash(folder);
}

QString configHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return withSlash(config);
    return homeFolder() + QStringLiteral(".config/");
}

QString settingsFolder()
{
    return configHome() + QStringLiteral("Kestra3/");
}

QString systemTempFolder()
{
    const QString temp = qEnvironmentVariable("TMPDIR");
    return withSlash(temp.isEmpty() ? QStringLiteral("/tmp") : temp);
}

bool makePrivateFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QByteArray path = QFile::encodeName(clean);
    // Only the parents are created with default permissions; the folder itself is made below with
    // 0700.
    if (!QDir().mkpath(QFileInfo(clean).absolutePath()))
        return false;
    // The result is not checked because an existing folder is acceptable; the lstat below decides
    // either way.
    mkdir(path.constData(), 0700);
    struct stat info = {};
    // lstat does not follow links, so a symbolic link fails the directory test even when it points
    // to a folder of ours; a folder owned by another user fails the owner test.
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    // Any group or other bit forces 0700: mode 0755 leaves 055 in those bits and is narrowed,
    // while 0700 passes untouched.
    if ((info.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString documentsFolder()
{
    return userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"));
}

QString desktopFolder()
{
    return userFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"));
}

} // namespace Folders
