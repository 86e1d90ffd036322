/*
 * Keeps the one chooser the program asks for file names. current() returns an installed chooser
 * when one is set, and otherwise a function-local DialogFileChooser that wraps QFileDialog for
 * opening several files and saving one.
 */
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
    // The filter index is one-based: the first filter gives 1, and a selected filter not found in
    // the list gives 0.
    return SaveAnswer{dialog.selectedFiles().first(),
                      int(filters.indexOf(dialog.selectedNameFilter())) + 1};
}
