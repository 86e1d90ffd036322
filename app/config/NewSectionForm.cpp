/*
 * Asks for one line of text in a small modal tool window. The constructor binds the dialog to the
 * caller's string by reference, and Create or Enter copies the box's text into that string and
 * accepts. Ask's caller therefore reads the answer from the string it passed. Ask empties that
 * string beforehand, so a prompt closed any other way yields an empty result.
 */
#include "app/config/NewSectionForm.h"

#include "app/settings/LanguageFile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TNewSectionForm::TNewSectionForm(QString &lastPassword, const QString &languageFile,
                                 QWidget *parent)
    : QDialog(parent), m_lastPassword(lastPassword)
{
    setObjectName(QStringLiteral("TNewSectionForm"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_create = new QPushButton(GetLangText(languageFile, 12001), this);
    m_create->setObjectName(QStringLiteral("CreateButton"));
    // Not an auto-default button, so Enter in the box is handled by returnPressed alone and the
    // text is not taken twice.
    m_create->setAutoDefault(false);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_create);
    resize(300, sizeHint().height());
    const auto take = [this] {
        m_lastPassword = m_name->text();
        accept();
    };
    connect(m_create, &QPushButton::clicked, this, take);
    connect(m_name, &QLineEdit::returnPressed, this, take);
}

void TNewSectionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centred on the owner's top-level window only after the base class has shown the frame, so
    // frameGeometry is known.
    if (QWidget *owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    m_name->setFocus();
}

QString TNewSectionForm::Ask(QWidget *parent, QString &lastPassword, const QString &languageFile,
                             const QString &title, const QString &buttonCaption,
                             const QString &text)
{
    lastPassword.clear();
    TNewSectionForm prompt(lastPassword, languageFile, parent);
    prompt.setWindowTitle(title);
    if (!buttonCaption.isEmpty())
        prompt.m_create->setText(buttonCaption);
    prompt.m_name->setText(text);
    prompt.exec();
    return lastPassword;
}
