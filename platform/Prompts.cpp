/*
 * Keeps the process-wide prompt implementation and the main caption in file-level state. current
 * answers the installed prompts or a static headless instance whose answers stand for no user
 * being present.
 */
#include "platform/Prompts.h"

namespace {

// Not owned: whoever installs it must keep it alive, or set null before destroying it.
Prompts *g_current = nullptr;

QString &captionText()
{
    static QString caption = QStringLiteral("Kestra");
    return caption;
}

} // namespace

Prompts &Prompts::current()
{
    static HeadlessPrompts headless;
    return g_current ? *g_current : headless;
}

void Prompts::set(Prompts *prompts)
{
    g_current = prompts;
}

QString Prompts::mainCaption()
{
    return captionText();
}

void Prompts::setMainCaption(const QString &caption)
{
    captionText() = caption;
}

Prompts::Button HeadlessPrompts::messageBox(const QString &, const QString &, Icon,
                                            const QList<Button> &)
{
    return Button::None;
}

std::optional<QString> HeadlessPrompts::inputBox(const QString &, const QString &, const QString &,
                                                 bool)
{
    return std::nullopt;
}

std::optional<QString> HeadlessPrompts::openFile(const QString &, const QString &, const QString &)
{
    return std::nullopt;
}

std::optional<QString> HeadlessPrompts::chooseFolder(const QString &, const QString &)
{
    return std::nullopt;
}
