/*
 * Implements a file stream whose one buffer holds either bytes read ahead or bytes waiting to be
 * written. m_bufferStart is the file offset of the buffer's first byte, and m_index is the logical
 * position inside it. Reads refill the buffer from m_bufferStart after flushing; writes mark it
 * dirty and go out on Flush, which also moves m_bufferStart past the used bytes so that Position()
 * stays the same. Seeks and raw transfers flush first and then only move m_bufferStart. Write
 * failures become EInOutError, with a reason taken from Qt or from errno.
 */
#include "formats/rs/BufferedFileStream.h"

#include "formats/rs/RsErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

TBufferedFileStream::TBufferedFileStream(const QString &fileName, int bufferSize, OpenMode mode)
    : m_file(fileName), m_fileName(fileName), m_buffer(new quint8[bufferSize]), m_size(bufferSize),
      m_writeMode(mode != OpenMode::Read)
{
    // The stream keeps its own buffer, so Qt's buffering is turned off.
    QIODevice::OpenMode flags = QIODevice::Unbuffered;
    switch (mode) {
    case OpenMode::Read:
        flags |= QIODevice::ReadOnly;
        break;
    case OpenMode::Write:
        // Write opens read-write without truncating, so the existing contents stay and can be read
        // back.
        flags |= QIODevice::ReadWrite;
        break;
    case OpenMode::Create:
        flags |= QIODevice::ReadWrite | QIODevice::Truncate;
        break;
    }
    if (!m_file.open(flags))
        throw EInOutError(
            QStringLiteral("Cannot open file: '%1' (%2)").arg(fileName, m_file.errorString()));
}

TBufferedFileStream::~TBufferedFileStream()
{
    // Flush can throw, and an exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (const KestraError &) {
        // A destructor cannot report; callers that care call Close() first.
    }
}

void TBufferedFileStream::Close()
{
    if (!m_file.isOpen())
        return;
    Flush();
    // Closing writes what Qt still holds: a full disk may only show here.
    errno = 0;
    // In read mode Qt holds nothing pending, so the flush is skipped and only Qt's error state is
    // checked.
    const bool written = !m_writeMode || m_file.flush();
    if (!written || m_file.error() != QFileDevice::NoError)
        throwWriteError();
    m_file.close();
}

void TBufferedFileStream::throwWriteError()
{
    // A short write (a full disk) leaves Qt's error unset; the system's error says why.
    const int error = errno;
    const QString reason = m_file.error() != QFileDevice::NoError
                               ? m_file.errorString()
                               : QString::fromLocal8Bit(std::strerror(error != 0 ? error : EIO));
    throw EInOutError(QStringLiteral("Cannot write file: '%1' (%2)").arg(m_fileName, reason));
}

int TBufferedFileStream::ReadBlock(void *buffer, int n)
{
    // Whole pieces of the buffer at a time; past the end of the file the rest reads as zeros,
    // as ReadByte gives them.
    auto *out = static_cast<quint8 *>(buffer);
    int done = 0;
    while (done < n) {
        // When the buffer is used up, ReadByte refills it or yields a zero at the end of the file,
        // and the next pass copies from the new buffer.
        if (m_index >= m_valid) {
            quint8 b = 0;
            ReadByte(b);
            out[done++] = b;
            continue;
        }
        const int k = std::min(n - done, m_valid - m_index);
        std::memcpy(out + done, m_buffer.get() + m_index, size_t(k));
        m_index += k;
        done += k;
    }
    return n;
}

int TBufferedFileStream::WriteBlock(const void *buffer, int n)
{
    const auto *in = static_cast<const quint8 *>(buffer);
    int done = 0;
    while (done < n) {
        // A fresh dirty buffer is started when the buffer held read data or is full; for example,
        // with size 4096 and index 4096 it flushes, m_bufferStart advances by 4096 and m_index
        // returns to 0.
        if (!m_dirty || m_index >= m_size)
            prepareWrite();
        const int k = std::min(n - done, m_size - m_index);
        std::memcpy(m_buffer.get() + m_index, in + done, size_t(k));
        m_index += k;
        done += k;
    }
    return n;
}

