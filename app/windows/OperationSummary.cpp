#include "app/windows/OperationSummary.h"

#include "app/windows/ArchiveHost.h"
#include "app/windows/ReportForm.h"
#include "engine/MessageCodes.h"
#include "platform/Prompts.h"

namespace {

// Reasons listed in the summary; the report holds them all.
constexpr int MaxReasons = 5;

} // namespace

OperationSummary::OperationSummary(ArchiveHost &host) : m_host(host)
{
    TCakDir2 &directory = m_host.directory();
    m_previous = directory.OnCMessage;
    directory.OnCMessage = [this](void *sender, int cErrCode, int errCode, MessageType type,
                                  const QString &message) {
        if (type == MtError && (errCode == MsgUserSkip || cErrCode == MsgUserSkip)) {
            // A file the user chose not to replace is no failure; a module that skips on its
            // own (an encrypted entry without a password) is told apart by the caller.
            ++m_skips;
        } else if (type == MtError && message.endsWith(QLatin1String(" were not extracted"))) {
            // The operation's own closing count ("3 of 10 entries were not extracted") sums up
            // the failures already counted one by one.
        } else if (type == MtError) {
            ++m_errors;
            if (!m_reasons.contains(message))
                m_reasons.append(message);
            if (errCode == MsgWrongPassword || cErrCode == MsgWrongPassword)
                m_wrongPassword = true;
        }
        if (m_previous)
            m_previous(sender, cErrCode, errCode, type, message);
    };
    m_previousPassword = directory.OnCPassword;
    if (m_previousPassword)
        directory.OnCPassword = [this](void *sender, const QString &archive,
                                       const QString &fileName, QString &password) {
            m_previousPassword(sender, archive, fileName, password);
            m_passwordCancelled = password.isEmpty();
        };
}

OperationSummary::~OperationSummary()
{
    m_host.directory().OnCMessage = m_previous;
    m_host.directory().OnCPassword = m_previousPassword;
}

void OperationSummary::addFailure(const QString &reason)
{
    ++m_errors;
    if (!m_reasons.contains(reason))
        m_reasons.append(reason);
}

bool OperationSummary::showIfFailed(const QStringList &reportLines, bool offerReport) const
{
    if (m_errors == 0)
        return false;
    QStringList shown = m_reasons.mid(0, MaxReasons);
    if (m_reasons.size() > MaxReasons)
        shown << QStringLiteral("...");
    QString text = m_host.langText(1105).arg(m_errors) + QStringLiteral("\n\n") +
                   shown.join(QLatin1Char('\n'));
    if (!offerReport) {
        Prompts::current().messageBox(m_host.langText(1104), text, Prompts::Icon::Warning,
                                      {Prompts::Button::Ok});
        return true;
    }
    text += QStringLiteral("\n\n") + m_host.langText(1106);
    const Prompts::Button answer =
        Prompts::current().messageBox(m_host.langText(1104), text, Prompts::Icon::Warning,
                                      {Prompts::Button::Yes, Prompts::Button::No});
    if (answer == Prompts::Button::Yes)
        TReportForm::ShowReport(m_host, reportLines);
    return true;
}

void ExtractAskingPassword(ArchiveHost &host, bool encrypted, const std::function<void()> &extract,
                           const std::function<void(OperationSummary &)> &done)
{
    TCakDir2 &directory = host.directory();
    for (;;) {
        OperationSummary watch(host);
        const QString given = directory.Password;
        extract();
        // Without a password an encrypted entry fails with an error or a skip; some modules
        // neither mark entries encrypted nor say why, and only skip them. A skip while existing
        // files are replaced without asking was no user's choice, so it is taken for one too.
        const bool skippedUnasked = watch.skipCount() > 0 && directory.ExtractOptions.Overwrite;
        const bool passwordFailed =
            watch.wrongPassword() ||
            (given.isEmpty() &&
             ((encrypted && watch.errorCount() + watch.skipCount() > 0) || skippedUnasked));
        if (!passwordFailed || watch.passwordCancelled()) {
            if (passwordFailed)
                watch.addFailure(host.langText(1109));
            done(watch);
            return;
        }
        // A password was tried (given by us, or asked by the engine) and failed: say so before
        // asking again.
        const QString tried = directory.Password;
        if (!tried.isEmpty() &&
            Prompts::current().messageBox(
                host.langText(1028), host.langText(1108), Prompts::Icon::Warning,
                {Prompts::Button::Yes, Prompts::Button::No}) != Prompts::Button::Yes) {
            done(watch);
            return;
        }
        QString entered;
        if (!directory.askPassword(nullptr, QString(), entered) || entered.isEmpty()) {
            watch.addFailure(host.langText(1109));
            directory.Password.clear();
            done(watch);
            return;
        }
        directory.Password = entered;
    }
}
