#include "formats/native/ContainerCopy.h"

#include "engine/CakDir2.h"
#include "engine/KestraError.h"
#include "engine/MessageCodes.h"
#include "engine/Utilities.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <vector>

namespace ContainerCopy {

quint32 readU32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

qint32 readI32(const char *bytes)
{
    return qint32(readU32(bytes));
}

QString fieldName(const char *field, int width)
{
    int length = 0;
    while (length < width && field[length] != '\0')
        ++length;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(QByteArrayView(field, length));
    if (utf8.hasError())
        name = QString::fromLatin1(field, length);
    return name;
}

void openArchive(QFile &archive, const QString &archiveName)
{
    archive.setFileName(archiveName);
    // Unbuffered: the readers seek and read whole blocks themselves.
    if (!archive.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError(
            QStringLiteral("Cannot open archive %1: %2").arg(archiveName, archive.errorString()));
}

std::optional<QString> targetFor(TCakDir2 *dir, const QString &relativeName)
{
    // A stored name such as "maps/" names a folder, not a file: nothing to write.
    if (relativeName.isEmpty() || relativeName.endsWith(QLatin1Char('/'))) {
        dir->sendMessage(
            nullptr, 0, MsgCannotCreate, MtError,
            QStringLiteral("Cannot Create %1: the entry has no file name").arg(relativeName));
        return std::nullopt;
    }
    std::optional<QString> target = SafeTargetPath(dir->ExtractOptions.ExtractTo, relativeName);
    if (!target)
        dir->sendMessage(nullptr, 0, MsgCannotCreate, MtError,
                         QStringLiteral("Cannot Create %1: it would be written outside the "
                                        "target folder %2")
                             .arg(relativeName, dir->ExtractOptions.ExtractTo));
    return target;
}

void copyEntry(QFile &archive, quint64 offset, quint64 size, const QString &destination)
{
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(
            QStringLiteral("Cannot create %1: %2").arg(destination, out.errorString()));
    if (offset > quint64(std::numeric_limits<qint64>::max()) || !archive.seek(qint64(offset)))
        throw EInOutError(QStringLiteral("Cannot seek to offset %1 in %2: %3")
                              .arg(offset)
                              .arg(archive.fileName(), archive.errorString()));

    // Large blocks, but the same bytes as a small fixed-chunk loop: each read takes what is
    // left up to the block size, and a read that returns nothing (end of the archive) ends it.
    constexpr qint64 blockSize = 1 << 20;
    std::vector<char> buffer(size_t(std::min<quint64>(size, blockSize)));
    quint64 remaining = size;
    while (remaining > 0) {
        const qint64 want = qint64(std::min<quint64>(remaining, blockSize));
        const qint64 got = archive.read(buffer.data(), want);
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2")
                                  .arg(archive.fileName(), archive.errorString()));
        if (got == 0)
            break;
        if (out.write(buffer.data(), got) != got)
            throw EInOutError(
                QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
        remaining -= quint64(got);
    }
    if (!out.flush())
        throw EInOutError(
            QStringLiteral("Cannot write %1: %2").arg(destination, out.errorString()));
    out.close();
}

} // namespace ContainerCopy