qint64 TBufferedFileStream::Size()
{
    const qint64 onDisk = m_file.size();
    // While the buffer is dirty, written bytes past the end of the file may still be in memory, so
    // the logical position can exceed the size on disk.
    return m_dirty ? std::max(onDisk, Position()) : onDisk;
}

void TBufferedFileStream::Flush()
{
    if (m_dirty) {
        errno = 0;
        // The write seeks to m_bufferStart first, because reads may have left Qt's file position
        // elsewhere; a partial write counts as a failure.
        if (!m_file.seek(m_bufferStart) ||
            m_file.write(reinterpret_cast<const char *>(m_buffer.get()), m_index) != m_index)
            throwWriteError();
        m_dirty = false;
    }
    // Read-ahead bytes are discarded too, so the next read starts at the logical position.
    dropReadBuffer();
}

void TBufferedFileStream::dropReadBuffer()
{
    // For example, start 8192 and index 100 give start 8292 and index 0, so Position() is
    // unchanged.
    m_bufferStart += m_index;
    m_index = 0;
    m_valid = 0;
}

int TBufferedFileStream::refillAndRead(quint8 &b)
{
    // Flush leaves m_bufferStart at the logical position and m_index at 0, so the refill reads
    // from there.
    Flush();
    b = 0;
    if (!m_file.seek(m_bufferStart))
        return 0;
    const qint64 got = m_file.read(reinterpret_cast<char *>(m_buffer.get()), m_size);
    // On a read error or at the end of the file, 0 is returned with the buffer empty, so the next
    // call tries the file again.
    if (got <= 0)
        return 0;
    m_valid = int(got);
    b = m_buffer[m_index++];
    return 1;
}

void TBufferedFileStream::prepareWrite()
{
    if (m_dirty) {
        Flush(); // full
    } else {
        // Dropping the buffer keeps the position, so the write begins where the reader stopped.
        dropReadBuffer(); // read bytes in the buffer are of no use to a writer
    }
    m_dirty = true;
}

qint64 TBufferedFileStream::SmartSeek(qint64 offset, int origin)
{
    qint64 target = offset;
    if (origin == 1)
        target = Position() + offset;
    else if (origin == 2)
        target = Size() + offset;
    else if (origin != 0)
        throw ESeekError(QStringLiteral("abs_offset not initialized"));
    if (target < 0)
        throw ESeekError();

    // The buffer is reused only when it is clean, buffering is on and the target lies among the
    // bytes already read; for example, start 1000, valid 500 and target 1200 give index 200 with
    // no file access.
    if (!m_dirty && m_buffering && target >= m_bufferStart && target < m_bufferStart + m_valid) {
        m_index = int(target - m_bufferStart);
        return target;
    }
    // Otherwise the buffer is emptied and only m_bufferStart moves; the file itself is seeked at
    // the next read or write.
    Flush();
    m_bufferStart = target;
    return target;
}

void TBufferedFileStream::BufferingOn()
{
    m_buffering = true;
    Flush();
}

void TBufferedFileStream::BufferingOff()
{
    m_buffering = false;
    Flush();
}

qint64 TBufferedFileStream::RawRead(char *data, qint64 n)
{
    Flush();
    if (!m_file.seek(m_bufferStart))
        return 0;
    const qint64 got = m_file.read(data, n);
    if (got <= 0)
        return 0;
    // The logical position advances by the bytes actually received.
    m_bufferStart += got;
    return got;
}

void TBufferedFileStream::RawWrite(const char *data, qint64 n)
{
    Flush();
    errno = 0;
    // A write shorter than n is treated as a failure.
    if (!m_file.seek(m_bufferStart) || m_file.write(data, n) != n)
        throwWriteError();
    m_bufferStart += n;
}
