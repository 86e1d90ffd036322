/*
 * Each prompt appends a Question to asked and then pops the front of its queue. Message boxes use
 * buttonAnswers, while input boxes and file and folder pickers all share textAnswers through
 * nextText. Tests must therefore queue text answers in the order those prompts come.
 */
#include "platform/ScriptedPrompts.h"

Prompts::Button ScriptedPrompts::messageBox(const QString &caption, const QString &text, Icon,
                                            const QList<Button> &buttons)
{
    asked.append({QStringLiteral("message"), caption, text, buttons});
    // An empty queue answers Button::None.
    if (buttonAnswers.empty())
        return Button::None;
    const Button answer = buttonAnswers.front();
    buttonAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &, bool)
{
    // The default value and the secret flag are not recorded; the prompt goes in Question::text,
    // as the folder does for the pickers.
    return nextText(QStringLiteral("input"), caption, prompt);
}

std::optional<QString> ScriptedPrompts::openFile(const QString &caption, const QString &folder,
                                                 const QString &)
{
    return nextText(QStringLiteral("file"), caption, folder);
}

std::optional<QString> ScriptedPrompts::chooseFolder(const QString &caption, const QString &folder)
{
    return nextText(QStringLiteral("folder"), caption, folder);
}

std::optional<QString> ScriptedPrompts::nextText(const QString &kind, const QString &caption,
                                                 const QString &text)
{
    asked.append({kind, caption, text, {}});
    std::optional<QString> answer;
    if (!textAnswers.empty()) {
        // A queued nullopt is handed on as nullopt, the same as an empty queue; swap moves the
        // queued answer out before the front is popped.
        answer.swap(textAnswers.front());
        textAnswers.pop_front();
    }
    return answer;
}
