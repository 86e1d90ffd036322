#include "modules/common/ZipArchiveFile.h"

#include <QFile>
#include <QRegularExpression>

namespace ZipModules {

namespace {

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

bool signatureAt(QFile &file, qint64 offset, const char *signature)
{
    if (offset < 0 || !file.seek(offset))
        return false;
    return file.read(4) == QByteArray(signature, 4);
}

} // namespace

qint64 unadjustedStubLength(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    // The end record is 22 bytes plus a comment of at most 65535.
    const qint64 tail = qMin<qint64>(size, 22 + 65535);
    if (tail < 22 || !file.seek(size - tail))
        return 0;
    const QByteArray bytes = file.read(tail);
    const qsizetype at = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || at + 22 > bytes.size())
        return 0;
    const qint64 endRecord = size - tail + at;
    const quint32 directorySize = le32(bytes.constData() + at + 12);
    const quint32 directoryOffset = le32(bytes.constData() + at + 16);
    if (directoryOffset == 0xFFFFFFFFu) // ZIP64: its records say where things are
        return 0;
    if (signatureAt(file, directoryOffset, "PK\x01\x02"))
        return 0;
    const qint64 start = endRecord - qint64(directorySize) - qint64(directoryOffset);
    if (start > 0 && signatureAt(file, start + directoryOffset, "PK\x01\x02") &&
        signatureAt(file, start, "PK\x03\x04"))
        return start;
    return 0;
}

qint64 stubLength(const QString &path)
{
    if (const qint64 unadjusted = unadjustedStubLength(path); unadjusted > 0)
        return unadjusted;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    const qint64 tail = qMin<qint64>(size, 22 + 65535);
    if (tail < 22 || !file.seek(size - tail))
        return 0;
    const QByteArray bytes = file.read(tail);
    const qsizetype at = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (at < 0 || at + 22 > bytes.size())
        return 0;
    const quint32 directorySize = le32(bytes.constData() + at + 12);
    const quint32 directoryOffset = le32(bytes.constData() + at + 16);
    if (directoryOffset == 0xFFFFFFFFu || !file.seek(directoryOffset))
        return 0;
    const QByteArray directory = file.read(directorySize);
    qint64 first = -1;
    for (qsizetype pos = 0; pos + 46 <= directory.size();) {
        const char *header = directory.constData() + pos;
        if (QByteArray(header, 4) != QByteArray("PK\x01\x02", 4))
            break;
        const qint64 local = le32(header + 42);
        if (local != 0xFFFFFFFF && (first < 0 || local < first))
            first = local;
        const auto le16 = [&](int offset) {
            return int(quint8(header[offset])) | int(quint8(header[offset + 1])) << 8;
        };
        pos += 46 + le16(28) + le16(30) + le16(32);
    }
    return first > 0 && signatureAt(file, first, "PK\x03\x04") ? first : 0;
}

ZipHandle openZip(const QString &path, int flags, int &error)
{
    const QByteArray name = QFile::encodeName(path);
    error = ZIP_ER_OK;
    zip_t *archive = zip_open(name.constData(), flags, &error);
    if (archive)
        return ZipHandle(archive);
    if (error != ZIP_ER_NOZIP && error != ZIP_ER_INCONS)
        return {};
    const qint64 stub = unadjustedStubLength(path);
    if (stub <= 0 || (flags & ~ZIP_RDONLY & ~ZIP_CHECKCONS) != 0)
        return {};
    zip_error_t sourceError;
    zip_error_init(&sourceError);
    zip_source_t *source =
        zip_source_file_create(name.constData(), zip_uint64_t(stub), -1, &sourceError);
    if (!source) {
        zip_error_fini(&sourceError);
        return {};
    }
    archive = zip_open_from_source(source, ZIP_RDONLY, &sourceError);
    if (!archive) {
        zip_source_free(source);
        zip_error_fini(&sourceError);
        return {};
    }
    zip_error_fini(&sourceError);
    error = ZIP_ER_OK;
    return ZipHandle(archive);
}

bool commit(ZipHandle &archive, QString &error)
{
    if (zip_close(archive.get()) == 0) {
        archive.release();
        return true;
    }
    error = QString::fromUtf8(zip_strerror(archive.get()));
    return false;
}

bool matchesSpec(const QString &name, const QString &spec)
{
    if (spec == QLatin1String("*.*") || spec == QLatin1String("*"))
        return true;
    if (spec.contains(QLatin1Char('*')) || spec.contains(QLatin1Char('?'))) {
        // "*" also crosses folders, as masks over full stored names always have.
        QString pattern;
        for (QChar c : spec) {
            if (c == QLatin1Char('*'))
                pattern += QStringLiteral(".*");
            else if (c == QLatin1Char('?'))
                pattern += QLatin1Char('.');
            else
                pattern += QRegularExpression::escape(QString(c));
        }
        const QRegularExpression mask(QRegularExpression::anchoredPattern(pattern),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
        return mask.match(name).hasMatch();
    }
    if (spec.endsWith(QLatin1Char('/')))
        return name.startsWith(spec);
    return name == spec;
}

QString libzipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace ZipModules
