#pragma once
// A Prompts double for tests: answers come from queues filled in advance, every question asked
// is recorded. An empty queue gives the headless answer.

#include "platform/Prompts.h"

#include <QStringList>
#include <deque>

class ScriptedPrompts : public Prompts
{
public:
    struct Question
    {
        QString kind; // "message", "input", "file", "folder"
        QString caption;
        QString text;
        QList<Button> buttons;
    };

    std::deque<Button> buttonAnswers;
    std::deque<std::optional<QString>> textAnswers; // input boxes, file and folder pickers
    QList<Question> asked;

    Button messageBox(const QString &caption, const QString &text, Icon icon,
                      const QList<Button> &buttons) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &defaultValue, bool secret) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override;
    std::optional<QString> chooseFolder(const QString &caption, const QString &folder) override;

private:
    std::optional<QString> nextText(const QString &kind, const QString &caption,
                                    const QString &text);
};

// Installs a ScriptedPrompts for the lifetime of a scope.
class ScopedPrompts
{
public:
    explicit ScopedPrompts(Prompts *prompts) { Prompts::set(prompts); }
    ~ScopedPrompts() { Prompts::set(nullptr); }
};
