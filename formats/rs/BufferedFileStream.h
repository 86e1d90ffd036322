#pragma once
// TBufferedFileStream: a file with one fixed buffer and byte-level access. The buffer serves
// reading or writing, whichever the caller does next; seeks inside the bytes already read cost
// nothing. Bulk copies go around the buffer with RawRead/RawWrite while buffering is off.

#include <QFile>
#include <QString>
#include <memory>

class TBufferedFileStream
{
public:
    enum class OpenMode { Read, Write, Create };

    // Opens (Read, Write) or creates/truncates (Create) the file; throws EInOutError.
    TBufferedFileStream(const QString &fileName, int bufferSize, OpenMode mode);
    virtual ~TBufferedFileStream();
    TBufferedFileStream(const TBufferedFileStream &) = delete;
    TBufferedFileStream &operator=(const TBufferedFileStream &) = delete;

    // 1 and the next byte, or 0 (and b = 0) at the end of the file.
    int ReadByte(quint8 &b)
    {
        Q_ASSERT(m_buffering);
        if (m_index < m_valid) {
            b = m_buffer[m_index++];
            return 1;
        }
        return refillAndRead(b);
    }

    void WriteByte(quint8 b)
    {
        Q_ASSERT(m_buffering);
        if (!m_dirty || m_index >= m_size)
            prepareWrite();
        m_buffer[m_index++] = b;
    }

    int ReadBlock(void *buffer, int n);
    int WriteBlock(const void *buffer, int n);

    qint64 Position() const { return m_bufferStart + m_index; }
    qint64 Size();
    void Flush();
    // origin 0 = from the start, 1 = from the logical position, 2 = from the end.
    qint64 SmartSeek(qint64 offset, int origin);
    void BufferingOn();
    void BufferingOff();
    bool Buffering() const { return m_buffering; }
    bool WriteMode() const { return m_writeMode; }
    const QString &FileName() const { return m_fileName; }

    // Unbuffered transfers at the logical position (buffering off); they return the count done.
    qint64 RawRead(char *data, qint64 n);
    void RawWrite(const char *data, qint64 n);

    // Flushes and closes; throws EInOutError when pending bytes cannot be written.
    virtual void Close();

private:
    [[noreturn]] void throwWriteError();
    int refillAndRead(quint8 &b);
    void prepareWrite();
    void dropReadBuffer();

    QFile m_file;
    QString m_fileName;
    std::unique_ptr<quint8[]> m_buffer;
    int m_size = 0;
    qint64 m_bufferStart = 0; // file offset of m_buffer[0]
    int m_index = 0;          // next byte to read or write
    int m_valid = 0;          // bytes read into the buffer
    bool m_dirty = false;     // the buffer holds bytes not yet written
    bool m_buffering = true;
    bool m_writeMode = false;
};
