/*
 * Wraps the terminal for the rest of the program. Text goes to stdout or stderr as UTF-8 and is
 * flushed at once. A single flag records whether a progress line is on stderr, so that the next
 * stderr message or endProgress can wipe it first. Questions print their prompt on stderr and read
 * one line from stdin. When the answer is a secret and stdin is a terminal, an EchoOff guard stops
 * the typed characters from being echoed.
 */
#include "cli/Terminal.h"

#include <cstdio>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace Cli::Terminal {

namespace {

// Set by progress and cleared by endProgress; it is the only state shared by the functions below.
bool g_progressShown = false;

void write(FILE *stream, const QString &text)
{
    // Flushing after every write keeps stdout and stderr output in the order it was written, even
    // when both streams go to the same terminal.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Switches terminal echo off for its lifetime and restores the previous settings after.
class EchoOff
{
public:
    EchoOff()
    {
        // If the settings cannot be read, m_active stays false and the destructor leaves the
        // terminal alone.
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after a hidden answer.
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

bool stdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void out(const QString &text)
{
    write(stdout, text);
}

// The carriage return and the erase-to-end-of-line sequence blank the progress line but leave the
// cursor on it, so the next output overwrites it.
void endProgress()
{
    if (!g_progressShown)
        return;
    g_progressShown = false;
    write(stderr, QStringLiteral("\r\033[K"));
}

void err(const QString &text)
{
    endProgress();
    write(stderr, text);
}

void progress(const QString &text)
{
    write(stderr, QStringLiteral("\r\033[K") + text);
    g_progressShown = true;
}

std::optional<QString> ask(const QString &prompt, bool secret)
{
    err(prompt);
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = -1;
    // The guard lives only inside this block, so echo comes back as soon as the line has been
    // read.
    if (secret && stdinIsTerminal()) {
        EchoOff echoOff;
        length = getline(&line, &capacity, stdin);
    } else {
        length = getline(&line, &capacity, stdin);
    }
    std::optional<QString> answer;
    if (length >= 0) {
        // A last line without a line end is kept whole; only a trailing newline is dropped.
        if (length > 0 && line[length - 1] == '\n')
            --length;
        answer = QString::fromUtf8(line, qsizetype(length));
    }
    // getline allocates the buffer itself, so it is freed on every path, including end of input.
    std::free(line);
    return answer;
}

} // namespace Cli::Terminal
