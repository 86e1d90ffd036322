/*
 * Implements the reader's window: findSignature and read are served from one buffer that is
 * reloaded on demand, and readInto is the one place where bytes leave the source, by memcpy from
 * memory or by pread in a loop. A failed load leaves the window empty, so no later request trusts
 * half-read bytes.
 */
#include "formats/ziputil/ZipRepairReader.h"

#include "engine/KestraError.h"
#include "formats/ziputil/ZipSignatureScan.h"

#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// A negative size counts as zero, and a window never shrinks below MinimumWindowSize, so it always
// has room for a 4-byte signature plus the three bytes of overlap.
ZipRepairReader::ZipRepairReader(int fileHandle, qint64 size, const QString &name,
                                 qint64 windowSize)
    : m_fileHandle(fileHandle), m_name(name), m_size(std::max<qint64>(size, 0)),
      m_windowSize(std::max(windowSize, MinimumWindowSize)),
      m_window(new unsigned char[size_t(m_windowSize)])
{
}

ZipRepairReader::ZipRepairReader(const unsigned char *data, qint64 size, qint64 windowSize)
    : m_memory(data), m_size(std::max<qint64>(size, 0)),
      m_windowSize(std::max(windowSize, MinimumWindowSize)),
      m_window(new unsigned char[size_t(m_windowSize)])
{
}

ZipRepairReader::~ZipRepairReader() = default;

// True only when the whole range lies in the valid part of the window; an empty window holds no
// range of positive length.
bool ZipRepairReader::windowHolds(qint64 position, qint64 length) const
{
    return position >= m_windowStart && position + length <= m_windowStart + m_windowLength;
}

qint64 ZipRepairReader::findSignature(quint32 signature, qint64 from, int minTail)
{
    qint64 position = std::max<qint64>(from, 0);
    // Each pass scans the window from position to its end, so the first hit found is the first
    // occurrence in the data.
    while (position + 4 <= m_size) {
        if (!windowHolds(position, 4))
            load(position, std::min(m_windowSize, m_size - position));
        const qint64 offset = position - m_windowStart;
        const qint64 hit =
            ZipSignatureScan::find(m_window.get() + offset, m_windowLength - offset, signature);
        if (hit >= 0) {
            const qint64 found = position + hit;
            // Later signatures have even fewer bytes behind them.
            return found + minTail <= m_size ? found : -1;
        }
        const qint64 windowEnd = m_windowStart + m_windowLength;
        // The window already reached the end of the data, so no later place can hold the
        // signature.
        if (windowEnd >= m_size)
            break;
        // A signature may begin in the last three bytes and end in the next window.
        position = windowEnd - 3;
    }
    return -1;
}

void ZipRepairReader::read(qint64 position, qint64 length, unsigned char *to)
{
    if (length <= 0)
        return;
    if (!windowHolds(position, length)) {
        // A range longer than a window is read straight into the caller's buffer and leaves the
        // window as it was.
        if (length > m_windowSize) {
            readInto(position, length, to);
            return;
        }
        // The reload starts exactly at position, so the range begins at offset 0 of the window.
        load(position, std::min(m_windowSize, m_size - position));
    }
    std::memcpy(to, m_window.get() + (position - m_windowStart), size_t(length));
}

void ZipRepairReader::load(qint64 position, qint64 count)
{
    m_windowLength = 0; // nothing valid while reading: a failure leaves an empty window
    readInto(position, count, m_window.get());
    m_windowStart = position;
    m_windowLength = count;
}

void ZipRepairReader::readInto(qint64 position, qint64 count, unsigned char *to)
{
    // Every read, from memory or from file, is checked against the size given at construction.
    if (position < 0 || count < 0 || position + count > m_size)
        throw EInOutError(QStringLiteral("Read outside the damaged file ") + m_name);
    if (m_memory) {
        std::memcpy(to, m_memory + position, size_t(count));
        return;
    }
    while (count > 0) {
        // pread leaves the descriptor's own position untouched; short reads are continued and
        // EINTR is retried.
        const ssize_t got = ::pread(m_fileHandle, to, size_t(count), off_t(position));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file is now shorter than the size given; both cases stop the repair with
        // EInOutError.
        if (got <= 0)
            throw EInOutError(QStringLiteral("Cannot read ") + m_name +
                              (got < 0
                                   ? QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno))
                                   : QStringLiteral(": the file ended early")));
        to += got;
        position += got;
        count -= got;
    }
}
