/*
 * Overrides the four Prompts questions; each dialog is parented to the widget given at
 * construction.
 */
#pragma once
// The questions of the engine asked with Qt dialogs, owned by the main window.

#include "platform/Prompts.h"

class QWidget;

class WidgetPrompts : public Prompts
{
public:
    explicit WidgetPrompts(QWidget *owner) : m_owner(owner) {}

    Button messageBox(const QString &caption, const QString &text, Icon icon,
                      const QList<Button> &buttons) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &defaultValue, bool secret) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override;
    std::optional<QString> chooseFolder(const QString &caption, const QString &folder) override;

private:
    // Not owned: the widget must outlive these prompts, and a null owner gives dialogs with no
    // parent.
    QWidget *m_owner;
};
