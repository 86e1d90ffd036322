/*
 * Builds the password dialog's two masked fields and its OK and cancel buttons, and keeps the
 * window open until one of the buttons has decided. m_canClose is the gate: confirm and cancel set
 * it before closing, while the done and closeEvent overrides drop every other request, such as Esc
 * or the close box. showEvent clears both fields and shuts the gate again whenever the window is
 * shown. On success the password is written into the directory's AddOptions.
 */
#include "app/windows/PasswordForm.h"

#include "app/windows/ArchiveHost.h"
#include "engine/CakDir2.h"
#include "platform/Prompts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLineEdit *makeMaskedField(QWidget *parent, const char *name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(220);
    return field;
}
} // namespace

TPasswordForm::TPasswordForm(ArchiveHost &host, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host)
{
    setWindowTitle(host.langText(13001));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(host.langText(13002), this));
    m_first = makeMaskedField(this, "firstPassword");
    layout->addWidget(m_first);
    layout->addWidget(new QLabel(host.langText(13003), this));
    m_second = makeMaskedField(this, "secondPassword");
    layout->addWidget(m_second);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(host.langText(13004), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Neither button is auto-default, so Enter in the first field triggers no button; only the
    // event filter on the second field turns Enter into confirm.
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(host.langText(13009), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TPasswordForm::confirm);
    connect(cancel, &QPushButton::clicked, this, &TPasswordForm::cancel);
    // Enter in the second field confirms; the key goes no further.
    m_second->installEventFilter(this);
    setFixedSize(sizeHint());
}

bool TPasswordForm::AskNewPassword(ArchiveHost &host, QWidget *parent)
{
    TPasswordForm form(host, parent);
    // exec returns Accepted only through confirm, which has stored the password first.
    return form.exec() == Accepted;
}

void TPasswordForm::showEvent(QShowEvent *event)
{
    m_first->clear();
    m_second->clear();
    // Each showing starts with empty fields and with closing refused.
    m_canClose = false;
    m_first->setFocus();
    QDialog::showEvent(event);
}

void TPasswordForm::confirm()
{
    const QString first = m_first->text();
    const QString second = m_second->text();
    // The empty check comes first, so two empty fields give the empty-field message (13005/13006)
    // rather than the mismatch one.
    if (first.isEmpty() || second.isEmpty()) {
        m_first->setFocus();
        showError(13005, 13006);
        return;
    }
    if (first != second) {
        m_canClose = false;
        m_first->setFocus();
        showError(13007, 13008);
        return;
    }
    m_canClose = true;
    m_host.directory().AddOptions.Password = first;
    // QDialog::done is called directly, which skips this class's done override.
    QDialog::done(Accepted);
}

void TPasswordForm::cancel()
{
    m_canClose = true;
    QDialog::done(Rejected);
}

void TPasswordForm::showError(int caption, int text)
{
    Prompts::current().messageBox(m_host.langText(caption), m_host.langText(text),
                                  Prompts::Icon::Error, {Prompts::Button::Ok});
}

// Esc, the close box and any other request to close are refused until a button decided.
void TPasswordForm::done(int result)
{
    // Esc arrives here as reject followed by done(Rejected), and is dropped while m_canClose is
    // false.
    if (m_canClose)
        QDialog::done(result);
}

void TPasswordForm::closeEvent(QCloseEvent *event)
{
    if (m_canClose)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

bool TPasswordForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_second && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Both the main Return key and keypad Enter confirm. Returning true keeps the key from
        // reaching the field and the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
