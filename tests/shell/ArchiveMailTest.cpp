/*
 * Tests the mail builder: WriteArchiveMail writes mail.eml into the given folder from a subject
 * and an archive path, and BuildArchiveMail returns the message bytes. The local parse helper
 * splits a built message at its first blank line, reads the MIME boundary from the headers and
 * decodes the single attachment part, so the tests can compare headers, part headers and decoded
 * bytes. A missing archive must throw EInOutError and leave no mail.eml behind.
 */
#include "app/shell/ArchiveMail.h"
#include "engine/KestraError.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The header block and the one attachment part of a message built by BuildArchiveMail.
struct ParsedMail
{
    QByteArray headers;
    QByteArray partHeaders;
    QByteArray attachment; // decoded
};

// Assumes one attachment part: the part runs from the first delimiter line to the closing
// delimiter.
ParsedMail parse(const QByteArray &message)
{
    ParsedMail mail;
    // The first CRLF CRLF ends the message headers.
    const qsizetype headerEnd = message.indexOf("\r\n\r\n");
    mail.headers = message.left(headerEnd);
    const QRegularExpression boundaryPattern(QStringLiteral("boundary=\"([^\"]+)\""));
    const QString boundary = boundaryPattern.match(QString::fromLatin1(mail.headers)).captured(1);
    const QByteArray delimiter = "--" + boundary.toLatin1();
    // The + 2 skips the CRLF that ends the opening delimiter line.
    const qsizetype partStart = message.indexOf(delimiter + "\r\n") + delimiter.size() + 2;
    const qsizetype partEnd = message.indexOf("\r\n" + delimiter + "--");
    const QByteArray part = message.mid(partStart, partEnd - partStart);
    const qsizetype bodyStart = part.indexOf("\r\n\r\n");
    mail.partHeaders = part.left(bodyStart);
    // The + 4 skips the blank line between the part headers and the Base64 body.
    mail.attachment = QByteArray::fromBase64(part.mid(bodyStart + 4));
    return mail;
}

} // namespace

TEST(ArchiveMail, MultipartMessageWithTheArchiveAsBase64Attachment)
{
    QTemporaryDir dir;
    QByteArray archive;
    // Since 7 is odd, i * 7 taken modulo 256 takes all 256 byte values, so the Base64 encoding
    // must handle every byte.
    for (int i = 0; i < 3000; ++i)
        archive.append(char(i * 7));
    TestSupport::writeFile(dir.path() + "/data set.zip", archive);

    const QString written =
        WriteArchiveMail(dir.path() + "/", "Archivio: data set.zip", dir.path() + "/data set.zip");
    EXPECT_EQ(written, dir.path() + "/mail.eml");
    const QByteArray message = TestSupport::readFile(written);
    const ParsedMail mail = parse(message);

    EXPECT_TRUE(mail.headers.contains("\r\nX-Unsent: 1\r\n")) << mail.headers.toStdString();
    EXPECT_TRUE(mail.headers.contains("\r\nX-MSMail-Priority: Normal\r\n"));
    // Subject must be the first header line.
    EXPECT_TRUE(mail.headers.startsWith("Subject: Archivio: data set.zip\r\n"));
    EXPECT_TRUE(mail.headers.contains("Content-Type: multipart/mixed; boundary="));
    EXPECT_TRUE(mail.partHeaders.contains("Content-Transfer-Encoding: base64"));
    EXPECT_TRUE(mail.partHeaders.contains("filename=\"data set.zip\""));
    // The decoded attachment must match the 3000 bytes written, which span many Base64 lines.
    EXPECT_EQ(mail.attachment, archive);
    // Base64 lines stay within the 76 characters mail programs expect.
    for (const QByteArray &line : message.split('\n'))
        EXPECT_LE(line.size(), 78);
}

// A subject with a non-ASCII character becomes one UTF-8 Base64 encoded word covering the whole
// text.
TEST(ArchiveMail, NonAsciiSubjectIsAnEncodedWord)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + "/a.zip", "PK");
    const QByteArray message = BuildArchiveMail("Archivio: città.zip", dir.path() + "/a.zip");
    const QByteArray expected =
        "Subject: =?UTF-8?B?" + QStringLiteral("Archivio: città.zip").toUtf8().toBase64() + "?=";
    EXPECT_TRUE(message.startsWith(expected + "\r\n"));
}

TEST(ArchiveMail, MissingArchiveIsAnError)
{
    QTemporaryDir dir;
    // The archive does not exist, so writing throws before any mail.eml appears.
    EXPECT_THROW(WriteArchiveMail(dir.path() + "/", "s", dir.path() + "/none.zip"), EInOutError);
    EXPECT_FALSE(QFile::exists(dir.path() + "/mail.eml"));
}
