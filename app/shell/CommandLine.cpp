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
        const bool relativeFile = QFileInfo(parameter).isRelative() &&
                                  !parameter.startsWith(QStringLiteral("file:")) && info.exists();
        result.append(relativeFile ? info.absoluteFilePath() : parameter);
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
