#include "app/windows/WindowHelpers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>

qint64 BytesBelow(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return info.exists() ? info.size() : 0;
    qint64 total = 0;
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
