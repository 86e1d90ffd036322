/*
 * Builds a small tool window with a masked field and OK and cancel buttons, and keeps the typed
 * text as the answer only when it closes through accept. accept stores the field's text and closes
 * through the base done, while the overridden done clears the answer for every other result. Ask
 * shows it modally and returns that answer.
 */
#include "app/windows/GetPasswordForm.h"

#include "app/windows/ArchiveHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TGetPasswordForm::TGetPasswordForm(ArchiveHost &host, QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setWindowTitle(host.langText(10001));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(host.langText(10002), this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("passwordField"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMinimumWidth(240);
    layout->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(host.langText(10003), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(host.langText(10004), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Enter in the field is taken here so it never reaches another default button.
    connect(m_field, &QLineEdit::returnPressed, this, &TGetPasswordForm::accept);
    connect(ok, &QPushButton::clicked, this, &TGetPasswordForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TGetPasswordForm::reject);
}

void TGetPasswordForm::accept()
{
    m_lastPassword = m_field->text();
    QDialog::done(Accepted);
}

void TGetPasswordForm::done(int result)
{
    // Every close other than "OK" (Annulla, Esc, the close box) answers an empty password.
    if (result != Accepted)
        m_lastPassword.clear();
    QDialog::done(result);
}

QString TGetPasswordForm::Ask(ArchiveHost &host)
{
    TGetPasswordForm form(host, host.mainWindow());
    form.exec();
    // An empty return looks the same whether the user cancelled or confirmed an empty field.
    return form.LastPassword();
}
