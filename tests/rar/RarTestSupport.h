#pragma once
// Helpers of the RAR tests: the fixtures, bsdtar's listing and CRC-32.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace RarTest {

// The RAR fixtures folder with a trailing "/", or empty when it is absent.
QString rarFixtures();
// name -> size as "bsdtar -tvf" lists a single-volume archive; empty when bsdtar fails.
QMap<QString, qint64> bsdtarListing(const QString &archive);
// Extracts archive with bsdtar into folder; false when bsdtar reports an error.
bool bsdtarExtract(const QString &archive, const QString &folder);
quint32 crc32Of(const QByteArray &data);
// Relative name -> content of every file below folder.
QMap<QString, QByteArray> filesBelow(const QString &folder);

} // namespace RarTest
