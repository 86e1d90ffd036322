/*
 * Builds and runs the repair dialog. The damaged archive goes in Edit1, either passed in by
 * ShowForm or chosen with Button1. Each change of Edit1 proposes a Recover_ file beside it in
 * Edit2 and enables ButtonRep. repair calls ZipRepair::RepairZip on the GUI thread and reports the
 * result in Label3 or in an error box. ShowForm then asks archiveToOpen for the output and gives
 * it to the caller's callback once the dialog is destroyed.
 */
#include "app/utilities/RepairForm.h"

#include "app/windows/ArchiveHost.h"
#include "app/windows/WindowHelpers.h"
#include "engine/KestraError.h"
#include "formats/ziputil/ZipRepair.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TRepairForm::TRepairForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Tool), m_host(host)
{
    // The leading space shows only in the title bar; the browse dialog uses the trimmed title.
    setWindowTitle(QLatin1Char(' ') + host.langText(16001));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    m_edit1 = new QLineEdit(this);
    m_edit1->setObjectName(QStringLiteral("Edit1"));
    m_edit1->setReadOnly(true);
    m_button1 = new QPushButton(QStringLiteral("..."), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    m_button1->setFixedWidth(28);
    m_button1->setAutoDefault(false);
    m_edit2 = new QLineEdit(this);
    m_edit2->setObjectName(QStringLiteral("Edit2"));
    m_edit2->setReadOnly(true);
    grid->addWidget(new QLabel(host.langText(16002), this), 0, 0);
    grid->addWidget(m_edit1, 0, 1);
    grid->addWidget(m_button1, 0, 2);
    grid->addWidget(new QLabel(host.langText(16003), this), 1, 0);
    grid->addWidget(m_edit2, 1, 1, 1, 2);
    layout->addLayout(grid);

    auto *row = new QHBoxLayout;
    m_label3 = new QLabel(this);
    m_label3->setObjectName(QStringLiteral("Label3"));
    QSizePolicy keepPlace = m_label3->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true); // the buttons stay at the right while it is hidden
    m_label3->setSizePolicy(keepPlace);
    m_label3->hide();
    row->addWidget(m_label3, 1);
    m_buttonRep = new QPushButton(host.langText(16004), this);
    m_buttonRep->setObjectName(QStringLiteral("ButtonRep"));
    m_buttonRep->setEnabled(false);
    m_buttonCanc = new QPushButton(host.langText(16005), this);
    m_buttonCanc->setObjectName(QStringLiteral("ButtonCanc"));
    m_buttonCanc->setAutoDefault(false);
    row->addWidget(m_buttonRep);
    row->addWidget(m_buttonCanc);
    layout->addLayout(row);

    connect(m_button1, &QPushButton::clicked, this, &TRepairForm::chooseArchive);
    connect(m_edit1, &QLineEdit::textChanged, this, &TRepairForm::archiveChanged);
    connect(m_buttonRep, &QPushButton::clicked, this, &TRepairForm::repair);
    connect(m_buttonCanc, &QPushButton::clicked, this, &QDialog::close);
    setMinimumWidth(560);
}

void TRepairForm::ShowForm(ArchiveHost &host, const QString &damagedFile,
                           const std::function<void(const QString &)> &openArchive)
{
    QString result;
    {
        TRepairForm form(host, host.mainWindow());
        if (!damagedFile.isEmpty()) {
            form.m_edit1->setText(damagedFile);
            // Setting the text fires archiveChanged, so Edit2 and ButtonRep are ready when the
            // dialog opens. Browsing is disabled to keep this archive as the one repaired.
            form.m_button1->setEnabled(false);
        }
        form.exec();
        result = form.archiveToOpen();
    }
    // Opened once the window is gone: the archive window may itself offer a repair again.
    if (!result.isEmpty() && openArchive)
        openArchive(result);
}

void TRepairForm::chooseArchive()
{
    const std::optional<QString> file = Prompts::current().openFile(
        windowTitle().trimmed(), QFileInfo(m_edit1->text()).absolutePath(),
        QtFileFilters(m_filter).join(QStringLiteral(";;")));
    if (file)
        m_edit1->setText(*file);
}

void TRepairForm::archiveChanged(const QString &text)
{
    // Clearing the field leaves Edit2 and the button as they were.
    if (text.isEmpty())
        return;
    const QFileInfo info(text);
    // For example, "/data/old.zip" gives "/data/Recover_old.zip".
    m_edit2->setText(info.absolutePath() + QStringLiteral("/Recover_") + info.fileName());
    m_buttonRep->setEnabled(true);
}

void TRepairForm::repair()
{
    m_label3->setStyleSheet(QString());
    m_label3->setText(m_host.langText(16006));
    m_label3->show();
    // The repair runs on this thread with no event processing, so the status must be painted now
    // or it stays unseen until the repair ends.
    m_label3->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool written = false;
    QString failure;
    try {
        // Both a false result and an exception count as failure. failure stays empty for the false
        // case, which gets the generic message below.
        written = ZipRepair::RepairZip(m_edit1->text(), m_edit2->text());
    } catch (const KestraError &error) {
        failure = error.message();
    }
    // The wait cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    if (!written) {
        // Nothing was repaired: the status must not say it is under way.
        m_label3->hide();
        Prompts::current().messageBox(
            Prompts::mainCaption(),
            failure.isEmpty() ? QStringLiteral("Cannot repair ") + m_edit1->text() : failure,
            Prompts::Icon::Error, {Prompts::Button::Ok});
        return;
    }
    m_label3->setStyleSheet(QStringLiteral("color: green;"));
    m_label3->setText(m_host.langText(16007));
    // After a success, the browse filter and the cancel caption take texts from the language
    // table. ButtonRep is disabled so the same output is not rebuilt.
    m_filter = m_host.langText(16008);
    m_buttonCanc->setText(m_host.langText(1066));
    m_buttonRep->setEnabled(false);
}

QString TRepairForm::archiveToOpen() const
{
    const QString output = m_edit2->text();
    // Empty when the output does not exist as a file, as after a failed or never-run repair;
    // ShowForm then opens nothing.
    return !output.isEmpty() && QFileInfo(output).isFile() ? output : QString();
}
