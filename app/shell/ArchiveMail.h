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

// The mail route of the settings' "Mailtype": 1 writes the message into tempFolder and starts
// mailProgram with it as its one argument (throws KestraError when either fails); otherwise the
// desktop's mail interface gets subjectLabel + " " + the archive's file name, a blank body and
// the archive as its attachment (SendMail shows its own errors). False when the message did not
// reach a mail program.
bool MailArchiveFile(int mailType, const QString &mailProgram, const QString &tempFolder,
                     const QString &subjectLabel, const QString &archivePath);
