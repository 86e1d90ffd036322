#include "engine/CakArchiver.h"

#include "engine/CakDir2.h"
#include "engine/MessageCodes.h"

TCakArchiver::TCakArchiver(TCakDir2 *owner) : m_dir(owner) {}

TCakArchiver::~TCakArchiver() = default;

void TCakArchiver::SetDirectory(TCakDir2 *dir)
{
    m_dir = dir;
}

void TCakArchiver::Process(OperationType)
{
    PrepareEngine();
}

bool TCakArchiver::CanDo(OperationType op)
{
    return (op == _OpAny || op == _OpList) && IsAvailable();
}

void TCakArchiver::GetScriptExtensions(QString &) {}

void TCakArchiver::PrepareEngine() {}

void TCakArchiver::ReleaseEngine() {}

bool TCakArchiver::IsAvailable()
{
    return true;
}

void TCakArchiver::SetStop(bool value)
{
    m_stop = value;
}

void TCakArchiver::GetComment(QString &comment)
{
    comment.clear();
}

void TCakArchiver::SetComment(const QString &) {}

void TCakArchiver::reportMethodNotSupported()
{
    if (m_dir)
        m_dir->sendMessage(nullptr, 0, MsgMethodNotSupported, MtError,
                           QStringLiteral("Method not support"));
}
