#pragma once
// The command line of kestra: its parameters joined into one text, and that text turned into
// the path of a file.

#include <QString>
#include <QStringList>

// Each parameter preceded by one blank, then blanks trimmed at both ends: parameters end up
// joined by single blanks, and a quoted parameter keeps its inner blanks.
QString JoinCommandLine(const QStringList &parameters);

// Relative parameters are made absolute against folder, so that the running instance, whose
// working folder differs, finds them after a hand-off (or names them fully when they are
// missing). URLs stay as they are.
QStringList AbsoluteParameters(const QStringList &parameters, const QString &folder);

// The full path of the existing file or folder that text names: a plain path, a path relative
// to the working folder, or a file:// URL. Empty when text names nothing that exists.
QString ResolveShellPath(const QString &text);

// The names in a joined command line of absolute names: it is cut before every blank that is
// followed by "/", and neighbouring pieces are put together again where the joined text names an
// existing file (a folder or file name with " /" in it).
QStringList SplitAbsolutePaths(const QString &text);
