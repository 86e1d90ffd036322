#pragma once
// The file list of dummy's add switches: fields each followed by one "?": the proposed archive
// name, the folder the items live in (ending in "/"), then one field per item relative to that
// folder. An item counts only when a "?" follows it; a folder may be written as its name
// followed by "/*.*".

#include <QString>
#include <QStringList>

struct ShellFileList
{
    QString ArchiveName; // first field
    QString Folder;      // second field, with a trailing "/" added when it lacks one
    QStringList Items;   // the complete item fields after the second, in order

    static ShellFileList parse(const QString &switchData);

    // Folder + ArchiveName.
    QString archivePath() const;
    // Folder + item for every item: what goes into AddOptions.Files.
    QStringList files() const;
    // Bytes the add is planned to read: TotalSizeOf every item (a "/*.*" item without those
    // four characters).
    qint64 plannedBytes() const;
    // False when there is nothing to add or the archive name cannot be a file in Folder (empty,
    // holding "/", or "." or "..").
    bool isUsable() const;

    // 0 when nothing exists at path; a file's size; for a folder the sizes of all files below.
    static qint64 TotalSizeOf(const QString &path);
};
