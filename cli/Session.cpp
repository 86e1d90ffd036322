#include "cli/Session.h"

#include "cli/Terminal.h"
#include "engine/MessageCodes.h"

namespace Cli {

Session::Session(const Options &options)
    : m_options(options), m_dir(std::make_unique<TCakDir2>()),
      m_showProgress(Terminal::stderrIsTerminal()),
      m_userChoseSkip(options.overwrite == OverwritePolicy::Never)
{
    m_dir->OnCMessage = [this](void *, int cErrCode, int errCode, MessageType type,
                               const QString &message) {
        onMessage(cErrCode, errCode, type, message);
    };
    m_dir->OnCProgress = [this](void *, const QString &fileName, qint64 fileSize,
                                qint64 justCompleted) {
        onProgress(fileName, fileSize, justCompleted);
    };
    m_dir->OnCOverwrite = [this](void *, const QString &fileName, bool &overwrite,
                                 bool &applyToAll) {
        onOverwrite(fileName, overwrite, applyToAll);
    };
    m_dir->OnCPassword = [this](void *, const QString &archive, const QString &fileName,
                                QString &newPassword) {
        onPassword(archive, fileName, newPassword);
    };
}

Session::~Session()
{
    Terminal::endProgress();
}

void Session::reportError(const QString &message)
{
    m_errorReported = true;
    Terminal::err(QStringLiteral("error: ") + message + QLatin1Char('\n'));
}

void Session::onMessage(int cErrCode, int, MessageType type, const QString &given)
{
    // "Wrong password" when none was given would send the user after the wrong fault.
    QString message = given;
    if (cErrCode == MsgWrongPassword && !m_options.password && !m_passwordTyped &&
        message == QLatin1String("Wrong password"))
        message = QStringLiteral("A password is needed: the archive is encrypted");
    // Each message once: several layers may report the same failure.
    if (m_shown.contains(message))
        return;
    m_shown.insert(message);
    // A file kept because the user said so (--skip, or "no" at the question) is reported as
    // a skip by some adapters; it is what was asked for, not a failure.
    if (type == MtError && cErrCode == MsgUserSkip && m_userChoseSkip) {
        Terminal::err(message + QLatin1Char('\n'));
        return;
    }
    if (type == MtError) {
        reportError(message);
        return;
    }
    // Some adapters raise status events that carry only a state and no text (the RAR
    // component before and after opening an archive); there is nothing to show for them.
    if (message.isEmpty())
        return;
    // Status lines ("OK", volume changes, what is being processed) only when asked for with -v;
    // warnings always.
    if (!m_options.verbose)
        return;
    Terminal::err(message + QLatin1Char('\n'));
}

void Session::onProgress(const QString &fileName, qint64, qint64)
{
    if (!m_showProgress)
        return;
    const int percent = int(m_dir->PercentDone);
    // Adapters may report many times per file; redraw only when something visible changes.
    if (percent == m_lastPercent && fileName == m_lastFile)
        return;
    m_lastPercent = percent;
    m_lastFile = fileName;
    Terminal::progress(QStringLiteral("%1% %2").arg(percent, 3).arg(fileName));
}

void Session::onOverwrite(const QString &fileName, bool &overwrite, bool &applyToAll)
{
    overwrite = false;
    applyToAll = false;
    if (!Terminal::stdinIsTerminal()) {
        Terminal::err(QStringLiteral("%1 exists and was not overwritten (use --overwrite or "
                                     "--skip to decide without asking)\n")
                          .arg(fileName));
        return;
    }
    for (;;) {
        const std::optional<QString> answer = Terminal::ask(
            QStringLiteral("overwrite %1? [y]es, [n]o, [A]ll, [N]one: ").arg(fileName));
        if (!answer)
            return; // end of input: keep the file
        const QString typed = answer->trimmed();
        if (typed == QLatin1String("y") || typed == QLatin1String("Y")) {
            overwrite = true;
            return;
        }
        if (typed == QLatin1String("n") || typed.isEmpty()) {
            m_userChoseSkip = true;
            return;
        }
        if (typed == QLatin1String("A")) {
            overwrite = true;
            applyToAll = true;
            return;
        }
        if (typed == QLatin1String("N")) {
            m_userChoseSkip = true;
            applyToAll = true;
            return;
        }
    }
}

void Session::onPassword(const QString &archive, const QString &fileName, QString &newPassword)
{
    ++m_passwordRequests;
    newPassword.clear();
    // The password from the command line is the answer until it is the one in use: asking
    // again then means it was wrong, and answering nothing makes the adapter give up instead of
    // looping. (A listing clears the password in use, so the listing after an add asks again.)
    if (m_options.password) {
        if (m_dir->Password != *m_options.password)
            newPassword = *m_options.password;
        return;
    }
    if (!Terminal::stdinIsTerminal()) {
        if (!m_passwordHintShown)
            Terminal::err(QStringLiteral("%1 needs a password; give it with --password-fd, "
                                         "KESTRA_PASSWORD or --password\n")
                              .arg(fileName.isEmpty() ? archive : fileName));
        m_passwordHintShown = true;
        return;
    }
    const std::optional<QString> typed = Terminal::ask(
        QStringLiteral("password for %1: ").arg(fileName.isEmpty() ? archive : fileName), true);
    if (typed) {
        newPassword = *typed;
        m_passwordTyped = !typed->isEmpty();
    }
}

} // namespace Cli
