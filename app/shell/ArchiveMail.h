#pragma once
// The archive mailed as a message file: multipart/mixed with the archive as one base64
// attachment, marked "X-Unsent: 1" so that the mail program opens it as a new message.

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The message text (CR LF line ends). Throws EInOutError when the archive cannot be read.
QByteArray BuildArchiveMail(const QString &subject, const QString &archivePath,
                            const QDateTime &date = QDateTime::currentDateTime());

// Writes the message as folder + "mail.eml" and answers that path; throws EInOutError.
QString WriteArchiveMail(const QString &folder, const QString &subject, const QString &archivePath);
