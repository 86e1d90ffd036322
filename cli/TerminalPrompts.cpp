/*
 * Asks the engine's questions on the terminal. Each question first checks the answers preset from
 * the command line, matched by caption. When stdin is not a terminal, the question's text is shown
 * on stderr and the answer comes from the HeadlessPrompts member. Otherwise the prompt goes
 * through Terminal::ask, and the typed text is matched against a fixed table of button words.
 */
#include "cli/TerminalPrompts.h"

#include "cli/Terminal.h"

namespace Cli {

namespace {

// The word typed for a button and the label shown for it.
struct ButtonText
{
    Prompts::Button button;
    const char *answer;
    const char *label;
};

// The order here sets the order of the labels in the prompt. The answers are compared
// case-sensitively, so "A" (yes to all) and "a" (abort) are different buttons, and so are "N" and
// "n".
constexpr ButtonText kButtonTexts[] = {
    {Prompts::Button::Ok, "o", "[o]k"},
    {Prompts::Button::Cancel, "c", "[c]ancel"},
    {Prompts::Button::Yes, "y", "[y]es"},
    {Prompts::Button::No, "n", "[n]o"},
    {Prompts::Button::YesToAll, "A", "yes to [A]ll"},
    {Prompts::Button::NoToAll, "N", "[N]o to all"},
    {Prompts::Button::Abort, "a", "[a]bort"},
    {Prompts::Button::Retry, "r", "[r]etry"},
    {Prompts::Button::Ignore, "i", "[i]gnore"},
};

QString titleLine(const QString &caption, const QString &text)
{
    // With an empty caption only the text is shown; otherwise "caption: text".
    return caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
}

} // namespace

void TerminalPrompts::presetAnswer(const QString &caption, Button button)
{
    m_preset.append({caption, button});
}

Prompts::Button TerminalPrompts::messageBox(const QString &caption, const QString &text, Icon icon,
                                            const QList<Button> &buttons)
{
    // The first preset whose caption matches wins, but only if its button is one of those offered;
    // otherwise the question is asked as usual.
    for (const auto &[presetCaption, button] : m_preset)
        if (presetCaption == caption && buttons.contains(button))
            return button;
    const QString prefix = icon == Icon::Error ? QStringLiteral("error: ") : QString();
    // With no buttons there is nothing to choose, so even on a terminal the message is only
    // printed and the headless answer is returned.
    if (!Terminal::stdinIsTerminal() || buttons.isEmpty()) {
        Terminal::err(prefix + titleLine(caption, text) + QLatin1Char('\n'));
        return m_headless.messageBox(caption, text, icon, buttons);
    }
    QStringList labels;
    for (const ButtonText &entry : kButtonTexts) {
        if (buttons.contains(entry.button))
            labels.append(QString::fromLatin1(entry.label));
    }
    const QString prompt = prefix + titleLine(caption, text) + QStringLiteral(" (") +
                           labels.join(QStringLiteral(", ")) + QStringLiteral(") ");
    // An answer that matches no offered button asks again, for example "x" when only yes and no
    // are offered.
    for (;;) {
        const std::optional<QString> answer = Terminal::ask(prompt);
        // At end of input, for example after Ctrl-D, None is returned instead of asking forever.
        if (!answer)
            return Button::None;
        const QString typed = answer->trimmed();
        for (const ButtonText &entry : kButtonTexts) {
            if (buttons.contains(entry.button) && typed == QLatin1String(entry.answer))
                return entry.button;
        }
        // A single button needs no choice: any answer, even an empty line, takes it.
        if (buttons.size() == 1)
            return buttons.first();
    }
}

std::optional<QString> TerminalPrompts::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &defaultValue, bool secret)
{
    if (!Terminal::stdinIsTerminal()) {
        Terminal::err(titleLine(caption, prompt) + QStringLiteral(" (no terminal to ask)\n"));
        return m_headless.inputBox(caption, prompt, defaultValue, secret);
    }
    QString shown = titleLine(caption, prompt);
    // A secret's default is never shown, so it does not appear on screen.
    if (!defaultValue.isEmpty() && !secret)
        shown += QStringLiteral(" [") + defaultValue + QLatin1Char(']');
    const std::optional<QString> answer = Terminal::ask(shown + QStringLiteral(": "), secret);
    // An empty line takes the default, except for secrets: there an empty line stays an empty
    // answer.
    if (answer && answer->isEmpty() && !secret)
        return defaultValue;
    return answer;
}

std::optional<QString> TerminalPrompts::openFile(const QString &caption, const QString &folder,
                                                 const QString &filter)
{
    if (!Terminal::stdinIsTerminal())
        return m_headless.openFile(caption, folder, filter);
    const std::optional<QString> answer =
        Terminal::ask(titleLine(caption, QStringLiteral("file name: ")));
    // An empty or blank line counts as no choice, the same as end of input.
    if (!answer || answer->trimmed().isEmpty())
        return std::nullopt;
    return answer->trimmed();
}

std::optional<QString> TerminalPrompts::chooseFolder(const QString &caption, const QString &folder)
{
    if (!Terminal::stdinIsTerminal())
        return m_headless.chooseFolder(caption, folder);
    const std::optional<QString> answer =
        Terminal::ask(titleLine(caption, QStringLiteral("folder [%1]: ").arg(folder)));
    if (!answer)
        return std::nullopt;
    // A blank answer keeps the suggested folder, which the prompt shows in brackets.
    return answer->trimmed().isEmpty() ? folder : answer->trimmed();
}

} // namespace Cli
