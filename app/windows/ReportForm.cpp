/*
 * Builds a resizable tool window with a close button and a non-wrapping, fixed-pitch text area
 * that holds the given lines one per row. ShowReport runs it modally over the main window, and any
 * edits are lost when it returns.
 */
#include "app/windows/ReportForm.h"

#include "app/windows/ArchiveHost.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TReportForm::TReportForm(ArchiveHost &host, const QStringList &lines, QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setWindowTitle(host.langText(17001));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("reportText"));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    // Courier New is tried first, and the system's fixed-pitch font is used where it is missing.
    font.setFamilies({QStringLiteral("Courier New"),
                      QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    m_text->setFont(font);
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Plain text: a message holding markup characters is shown as it is.
    m_text->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(m_text);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(host.langText(1107), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    // The button has the reject role, so clicking it closes the window just as Esc does.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(buttons);
    resize(520, 300);
}

QStringList TReportForm::shownLines() const
{
    const QString text = m_text->toPlainText();
    // Splitting empty text would give one empty string, so an empty area is returned as an empty
    // list instead. A report of a single empty line therefore also reads back as empty.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TReportForm::ShowReport(ArchiveHost &host, const QStringList &lines)
{
    // The parent is always the main window.
    TReportForm form(host, lines, host.mainWindow());
    form.exec();
}
