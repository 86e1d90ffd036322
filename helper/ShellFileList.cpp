/*
 * Parses the "?"-terminated fields of the add switches and derives the paths and byte count the
 * add needs. parse() fills ArchiveName, Folder and Items. files(), archivePath() and
 * plannedBytes() all prefix Folder to what they build.
 */
#include "helper/ShellFileList.h"

#include "app/windows/WindowHelpers.h"
#include "engine/Utilities.h"

namespace {
const QString AllFiles = QStringLiteral("/*.*");
} // namespace

ShellFileList ShellFileList::parse(const QString &switchData)
{
    ShellFileList list;
    // For example, "a.zip?/home/u?x?y" splits into "a.zip", "/home/u", "x" and "y", and the next
    // line drops "y".
    QStringList fields = switchData.split(QLatin1Char('?'));
    // The text after the last "?" is not followed by one: it is no field.
    fields.removeLast();
    if (!fields.isEmpty())
        list.ArchiveName = fields.takeFirst();
    if (!fields.isEmpty())
        list.Folder = AppendSlash(fields.takeFirst());
    for (const QString &item : std::as_const(fields))
        if (!item.isEmpty())
            list.Items << item;
    return list;
}

QString ShellFileList::archivePath() const
{
    return Folder + ArchiveName;
}

QStringList ShellFileList::files() const
{
    QStringList paths;
    for (const QString &item : Items)
        paths << Folder + item;
    return paths;
}

qint64 ShellFileList::plannedBytes() const
{
    qint64 total = 0;
    for (const QString &item : Items) {
        const QString path = Folder + item;
        total += TotalSizeOf(path.endsWith(AllFiles) ? path.chopped(AllFiles.size()) : path);
    }
    return total;
}

bool ShellFileList::isUsable() const
{
    return !Items.isEmpty() && !Folder.isEmpty() && !ArchiveName.isEmpty() &&
           !ArchiveName.contains(QLatin1Char('/')) && ArchiveName != QLatin1String(".") &&
           ArchiveName != QLatin1String("..");
}

qint64 ShellFileList::TotalSizeOf(const QString &path)
{
    return BytesBelow(path);
}
