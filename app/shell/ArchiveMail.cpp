/*
 * Builds a mail message around one archive and hands it to a mail program, or passes the archive
 * to the desktop mail interface. BuildArchiveMail reads the whole archive into memory. It encodes
 * the archive as a single base64 attachment under a random boundary and returns the message bytes.
 * WriteArchiveMail stores those bytes under a fixed file name in the given folder. MailArchiveFile
 * chooses between that route and SendMail by mail type.
 */
#include "app/shell/ArchiveMail.h"

#include "engine/KestraError.h"
#include "engine/Utilities.h"
#include "platform/DesktopShell.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

const QByteArray Crlf = QByteArrayLiteral("\r\n");

// A header value as it may appear in a header line: plain ASCII stays, anything else is an
// encoded word in UTF-8.
QByteArray headerText(const QString &text)
{
    // Only printable ASCII (0x20 to 0x7E) keeps the value as it is. A tab, a control character or
    // any non-ASCII letter turns the whole value into one UTF-8 encoded word, so "Report 3" stays
    // plain while a name with an accented letter is base64-encoded.
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// A file name inside a quoted parameter: quotes and backslashes escaped.
QByteArray quotedName(const QString &name)
{
    QByteArray text = headerText(name);
    // Escaping runs after headerText, so it acts on the plain ASCII form. An encoded word holds
    // only base64 characters and never contains a quote or a backslash.
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // Worked size: 100 bytes give 136 base64 characters, cut into a 76-character line and a
    // 60-character line, each followed by CR LF, 140 bytes in all. The reserve 136 + 136 / 76 * 2
    // + 2 also comes to 140.
    lines.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + Crlf;
    return lines;
}

} // namespace

QByteArray BuildArchiveMail(const QString &subject, const QString &archivePath,
                            const QDateTime &date)
{
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Cannot read %1: %2").arg(archivePath, archive.errorString()));
    const QByteArray data = archive.readAll();
    const QString name = QFileInfo(archivePath).fileName();
    // The boundary contains '-' and '_', neither of which is in the base64 alphabet, so no line of
    // the encoded attachment can equal it. The random hex part differs from message to message.
    const QByteArray boundary =
        "----=_KestraPart_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);

    QByteArray message;
    message += "Subject: " + headerText(subject) + Crlf;
    message += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + Crlf;
    message += "MIME-Version: 1.0" + Crlf;
    message += "X-Unsent: 1" + Crlf;
    message += "X-MSMail-Priority: Normal" + Crlf;
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + Crlf;
    message += Crlf;
    message += "This is a multi-part message in MIME format." + Crlf;
    message += Crlf + "--" + boundary + Crlf;
    message += "Content-Type: application/octet-stream; name=" + quotedName(name) + Crlf;
    message += "Content-Transfer-Encoding: base64" + Crlf;
    message += "Content-Disposition: attachment; filename=" + quotedName(name) + Crlf;
    message += Crlf;
    message += base64Lines(data);
    // The closing delimiter is the boundary followed by "--". The message has exactly one part,
    // the attachment.
    message += Crlf + "--" + boundary + "--" + Crlf;
    return message;
}

QString WriteArchiveMail(const QString &folder, const QString &subject, const QString &archivePath)
{
    const QString path = folder + QStringLiteral("mail.eml");
    // The date defaults to the current time.
    const QByteArray message = BuildArchiveMail(subject, archivePath);
    // QSaveFile writes to a temporary file and replaces mail.eml only on commit, so a failed write
    // leaves any earlier mail.eml untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(message) != message.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return path;
}

bool MailArchiveFile(int mailType, const QString &mailProgram, const QString &tempFolder,
                     const QString &subjectLabel, const QString &archivePath)
{
    const QString fileName = QFileInfo(archivePath).fileName();
    // Only mail type 1 takes the message-file route; every other value goes to SendMail. On this
    // route the label is joined to the file name with no blank in between.
    if (mailType == 1) {
        const QString message = WriteArchiveMail(tempFolder, subjectLabel + fileName, archivePath);
        // The mail program gets the message file as its one argument, never through a shell.
        if (!DesktopShell::openDetached(mailProgram, {message}))
            throw KestraError(
                QStringLiteral("Unable to run the mail program \"%1\"").arg(mailProgram));
        return true;
    }
    // The five blank texts fill SendMail's fields between the subject and the archive path. A
    // result of 0 is the only one taken as success.
    const QString blank = QStringLiteral(" ");
    return SendMail(subjectLabel + QLatin1Char(' ') + fileName, blank, blank, blank, blank, blank,
                    archivePath, archivePath, true) == 0;
}
