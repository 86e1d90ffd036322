/*
 * Builds the statistics dialog from figures that were already read. The constructor adds one
 * selectable label per figure to a form layout through addRow, and each label gets an object name.
 * When Error is set, only the archive row and an error label are shown. Sizes read as
 * FormatSizeKb's text followed by the exact byte count in the user's locale.
 */
#include "StatsWindow.h"

#include "engine/Utilities.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

QString bytesText(qint64 bytes)
{
    // For example, 2048 bytes in an English locale gives FormatSizeKb's text followed by " (2,048
    // bytes)".
    return FormatSizeKb(bytes) + QStringLiteral(" (") + QLocale().toString(bytes) +
           QStringLiteral(" bytes)");
}

} // namespace

StatsWindow::StatsWindow(const QString &archiveName, const ArchiveStatistics &statistics,
                         QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("statsWindow"));
    setWindowTitle(QStringLiteral("Archive statistics"));
    auto *layout = new QVBoxLayout(this);
    // The form is created without a parent, and addLayout on the next line gives it to the
    // vertical layout. m_form must be set before any addRow call.
    m_form = new QFormLayout;
    layout->addLayout(m_form);

    addRow(QStringLiteral("Archive:"), archiveName.isEmpty() ? QStringLiteral("-") : archiveName,
           "archiveValue");
    if (!statistics.Error.isEmpty()) {
        auto *error = new QLabel(statistics.Error, this);
        error->setObjectName(QStringLiteral("errorLabel"));
        layout->addWidget(error);
    } else {
        const QLocale locale;
        addRow(QStringLiteral("Files:"), locale.toString(statistics.Files), "filesValue");
        addRow(QStringLiteral("Folders:"), locale.toString(statistics.Folders), "foldersValue");
        addRow(QStringLiteral("Unpacked size:"), bytesText(statistics.Size), "sizeValue");
        // A packed size of 0 means the format reports none, so a phrase is shown instead of "0
        // bytes".
        addRow(QStringLiteral("Packed size:"),
               statistics.PackedSize > 0 ? bytesText(statistics.PackedSize)
                                         : QStringLiteral("not reported by this kind of archive"),
               "packedValue");
        addRow(QStringLiteral("Archive file:"), bytesText(statistics.ArchiveFileSize),
               "archiveSizeValue");
        // The caption follows RatioPercent, which divides the archive file's size instead when no
        // packed size was reported.
        addRow(statistics.PackedSize > 0 ? QStringLiteral("Packed / unpacked:")
                                         : QStringLiteral("Archive file / unpacked:"),
               locale.toString(statistics.RatioPercent(), 'f', 1) + QStringLiteral(" %"),
               "ratioValue");
        addRow(QStringLiteral("Encrypted files:"), locale.toString(statistics.Encrypted),
               "encryptedValue");
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The dialog has only OK, and accepting it ends the exec that shows it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void StatsWindow::addRow(const QString &caption, const QString &value, const char *objectName)
{
    auto *label = new QLabel(value, this);
    label->setObjectName(QLatin1String(objectName));
    // Values can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(caption, label);
}
