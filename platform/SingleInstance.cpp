#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>
#include <unistd.h>

namespace {

// A message is a 32-bit little-endian number; the open message adds a 32-bit length and the
// command line in UTF-8.
QByteArray encodeNumber(quint32 number)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(number, bytes.data());
    return bytes;
}

// A command line longer than this is not taken: no path list is anywhere near it.
constexpr quint32 MaxCommandLine = 1 << 20;

bool readExactly(QLocalSocket &socket, QByteArray &into, qint64 length, int timeoutMs)
{
    while (socket.bytesAvailable() < length) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    into = socket.read(length);
    return true;
}

bool readNumber(QLocalSocket &socket, quint32 &number, int timeoutMs)
{
    QByteArray bytes;
    if (!readExactly(socket, bytes, 4, timeoutMs))
        return false;
    number = qFromLittleEndian<quint32>(bytes.constData());
    return true;
}

bool connectTo(QLocalSocket &socket, const QString &name, int timeoutMs)
{
    socket.connectToServer(name);
    return socket.waitForConnected(timeoutMs);
}

bool sendAll(QLocalSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(5000))
            return false;
    }
    return true;
}

} // namespace

// The instance's side of the socket, living on the listener thread. It answers the query at
// once and passes the two requests on; it never runs window code, so nothing the windows do
// (nested event loops of message boxes included) can reach into a socket being read.
class SingleInstanceListener : public QObject
{
public:
    SingleInstanceListener(std::function<void()> activate,
                           std::function<void(const QString &)> open)
        : m_activate(std::move(activate)), m_open(std::move(open))
    {
    }

    bool listen(const QString &name)
    {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server->listen(name)) {
            // The caller probed first: what holds the name is a socket file of a dead process
            // or a listener that is not an instance. Take the name over.
            QLocalServer::removeServer(name);
            if (!m_server->listen(name))
                return false;
        }
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return true;
    }

private:
    void serve(QLocalSocket *socket)
    {
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { handleInput(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        handleInput(socket);
    }

    void handleInput(QLocalSocket *socket)
    {
        while (socket->bytesAvailable() >= 4) {
            const QByteArray head = socket->peek(8);
            const quint32 number = qFromLittleEndian<quint32>(head.constData());
            if (number == SingleInstance::InstanceOpen) {
                if (head.size() < 8)
                    return;
                const quint32 length = qFromLittleEndian<quint32>(head.constData() + 4);
                if (length > MaxCommandLine) {
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < 8 + qint64(length))
                    return;
                socket->read(8);
                const QString text = QString::fromUtf8(socket->read(length));
                // Answered as soon as the text is here: the second start need not wait for
                // the windows.
                socket->write(encodeNumber(SingleInstance::InstanceOpen));
                m_open(text);
                continue;
            }
            socket->read(4);
            if (number == SingleInstance::InstanceQuery)
                socket->write(encodeNumber(SingleInstance::QueryAnswer));
            else if (number == SingleInstance::InstanceActivate)
                m_activate();
            // Anything else is not ours and is dropped.
        }
    }

    std::function<void()> m_activate;
    std::function<void(const QString &)> m_open;
    QLocalServer *m_server = nullptr;
};

QString SingleInstance::serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("kestra3.instance"));
    return QStringLiteral("kestra3-instance-%1").arg(getuid());
}

SingleInstance::Probe SingleInstance::probeRunningInstance(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    if (!connectTo(socket, name, timeoutMs))
        return Probe::NoInstance;
    if (!sendAll(socket, encodeNumber(InstanceQuery)))
        return Probe::NoAnswer;
    quint32 answer = 0;
    if (!readNumber(socket, answer, timeoutMs))
        return Probe::NoAnswer;
    return answer == QueryAnswer ? Probe::Instance : Probe::NoInstance;
}

bool SingleInstance::findRunningInstance(const QString &name, int timeoutMs)
{
    return probeRunningInstance(name, timeoutMs) == Probe::Instance;
}

bool SingleInstance::handOffToInstance(const QString &commandLine, const QString &name)
{
    QLocalSocket socket;
    if (!connectTo(socket, name, 5000))
        return false;
    if (!sendAll(socket, encodeNumber(InstanceActivate)))
        return false;
    if (commandLine.isEmpty())
        return true;
    const QByteArray text = commandLine.toUtf8();
    if (!sendAll(socket, encodeNumber(InstanceOpen) + encodeNumber(quint32(text.size())) + text))
        return false;
    quint32 answer = 0;
    return readNumber(socket, answer, 30000) && answer == InstanceOpen;
}

SingleInstance::SingleInstance() : m_context(std::make_unique<QObject>()) {}

SingleInstance::~SingleInstance()
{
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
}

void SingleInstance::deliverActivate()
{
    if (onActivate)
        onActivate();
}

void SingleInstance::deliverOpen(const QString &commandLine)
{
    if (onOpen)
        onOpen(commandLine);
}

bool SingleInstance::listen(const QString &name)
{
    if (m_thread)
        return false;
    // The listener only ever posts to m_context; the calls run on this thread's event loop.
    // The destructor stops the listener thread before m_context goes, and calls still queued
    // then are dropped with it.
    QObject *context = m_context.get();
    auto activate = [this, context] {
        QMetaObject::invokeMethod(
            context, [this] { deliverActivate(); }, Qt::QueuedConnection);
    };
    auto open = [this, context](const QString &text) {
        QMetaObject::invokeMethod(
            context, [this, text] { deliverOpen(text); }, Qt::QueuedConnection);
    };
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("kestra-instance"));
    auto *listener = new SingleInstanceListener(activate, open);
    listener->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, listener, &QObject::deleteLater);
    m_thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        listener, [&] { listening = listener->listen(name); }, Qt::BlockingQueuedConnection);
    m_listener = listener;
    if (!listening) {
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_listener = nullptr;
    }
    return listening;
}
