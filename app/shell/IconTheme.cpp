/*
 * Sets an icon theme only when none is set or the theme is "hicolor". breeze is tried before
 * Adwaita, and in each search path a theme counts as installed when its index.theme file exists.
 */
#include "app/shell/IconTheme.h"

#include <QFile>
#include <QIcon>

void ChooseIconTheme()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    for (const QString &theme : {QStringLiteral("breeze"), QStringLiteral("Adwaita")}) {
        for (const QString &root : QIcon::themeSearchPaths()) {
            if (QFile::exists(root + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}
