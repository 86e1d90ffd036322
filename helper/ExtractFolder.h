#pragma once
// The folder an archive is extracted into when "Crea una cartella con il nome del file" is on:
// beside the archive, named after it without its extension. A double extension of the tar
// family goes as a whole ("x.tar.gz" -> "x", "x.tgz" -> "x"). The name is never empty and
// never leads out of the archive's folder: a name that would (".zip", "..zip") falls back to
// the file name without its leading dots, then to "archive". When a file (not a folder) already
// has the name, " (2)", " (3)"... are added until the name is free or a folder.

#include <QString>

// The folder's name alone.
QString ExtractFolderName(const QString &archiveFileName);
// The folder's full path below parentFolder (ending in "/"), ending in "/".
QString ExtractFolderPath(const QString &parentFolder, const QString &archiveFileName);
