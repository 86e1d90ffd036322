#pragma once
// The engine's questions (message boxes, input boxes, file and folder pickers) asked on the
// terminal. When stdin is not a terminal nobody can answer, so the headless answers are given
// after the question's text has been shown.

#include "platform/Prompts.h"

namespace Cli {

class TerminalPrompts : public Prompts
{
public:
    Button messageBox(const QString &caption, const QString &text, Icon icon,
                      const QList<Button> &buttons) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &defaultValue, bool secret) override;
    std::optional<QString> openFile(const QString &caption, const QString &folder,
                                    const QString &filter) override;
    std::optional<QString> chooseFolder(const QString &caption, const QString &folder) override;

    // The command line already answered the question with this caption: it is not asked.
    void presetAnswer(const QString &caption, Button button);

private:
    HeadlessPrompts m_headless;
    QList<QPair<QString, Button>> m_preset;
};

// Installs prompts as Prompts::current() for the lifetime of a scope.
class PromptsInstaller
{
public:
    explicit PromptsInstaller(Prompts *prompts) { Prompts::set(prompts); }
    ~PromptsInstaller() { Prompts::set(nullptr); }
    PromptsInstaller(const PromptsInstaller &) = delete;
    PromptsInstaller &operator=(const PromptsInstaller &) = delete;
};

} // namespace Cli
