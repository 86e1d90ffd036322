#pragma once
// One run of kestra-cli: the archive directory and the terminal answers to its events.
// Messages go to stderr and error messages are remembered for the exit status; overwrite and
// password questions are asked on the terminal when there is one; progress is shown on stderr
// when stderr is a terminal.

#include "cli/CommandLine.h"
#include "engine/CakDir2.h"

#include <QSet>

#include <memory>

namespace Cli {

class Session
{
public:
    explicit Session(const Options &options);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    TCakDir2 &dir() { return *m_dir; }

    // Whether an error message (Msgtype 1) was reported during the run.
    bool errorReported() const { return m_errorReported; }
    // Reports an error of kestra-cli itself the same way as the engine's.
    void reportError(const QString &message);

private:
    void onMessage(int cErrCode, int errCode, MessageType type, const QString &message);
    void onProgress(const QString &fileName, qint64 fileSize, qint64 justCompleted);
    void onOverwrite(const QString &fileName, bool &overwrite, bool &applyToAll);
    void onPassword(const QString &archive, const QString &fileName, QString &newPassword);

    const Options &m_options;
    std::unique_ptr<TCakDir2> m_dir;
    bool m_errorReported = false;
    bool m_showProgress = false;
    bool m_userChoseSkip = false; // --skip, or "no" answered at an overwrite question
    int m_lastPercent = -1;
    QString m_lastFile;
    int m_passwordRequests = 0;
    bool m_passwordTyped = false;
    bool m_passwordHintShown = false;
    QSet<QString> m_shown; // messages already printed
};

} // namespace Cli
