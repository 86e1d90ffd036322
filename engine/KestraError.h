#pragma once
// The one base of every exception the engine raises. Front ends catch KestraError and show
// message() (kestra in an error box, kestra-cli on stderr with exit status 1).

#include <QString>
#include <exception>

class KestraError : public std::exception
{
public:
    explicit KestraError(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An input/output failure: a file that cannot be opened, read, created or written.
class EInOutError : public KestraError
{
public:
    using KestraError::KestraError;
};

// A failure inside an archiver engine or library.
class EArchiver : public KestraError
{
public:
    using KestraError::KestraError;
};

// The user cancelled an operation at a question.
class EUserCancel : public KestraError
{
public:
    using KestraError::KestraError;
};
