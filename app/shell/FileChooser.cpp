#include "app/shell/FileChooser.h"

#include <QFileDialog>

namespace {
FileChooser *g_chooser = nullptr;
}

FileChooser &FileChooser::current()
{
    static DialogFileChooser dialogs;
    return g_chooser ? *g_chooser : dialogs;
}

void FileChooser::set(FileChooser *chooser)
{
    g_chooser = chooser;
}

QStringList DialogFileChooser::openFiles(QWidget *owner, const QString &folder,
                                         const QStringList &filters)
{
    return QFileDialog::getOpenFileNames(owner, QString(), folder,
                                         filters.join(QStringLiteral(";;")));
}

std::optional<FileChooser::SaveAnswer>
DialogFileChooser::saveFile(QWidget *owner, const QString &folder, const QStringList &filters)
{
    QFileDialog dialog(owner, QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SaveAnswer{dialog.selectedFiles().first(),
                      int(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

QStringList QtFileFilters(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns.append(pattern);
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
