/*
 * Builds and runs the modal start-up question that offers to make this program the handler for zip
 * archives. AskAtStartup first asks IsDue, and only then builds the form, runs it with exec and
 * copies its CheckAssociations back into the caller's flag. The yes button runs associateNow,
 * which writes the association and then accepts, while the no button rejects. Both paths end in
 * done, where the check box's state is read before the form closes. showEvent centres the window
 * on its screen.
 */
#include "app/config/AssociationForm.h"

#include "app/config/FileAssociations.h"
#include "app/settings/LanguageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TAssociationForm::TAssociationForm(const QString &languageFile, const QString &programFolder,
                                   const QString &iconsFolder, QWidget *parent)
    : QDialog(parent), m_programFolder(programFolder), m_iconsFolder(iconsFolder)
{
    // A resizable tool window with a title bar but no border buttons: it is answered with its
    // own buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setSizeGripEnabled(true);
    // The theme icon is used when the desktop theme has one, otherwise the style's question icon,
    // and the same icon serves as window icon and as the 32-pixel picture.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-question"),
                                        style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    setWindowIcon(icon);
    setWindowTitle(GetLangText(languageFile, 4006));

    auto *picture = new QLabel(this);
    picture->setPixmap(icon.pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto *reason = new QLabel(GetLangText(languageFile, 4001), this);
    reason->setObjectName(QStringLiteral("reasonLabel"));
    reason->setWordWrap(true);
    auto *question = new QLabel(GetLangText(languageFile, 4002), this);
    question->setObjectName(QStringLiteral("questionLabel"));
    question->setWordWrap(true);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);

    auto *texts = new QVBoxLayout;
    texts->addWidget(reason);
    texts->addWidget(question);
    auto *top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);

    auto *yes = new QPushButton(GetLangText(languageFile, 4003), this);
    yes->setObjectName(QStringLiteral("yesButton"));
    // As the default button, yes is what Enter chooses.
    yes->setDefault(true);
    auto *no = new QPushButton(GetLangText(languageFile, 4004), this);
    no->setObjectName(QStringLiteral("noButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch();

    m_dontAskAgain = new QCheckBox(GetLangText(languageFile, 4005), this);
    m_dontAskAgain->setObjectName(QStringLiteral("dontAskAgainBox"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(m_dontAskAgain);
    setMinimumWidth(340);

    connect(yes, &QPushButton::clicked, this, &TAssociationForm::associateNow);
    connect(no, &QPushButton::clicked, this, &TAssociationForm::reject);
}

void TAssociationForm::associateNow()
{
    // m_associated keeps associateZip's result, but the form is accepted whether or not the
    // association was written.
    m_associated = FileAssociations::associateZip(m_programFolder, m_iconsFolder);
    accept();
}

void TAssociationForm::done(int result)
{
    // accept, reject and Escape all pass through done, so the check box is read here once for
    // every way of answering: checked "don't ask again" turns checking off.
    m_checkAssociations = !m_dontAskAgain->isChecked();
    QDialog::done(result);
}

void TAssociationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // screen() can be null before the window is placed, so the primary screen is the fallback; the
    // move happens after the base showEvent so the frame geometry is the shown one.
    if (const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool TAssociationForm::IsDue(bool checkAssociations)
{
    // The && short-circuits: with checking off, the association is never looked up.
    return checkAssociations &&
           !FileAssociations::isAssociatedWithThisProgram(QStringLiteral("zip"));
}

bool TAssociationForm::AskAtStartup(QWidget *parent, bool &checkAssociations,
                                    const QString &languageFile, const QString &programFolder,
                                    const QString &iconsFolder)
{
    if (!IsDue(checkAssociations))
        return false;
    TAssociationForm form(languageFile, programFolder, iconsFolder, parent);
    form.exec();
    // The caller's flag is updated and true returned even when the answer was no; false means the
    // form was never shown.
    checkAssociations = form.CheckAssociations();
    return true;
}
