#pragma once
// Watches the directory's messages while one operation runs, so that an operation where any
// entry failed ends with a visible summary (how many failed, why, the way to the report) rather
// than with silence; and runs extractions again with a new password when the password was
// missing or wrong.

#include "engine/CakDir2.h"

#include <QStringList>
#include <functional>

class ArchiveHost;

class OperationSummary
{
public:
    // Starts watching host's directory; the messages still reach the handler installed before.
    explicit OperationSummary(ArchiveHost &host);
    ~OperationSummary();
    OperationSummary(const OperationSummary &) = delete;
    OperationSummary &operator=(const OperationSummary &) = delete;

    // Error messages seen, and their distinct texts in the order first seen.
    int errorCount() const { return m_errors; }
    QStringList reasons() const { return m_reasons; }
    // "User Skip" messages: not counted as errors.
    int skipCount() const { return m_skips; }
    // A message said the password was wrong or missing.
    bool wrongPassword() const { return m_wrongPassword; }
    // The engine asked for a password during the operation, and the user gave none.
    bool passwordCancelled() const { return m_passwordCancelled; }
    // Something went wrong without an error message: the caller's own finding (a file that
    // should have come out did not).
    void addFailure(const QString &reason);

    // When any error was seen: a warning with the count and the reasons that asks whether to
    // show the report (reportLines); without offerReport (the caller shows the report anyway)
    // only the warning. True when the summary was shown.
    bool showIfFailed(const QStringList &reportLines, bool offerReport = true) const;

private:
    ArchiveHost &m_host;
    TCMsgEvent m_previous;
    TCPwdEvent m_previousPassword;
    bool m_passwordCancelled = false;
    int m_errors = 0;
    int m_skips = 0;
    QStringList m_reasons;
    bool m_wrongPassword = false;
};

// Runs extract (an extraction of the directory's selected entries); when it failed for want of
// the right password, asks for one (again, after saying it was wrong) and runs it once more,
// until it works or the user gives up. The watch of the last run is handed to done, which shows
// or examines it. encrypted: whether any entry to extract is marked encrypted, so that a failure
// without a password message is still taken for one when no password was given.
void ExtractAskingPassword(ArchiveHost &host, bool encrypted, const std::function<void()> &extract,
                           const std::function<void(OperationSummary &)> &done);
