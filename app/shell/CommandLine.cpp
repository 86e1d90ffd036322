/*
 * Turns kestra's command-line parameters into one text and back into paths. JoinCommandLine and
 * AbsoluteParameters prepare what is passed on, and ResolveShellPath checks one name against the
 * file system. SplitAbsolutePaths recovers several absolute names from a joined text, using the
 * file system to tell where a name with " /" in it really ends.
 */
#include "app/shell/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString JoinCommandLine(const QStringList &parameters)
{
    QString joined;
    for (const QString &parameter : parameters)
        joined += QLatin1Char(' ') + parameter;
    return joined.trimmed();
}

QStringList AbsoluteParameters(const QStringList &parameters, const QString &folder)
{
    QStringList result;
    for (const QString &parameter : parameters) {
        const QFileInfo info(QDir(folder), parameter);
        const bool relative = !parameter.isEmpty() && QFileInfo(parameter).isRelative() &&
                              !parameter.startsWith(QStringLiteral("file:"));
        result.append(relative ? QDir::cleanPath(info.absoluteFilePath()) : parameter);
    }
    return result;
}

QString ResolveShellPath(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QString path = text;
    if (text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (!url.isValid() || !url.isLocalFile())
            return QString();
        path = url.toLocalFile();
    }
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

QStringList SplitAbsolutePaths(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Each cut drops the blank itself, because start moves to at + 1: "/a.zip /b.zip" gives
    // "/a.zip" and "/b.zip".
    for (qsizetype at = text.indexOf(QStringLiteral(" /")); at >= 0;
         at = text.indexOf(QStringLiteral(" /"), at + 1)) {
        pieces << text.mid(start, at - start);
        start = at + 1;
    }
    pieces << text.mid(start);
    QStringList names;
    for (const QString &piece : std::as_const(pieces)) {
        if (piece.trimmed().isEmpty())
            continue;
        // Example: with a folder "/tmp/old " holding c.zip, "/tmp/old /c.zip" first splits into
        // "/tmp/old" and "/c.zip". "/tmp/old" is not a file and the rejoined text exists, so the
        // single name is restored.
        if (!names.isEmpty() && !QFileInfo(names.last()).isFile() &&
            QFileInfo(names.last() + QLatin1Char(' ') + piece).exists())
            names.last() += QLatin1Char(' ') + piece;
        else
            names << piece;
    }
    return names;
}
