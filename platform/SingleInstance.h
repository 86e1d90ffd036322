#pragma once
// One running kestra per user. The instance listens on a per-user local socket; a second start
// asks whether an instance answers there, hands its command line over and ends. The three
// messages keep their numbers: query (answered 31411), activate, and open with the joined
// command line. A listener that does not answer the query with 31411 is not an instance.

#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class SingleInstance
{
public:
    static constexpr quint32 InstanceQuery = 0x95FF;    // 38399, answered QueryAnswer
    static constexpr quint32 InstanceActivate = 0x9600; // 38400, no answer
    static constexpr quint32 InstanceOpen = 0x9601;     // 38401 + text, answered once handled
    static constexpr quint32 QueryAnswer = 31411;

    // $XDG_RUNTIME_DIR/kestra3.instance when that folder is set, else a name of this user's own
    // in the system's socket folder.
    static QString serverName();

    // Whether a running instance answers the query at name within timeoutMs.
    static bool findRunningInstance(const QString &name = serverName(), int timeoutMs = 2000);
    // Asks the instance to come forward and, when commandLine is not empty, to open it; waits
    // until the open is handled. False when the instance could not be reached.
    static bool handOffToInstance(const QString &commandLine, const QString &name = serverName());

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // What the instance does on the two requests (called on the user-interface thread).
    std::function<void()> onActivate;
    std::function<void(const QString &commandLine)> onOpen;

    // Starts answering at name. A socket left there by a dead process or by a listener that is
    // not an instance is replaced. False when the name cannot be taken.
    bool listen(const QString &name = serverName());

private:
    void acceptConnections();
    std::unique_ptr<QLocalServer> m_server;
};
