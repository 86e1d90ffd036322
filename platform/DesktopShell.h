#pragma once
// Opening files, mailing and launchers through the desktop's own tools (xdg-utils). Programs are
// always started with an argument vector, never through a shell.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace DesktopShell {

// Opens file with its default application without waiting (xdg-open; parameters, when given,
// go to the default application found through its .desktop entry). False when nothing started.
bool openDetached(const QString &file, const QStringList &parameters);

// Starts the default application of file (its .desktop entry's Exec line, else xdg-open) and
// returns the running process to wait on; null when nothing could be started.
std::unique_ptr<QProcess> startDefaultApplication(const QString &file,
                                                  const QStringList &parameters);

// Hands one message with one attachment to the desktop's mail program (xdg-email). Answers
// xdg-email's exit status, or -1 when it could not be started.
int composeMail(const QString &subject, const QString &body, const QString &recipientAddress,
                const QString &attachmentPath);

// Writes a .desktop launcher at linkFile that opens target; its name is target's file name.
bool writeLauncher(const QString &linkFile, const QString &target);

// One argument of a desktop entry's Exec line: double-quoted with its reserved characters
// escaped and "%" doubled. Pass the result through entryString before writing it.
QString execArgument(const QString &arg);
// text as a desktop-entry string value (backslash, new line, tab and return escaped).
QString entryString(const QString &text);

} // namespace DesktopShell
