#include "modules/common/ZipArchiveFile.h"

#include "modules/abi/ZipEndRecord.h"
#include "platform/ByteOrder.h"

#include <QFile>
#include <QRegularExpression>

namespace ZipModules {

namespace {

bool signatureAt(QFile &file, qint64 offset, const char *signature)
{
    if (offset < 0 || !file.seek(offset))
        return false;
    return file.read(4) == QByteArray(signature, 4);
}

// The end record of the archive in file and where it starts; false when there is none.
bool readEndRecord(QFile &file, ZipEndRecord::Fields &record, qint64 &position)
{
    const qint64 size = file.size();
    const qint64 from = ZipEndRecord::searchStart(size);
    if (size < ZipEndRecord::Size || !file.seek(from))
        return false;
    const QByteArray tail = file.read(size - from);
    const auto *bytes = reinterpret_cast<const unsigned char *>(tail.constData());
    const qint64 at = ZipEndRecord::find(bytes, tail.size());
    if (at < 0)
        return false;
    record = ZipEndRecord::read(bytes + at);
    position = from + at;
    return true;
}

} // namespace

qint64 unadjustedStubLength(const QString &path)
{
    QFile file(path);
    ZipEndRecord::Fields record;
    qint64 endRecord = 0;
    if (!file.open(QIODevice::ReadOnly) || !readEndRecord(file, record, endRecord))
        return 0;
    if (record.directoryOffset == ZipEndRecord::InZip64) // ZIP64: its records say where things are
        return 0;
    if (signatureAt(file, record.directoryOffset, "PK\x01\x02"))
        return 0;
    const qint64 start = endRecord - qint64(record.directorySize) - qint64(record.directoryOffset);
    if (start > 0 && signatureAt(file, start + record.directoryOffset, "PK\x01\x02") &&
        signatureAt(file, start, "PK\x03\x04"))
        return start;
    return 0;
}

qint64 stubLength(const QString &path)
{
    if (const qint64 unadjusted = unadjustedStubLength(path); unadjusted > 0)
        return unadjusted;
    QFile file(path);
    ZipEndRecord::Fields record;
    qint64 endRecord = 0;
    if (!file.open(QIODevice::ReadOnly) || !readEndRecord(file, record, endRecord))
        return 0;
    if (record.directoryOffset == ZipEndRecord::InZip64 || !file.seek(record.directoryOffset))
        return 0;
    const QByteArray directory = file.read(record.directorySize);
    qint64 first = -1;
    for (qsizetype pos = 0; pos + 46 <= directory.size();) {
        const char *header = directory.constData() + pos;
        if (QByteArray(header, 4) != QByteArray("PK\x01\x02", 4))
            break;
        const qint64 local = ByteOrder::readLE32(header + 42);
        if (local != 0xFFFFFFFF && (first < 0 || local < first))
            first = local;
        pos += 46 + ByteOrder::readLE16(header + 28) + ByteOrder::readLE16(header + 30) +
               ByteOrder::readLE16(header + 32);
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
