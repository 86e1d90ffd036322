#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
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

// One connection on the instance's side: reads messages as they arrive and answers them.
class Connection
{
public:
    static void serve(QLocalSocket *socket, SingleInstance *owner)
    {
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [socket, owner] { handleInput(socket, owner); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        handleInput(socket, owner);
    }

private:
    static void handleInput(QLocalSocket *socket, SingleInstance *owner)
    {
        QPointer<QLocalSocket> guard(socket);
        while (guard && socket->bytesAvailable() >= 4) {
            const QByteArray head = socket->peek(8);
            const quint32 number = qFromLittleEndian<quint32>(head.constData());
            if (number == SingleInstance::InstanceOpen) {
                if (head.size() < 8)
                    return;
                const quint32 length = qFromLittleEndian<quint32>(head.constData() + 4);
                if (socket->bytesAvailable() < 8 + qint64(length))
                    return;
                socket->read(8);
                const QString text = QString::fromUtf8(socket->read(length));
                if (owner->onOpen)
                    owner->onOpen(text);
                if (guard)
                    socket->write(encodeNumber(SingleInstance::InstanceOpen));
                continue;
            }
            socket->read(4);
            if (number == SingleInstance::InstanceQuery)
                socket->write(encodeNumber(SingleInstance::QueryAnswer));
            else if (number == SingleInstance::InstanceActivate && owner->onActivate)
                owner->onActivate();
            // Anything else is not ours and is dropped.
        }
    }
};

} // namespace

QString SingleInstance::serverName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("kestra3.instance"));
    return QStringLiteral("kestra3-instance-%1").arg(getuid());
}

bool SingleInstance::findRunningInstance(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    if (!connectTo(socket, name, timeoutMs))
        return false;
    if (!sendAll(socket, encodeNumber(InstanceQuery)))
        return false;
    quint32 answer = 0;
    return readNumber(socket, answer, timeoutMs) && answer == QueryAnswer;
}

bool SingleInstance::handOffToInstance(const QString &commandLine, const QString &name)
{
    QLocalSocket socket;
    if (!connectTo(socket, name, 2000))
        return false;
    if (!sendAll(socket, encodeNumber(InstanceActivate)))
        return false;
    if (commandLine.isEmpty())
        return true;
    const QByteArray text = commandLine.toUtf8();
    if (!sendAll(socket, encodeNumber(InstanceOpen) + encodeNumber(quint32(text.size())) + text))
        return false;
    // The instance answers once the archive is open; listing a big archive takes a while.
    quint32 answer = 0;
    return readNumber(socket, answer, 300000) && answer == InstanceOpen;
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const QString &name)
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // Whatever holds the name did not answer as an instance (the caller asked first): a
        // socket file of a dead instance or someone else's listener. Take the name over.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        Connection::serve(socket, this);
}
