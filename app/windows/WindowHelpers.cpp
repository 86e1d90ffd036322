/*
 * Small helpers shared by the windows: a recursive byte count, trimming of trailing slashes, a
 * push button with an icon, and conversion of a pipe-separated filter list into Qt name filters.
 */
#include "app/windows/WindowHelpers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

qint64 BytesBelow(const QString &path)
{
    const QFileInfo info(path);
    // A plain file gives its own size, and a missing path gives 0.
    if (!info.isDir())
        return info.exists() ? info.size() : 0;
    qint64 total = 0;
    // Hidden and system files are counted, while symbolic links are skipped.
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        total += files.fileInfo().size();
    }
    return total;
}

QString WithoutTrailingSlash(QString folder)
{
    // "/a/b//" becomes "/a/b", while "/" stays as it is.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QPushButton *PictureButton(QWidget *parent, const char *objectName, const char *iconName,
                           QStyle::StandardPixmap fallback)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setIcon(
        QIcon::fromTheme(QString::fromLatin1(iconName), parent->style()->standardIcon(fallback)));
    button->setAutoDefault(false);
    return button;
}

QStringList QtFileFilters(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in description and patterns pairs; a final description without patterns is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns.append(pattern);
            // Example: "Archives (*.zip)|*.ZIP;*.tar" gives "Archives (*.ZIP *.zip *.tar)", with
            // each pattern that has upper-case letters followed by its lower-case form.
            if (pattern.toLower() != pattern)
                patterns.append(pattern.toLower());
        }
        QString description = parts[i];
        // The description often repeats the patterns in brackets; Qt reads the last bracket.
        const qsizetype bracket = description.indexOf(QLatin1String(" ("));
        if (bracket >= 0)
            description.truncate(bracket);
        filters.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters;
}
