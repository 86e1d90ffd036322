/*
 * Helpers shared by the game-data container adapters. Fixed-width names decode as UTF-8 with a
 * Latin-1 fallback. copyEntry lets the kernel copy an entry with copy_file_range and hands
 * whatever remains, from the same archive position, to a pread/write loop when the kernel refuses.
 * Failures become EInOutError naming the file.
 */
#include "formats/native/ContainerCopy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/KestraError.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <vector>

namespace ContainerCopy {

QString fieldName(const char *field, int width)
{
    int length = 0;
    // Stops at the first NUL or at width, whichever comes first: "MAP01" padded with NULs in an
    // 8-byte field gives length 5, and a full field with no NUL gives 8.
    while (length < width && field[length] != '\0')
        ++length;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(QByteArrayView(field, length));
    // Any invalid UTF-8 sequence turns the whole name into Latin-1, where each byte becomes one
    // character, so nothing is dropped or replaced.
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

namespace {

[[noreturn]] void throwWriteError(const QString &destination)
{
    throw EInOutError(QStringLiteral("Cannot write %1: %2")
                          .arg(destination, QString::fromLocal8Bit(strerror(errno))));
}

// Copies through user memory: the fallback where the kernel cannot copy between the two files.
void copyThroughBuffer(int in, off_t &position, int out, quint64 &remaining,
                       const QString &archiveName, const QString &destination)
{
    constexpr quint64 blockSize = 1 << 20;
    // Never larger than the entry needs: 300 bytes allocate 300, while 5 MiB allocate 1 MiB and
    // take five passes.
    std::vector<char> buffer(size_t(std::min(remaining, blockSize)));
    while (remaining > 0) {
        // pread reads at position without moving the archive's file offset; position is advanced
        // by hand below, so the caller's value stays current.
        const ssize_t got =
            ::pread(in, buffer.data(), size_t(std::min(remaining, blockSize)), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2")
                                  .arg(archiveName, QString::fromLocal8Bit(strerror(errno))));
        if (got == 0)
            return; // the archive ended first
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                throwWriteError(destination);
            done += put;
        }
        position += got;
        remaining -= quint64(got);
    }
}

} // namespace

void copyEntry(QFile &archive, quint64 offset, quint64 size, const QString &destination)
{
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EInOutError(
            QStringLiteral("Cannot create %1: %2").arg(destination, out.errorString()));
    if (offset > quint64(std::numeric_limits<off_t>::max()))
        throw EInOutError(
            QStringLiteral("Cannot seek to offset %1 in %2").arg(offset).arg(archive.fileName()));

    // The same bytes as a small fixed-chunk loop: everything from offset up to size bytes, ending
    // early, without an error, where the archive ends. The kernel copies first (no trip through
    // user memory, and shared extents where the file system has them).
    const int in = archive.handle();
    const int outHandle = out.handle();
    off_t position = off_t(offset);
    quint64 remaining = size;
    while (remaining > 0) {
        // The kernel advances position as it copies, while the destination is written at its own
        // file offset (nullptr), which also advances. A later fallback that reads from position
        // and writes at that offset therefore continues where this left off. Each call asks for at
        // most 1 GiB, so a 3 GiB entry needs at least three calls.
        const ssize_t copied =
            ::copy_file_range(in, &position, outHandle, nullptr,
                              size_t(std::min<quint64>(remaining, quint64(1) << 30)), 0);
        if (copied > 0) {
            remaining -= quint64(copied);
            continue;
        }
        if (copied == 0)
            break; // the archive ended first
        if (errno == EINTR)
            continue;
        // These codes mean the kernel cannot copy between these two files (EXDEV across file
        // systems, for example), so the remaining bytes go through the buffer instead.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF) {
            copyThroughBuffer(in, position, outHandle, remaining, archive.fileName(), destination);
            break;
        }
        if (errno == ENOSPC || errno == EFBIG || errno == EIO)
            throwWriteError(destination);
        throw EInOutError(
            QStringLiteral("Cannot copy from %1 to %2: %3")
                .arg(archive.fileName(), destination, QString::fromLocal8Bit(strerror(errno))));
    }
    out.close();
}

} // namespace ContainerCopy
