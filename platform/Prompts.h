#pragma once
// Questions the engine asks the user: message boxes, input boxes and file pickers. kestra and
// dummy install Qt dialogs, kestra-cli a terminal version, tests a scripted double; without
// any, a headless default gives the "no user" answer.

#include <QList>
#include <QString>
#include <optional>

class Prompts
{
public:
    enum class Button { None, Ok, Cancel, Yes, No, YesToAll, NoToAll, Abort, Retry, Ignore };
    enum class Icon { Information, Warning, Error, Question };

    virtual ~Prompts() = default;

    // Shows text with the given buttons; answers the button pressed, Button::None when closed.
    virtual Button messageBox(const QString &caption, const QString &text, Icon icon,
                              const QList<Button> &buttons) = 0;
    // Asks for one line of text; nullopt when cancelled. secret hides what is typed.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &defaultValue, bool secret) = 0;
    // Picks an existing file; filter is in Qt's "Text (*.txt);;All (*)" form.
    virtual std::optional<QString> openFile(const QString &caption, const QString &folder,
                                            const QString &filter) = 0;
    // Picks a folder.
    virtual std::optional<QString> chooseFolder(const QString &caption, const QString &folder) = 0;

    // The prompts in use (never null). set() does not take ownership; null restores the
    // headless default.
    static Prompts &current();
    static void set(Prompts *prompts);

    // Caption of the program's main window, used as the title of some boxes.
    static QString mainCaption();
    static void setMainCaption(const QString &caption);
};

// No user: boxes answer Button::None, input boxes and pickers nullopt.
class HeadlessPrompts : public Prompts
{
public:
    Button messageBox(const QString &, const QString &, Icon, const QList<Button> &) override;
    std::optional<QString> inputBox(const QString &, const QString &, const QString &,
                                    bool) override;
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override;
    std::optional<QString> chooseFolder(const QString &, const QString &) override;
};
