/*
 * Puts the rebuilt archive's bytes into the output in the order they were asked for: write() bytes
 * gather in a 64 KiB buffer, and copyFrom() ranges are held as one pending range that grows while
 * ranges stay contiguous. Every write, and every range that does not join, first emits what is
 * pending. An emitted range lands in the buffer when small; otherwise it is copied by
 * copy_file_range, or block by block through the reader. For a QFile all output goes through
 * pwrite at m_fileOffset, and finish() moves the QFile's position there; other devices get
 * QIODevice::write.
 */
#include "formats/ziputil/ZipRepairWriter.h"

#include "engine/KestraError.h"
#include "formats/ziputil/ZipRepairReader.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qint64 BufferSize = 64 * 1024;
// Copies no larger than this go through the buffer: one read beats two system calls.
constexpr qint64 SmallCopy = BufferSize / 2;

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

} // namespace

// qobject_cast yields null for devices that are not a QFile, and a QFile without an open
// descriptor also falls back to QIODevice::write. Flushing first lets pwrite start at pos(), after
// anything the QFile still held.
ZipRepairWriter::ZipRepairWriter(QIODevice &output)
    : m_device(output), m_file(qobject_cast<QFile *>(&output)),
      m_buffer(new unsigned char[BufferSize])
{
    if (m_file && m_file->handle() >= 0) {
        if (!m_file->flush())
            throwWriteError(m_file->errorString());
        m_handle = m_file->handle();
        m_fileOffset = m_file->pos();
    }
}

ZipRepairWriter::~ZipRepairWriter() = default;

void ZipRepairWriter::write(const void *bytes, qint64 length)
{
    // A pending copy comes before these bytes in the output, so it goes out first.
    emitPendingCopy();
    const auto *from = static_cast<const unsigned char *>(bytes);
    // The flush happens before the size test below, so buffered bytes stay ahead of a large direct
    // put.
    if (m_buffered + length > BufferSize)
        flushBuffer();
    // A piece of a whole buffer or more skips the buffer. Example: with 60 KiB buffered, a 10 KiB
    // write first flushes the 60 KiB and is then buffered.
    if (length >= BufferSize) {
        put(from, length);
    } else {
        std::memcpy(m_buffer.get() + m_buffered, from, size_t(length));
        m_buffered += length;
    }
    // m_position counts bytes still buffered or pending, so callers can take offsets before
    // anything reaches the device.
    m_position += length;
}

void ZipRepairWriter::copyFrom(ZipRepairReader &input, qint64 position, qint64 length)
{
    // A range from the same reader that starts where the pending one ends extends it, so
    // consecutive pieces of entry data become one copy.
    if (m_pendingLength > 0 && m_pendingInput == &input &&
        m_pendingPosition + m_pendingLength == position) {
        m_pendingLength += length;
    } else {
        emitPendingCopy();
        m_pendingInput = &input;
        m_pendingPosition = position;
        m_pendingLength = length;
    }
    m_position += length;
}

void ZipRepairWriter::finish()
{
    emitPendingCopy();
    flushBuffer();
    // pwrite does not move the QFile's position, so finish sets it to the end of the written
    // output.
    if (m_handle >= 0 && !m_file->seek(m_fileOffset))
        throwWriteError(m_file->errorString());
}

void ZipRepairWriter::emitPendingCopy()
{
    if (m_pendingLength <= 0)
        return;
    ZipRepairReader &input = *m_pendingInput;
    qint64 position = m_pendingPosition;
    qint64 length = m_pendingLength;
    // The pending length is cleared before copying, so this range is emitted at most once whatever
    // happens below.
    m_pendingLength = 0;
    // Small ranges are read into the buffer next to the headers around them. SmallCopy is half the
    // buffer, so after a flush the range always fits.
    if (length <= SmallCopy) {
        if (m_buffered + length > BufferSize)
            flushBuffer();
        input.read(position, length, m_buffer.get() + m_buffered);
        m_buffered += length;
        return;
    }
    // Buffered bytes come before this range and must reach the output first.
    flushBuffer();
    // Kernel copy needs descriptors on both sides and stays off after it has once been refused. On
    // false, position and length already skip the copied part, and forEachBlock carries on from
    // there.
    if (m_handle >= 0 && input.fileHandle() >= 0 && m_kernelCopy && copyInKernel(position, length))
        return;
    input.forEachBlock(position, length,
                       [this](const unsigned char *bytes, qint64 count) { put(bytes, count); });
}

bool ZipRepairWriter::copyInKernel(qint64 &position, qint64 &length)
{
    const int in = m_pendingInput->fileHandle();
    while (length > 0) {
        // Explicit offsets leave both descriptors' positions unchanged, and m_fileOffset follows
        // the end of the output.
        loff_t from = position;
        loff_t to = m_fileOffset;
        const ssize_t copied = ::copy_file_range(in, &from, m_handle, &to,
                                                 size_t(qMin<qint64>(length, qint64(1) << 30)), 0);
        if (copied > 0) {
            position += copied;
            length -= copied;
            m_fileOffset += copied;
            continue;
        }
        // No bytes copied while length remains means the input is shorter than its recorded size.
        if (copied == 0)
            throw EInOutError(QStringLiteral("Cannot read the damaged file: it ended early"));
        if (errno == EINTR)
            continue;
        // These errors mean the two files cannot be copied this way. Clearing the flag keeps later
        // ranges from trying again.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF) {
            m_kernelCopy = false;
            return false;
        }
        throw EInOutError(QStringLiteral("Cannot copy into the repaired archive: ") +
                          systemError());
    }
    return true;
}

void ZipRepairWriter::flushBuffer()
{
    if (m_buffered > 0)
        put(m_buffer.get(), m_buffered);
    m_buffered = 0;
}

// Writes all length bytes or throws. With a descriptor, short pwrites continue at m_fileOffset and
// EINTR is retried.
void ZipRepairWriter::put(const unsigned char *bytes, qint64 length)
{
    if (m_handle < 0) {
        if (m_device.write(reinterpret_cast<const char *>(bytes), length) != length)
            throwWriteError(m_device.errorString());
        return;
    }
    while (length > 0) {
        const ssize_t done = ::pwrite(m_handle, bytes, size_t(length), off_t(m_fileOffset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            throwWriteError(done < 0 ? systemError() : QStringLiteral("nothing written"));
        bytes += done;
        length -= done;
        m_fileOffset += done;
    }
}

void ZipRepairWriter::throwWriteError(const QString &reason) const
{
    throw EInOutError(QStringLiteral("Cannot write the repaired archive: ") + reason);
}
