/*
 * Answers the Prompts questions with modal Qt dialogs parented to the owner widget. ButtonMap
 * pairs each Prompts button with a QMessageBox standard button and is walked both ways: to add the
 * requested buttons, and to turn the pressed one back into a Prompts value. The input, file and
 * folder questions return no value when their dialog gives nothing back.
 */
#include "app/shell/WidgetPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <utility>

namespace {

// A button missing from this table is neither shown nor returned.
constexpr std::pair<Prompts::Button, QMessageBox::StandardButton> ButtonMap[] = {
    {Prompts::Button::Ok, QMessageBox::Ok},
    {Prompts::Button::Cancel, QMessageBox::Cancel},
    {Prompts::Button::Yes, QMessageBox::Yes},
    {Prompts::Button::No, QMessageBox::No},
    {Prompts::Button::YesToAll, QMessageBox::YesToAll},
    {Prompts::Button::NoToAll, QMessageBox::NoToAll},
    {Prompts::Button::Abort, QMessageBox::Abort},
    {Prompts::Button::Retry, QMessageBox::Retry},
    {Prompts::Button::Ignore, QMessageBox::Ignore},
};

QMessageBox::Icon boxIcon(Prompts::Icon icon)
{
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four listed icons.
    return QMessageBox::NoIcon;
}

} // namespace

Prompts::Button WidgetPrompts::messageBox(const QString &caption, const QString &text, Icon icon,
                                          const QList<Button> &buttons)
{
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton, m_owner);
    // Buttons are added in the caller's order, each matched against every table row.
    for (const Button button : buttons) {
        for (const auto &[ours, qt] : ButtonMap) {
            if (ours == button)
                box.addButton(qt);
        }
    }
    // An empty list still gets an Ok button so the box can be closed.
    if (buttons.isEmpty())
        box.addButton(QMessageBox::Ok);
    // exec returns the pressed standard button's value; a result that matches no table row gives
    // Button::None.
    const int pressed = box.exec();
    for (const auto &[ours, qt] : ButtonMap) {
        if (qt == pressed)
            return ours;
    }
    return Button::None;
}

std::optional<QString> WidgetPrompts::inputBox(const QString &caption, const QString &prompt,
                                               const QString &defaultValue, bool secret)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_owner, caption, prompt,
                              secret ? QLineEdit::Password : QLineEdit::Normal, defaultValue, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> WidgetPrompts::openFile(const QString &caption, const QString &folder,
                                               const QString &filter)
{
    const QString file = QFileDialog::getOpenFileName(m_owner, caption, folder, filter);
    // An empty name, as from cancelling, becomes no value rather than an empty path.
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

std::optional<QString> WidgetPrompts::chooseFolder(const QString &caption, const QString &folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_owner, caption, folder);
    // An empty result becomes no value, like openFile.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
