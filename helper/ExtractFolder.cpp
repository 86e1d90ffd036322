/*
 * Derives the folder name from the archive's file name: the name without its extension (and
 * without a trailing ".tar"), else without its leading dots, each kept only if isSoundName holds
 * and it differs from the file name; then the file name plus "_files"; then "archive".
 * ExtractFolderPath appends it to the parent and numbers it past existing files.
 */
#include "helper/ExtractFolder.h"

#include "engine/Utilities.h"

#include <QFileInfo>

namespace {

// Empty, ".", ".." or a name with a slash would not name one folder inside the parent.
bool isSoundName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

} // namespace

QString ExtractFolderName(const QString &archiveFileName)
{
    const QString fileName = ExtractFileName(archiveFileName);
    QString name = RemoveExtension(fileName);
    if (name.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        name.chop(4);
    if (isSoundName(name) && name != fileName)
        return name;
    // ".zip", "..zip" and the like: a name that is all extension.
    QString stripped = fileName;
    while (stripped.startsWith(QLatin1Char('.')))
        stripped.remove(0, 1);
    if (isSoundName(stripped) && stripped != fileName)
        return stripped;
    // A file without an extension: its folder needs another name than the file itself.
    if (isSoundName(fileName))
        return fileName + QStringLiteral("_files");
    return QStringLiteral("archive");
}

QString ExtractFolderPath(const QString &parentFolder, const QString &archiveFileName)
{
    const QString base = AppendSlash(parentFolder) + ExtractFolderName(archiveFileName);
    QString candidate = base;
    // Example: for "x.zip" with a file "x" present, "x (2)" is tried next; an existing folder of
    // the name is taken as it is.
    for (int number = 2; QFileInfo(candidate).exists() && !QFileInfo(candidate).isDir(); ++number)
        candidate = base + QStringLiteral(" (%1)").arg(number);
    return AppendSlash(candidate);
}
