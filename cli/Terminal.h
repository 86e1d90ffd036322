#pragma once
// The terminal kestra-cli talks to: output on stdout and stderr, questions read from stdin,
// secret input with echo switched off, and one progress line that other output clears first.

#include <QString>
#include <optional>

namespace Cli::Terminal {

bool stdinIsTerminal();
bool stderrIsTerminal();

// Writes text as UTF-8. Everything written to stderr first clears a pending progress line.
void out(const QString &text);
void err(const QString &text);

// Shows prompt on stderr and reads one line from stdin (without its line end); nullopt at end
// of input. With secret set, echo is switched off while the line is typed.
std::optional<QString> ask(const QString &prompt, bool secret = false);

// Replaces the progress line on stderr with text (no line end).
void progress(const QString &text);
// Ends the progress line, if one is shown.
void endProgress();

} // namespace Cli::Terminal
