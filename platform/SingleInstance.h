#pragma once
// One running kestra per user. The instance listens on a per-user local socket; a second start
// asks whether an instance answers there, hands its command line over and ends. The three
// messages keep their numbers: query (answered 31411), activate, and open with the joined
// command line. A listener that answers the query with another number is not an instance.
//
// The instance answers on a thread of its own, so a second start is answered at once whatever
// the windows are doing (a message box, a long listing). The requests themselves are handed to
// the user-interface thread as queued calls; the open request is answered as soon as it has
// been received, not when the archive is open.

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QThread;

class SingleInstance
{
public:
    static constexpr quint32 InstanceQuery = 0x95FF;    // 38399, answered QueryAnswer
    static constexpr quint32 InstanceActivate = 0x9600; // 38400, no answer
    static constexpr quint32 InstanceOpen = 0x9601;     // 38401 + text, answered once received
    static constexpr quint32 QueryAnswer = 31411;

    // $XDG_RUNTIME_DIR/kestra3.instance when that folder is set, else a name of this user's own
    // in the system's socket folder.
    static QString serverName();

    enum class Probe {
        NoInstance, // nobody listens, or the listener answered with another number
        Instance,   // an instance answered the query
        NoAnswer    // a listener took the connection but did not answer in time
    };
    // Asks whoever listens at name whether it is an instance, waiting up to timeoutMs.
    static Probe probeRunningInstance(const QString &name = serverName(), int timeoutMs = 2000);
    // Whether a running instance answers the query at name within timeoutMs.
    static bool findRunningInstance(const QString &name = serverName(), int timeoutMs = 2000);
    // Asks the instance to come forward and, when commandLine is not empty, to open it; waits
    // until the instance has received the text. False when the instance could not be reached.
    static bool handOffToInstance(const QString &commandLine, const QString &name = serverName());

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // What the instance does on the two requests. They are called on the thread that created
    // this object, from its event loop, never from inside the socket handling.
    std::function<void()> onActivate;
    std::function<void(const QString &commandLine)> onOpen;

    // Starts answering at name. A socket file left there by a dead process, or a listener that
    // answered the query with another number, is replaced; call it only after the probe said
    // NoInstance. False when the name cannot be taken.
    bool listen(const QString &name = serverName());

private:
    void deliverActivate();
    void deliverOpen(const QString &commandLine);

    std::unique_ptr<QObject> m_context; // lives on the creating thread; queued calls target it
    std::unique_ptr<QThread> m_thread;
    QObject *m_listener = nullptr; // lives on m_thread, deleted when it finishes
};
