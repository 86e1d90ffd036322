#pragma once
// ZipRepairWriter: where the rebuilt archive goes. Small pieces (headers, the central directory)
// are gathered in a buffer and written in large blocks; entry data is copied from the damaged
// file in ranges, neighbouring ranges joined into one, file to file by the kernel when both
// sides are files, else through the reader's window.

#include <QtGlobal>
#include <memory>

class QFile;
class QIODevice;
class ZipRepairReader;

class ZipRepairWriter
{
public:
    // A QFile is written through its descriptor from its current position on; anything else
    // through QIODevice::write. Nothing else may write to output until finish().
    explicit ZipRepairWriter(QIODevice &output);
    ~ZipRepairWriter();

    void write(const void *bytes, qint64 length);
    // Appends [position, position + length) of input, which must lie inside it.
    void copyFrom(ZipRepairReader &input, qint64 position, qint64 length);
    // Writes out everything still held; a QFile's position moves to the end of the output.
    void finish();
    // Bytes of output so far, held ones included.
    qint64 position() const { return m_position; }

private:
    void emitPendingCopy();
    void flushBuffer();
    void put(const unsigned char *bytes, qint64 length);
    // Copies with copy_file_range; false (with the range advanced past what was copied) when the
    // file systems do not allow it.
    bool copyInKernel(qint64 &position, qint64 &length);
    [[noreturn]] void throwWriteError(const QString &reason) const;

    QIODevice &m_device;
    QFile *m_file = nullptr;
    int m_handle = -1;       // m_file's descriptor, or -1
    qint64 m_fileOffset = 0; // where the next put() lands in m_file
    bool m_kernelCopy = true;
    std::unique_ptr<unsigned char[]> m_buffer;
    qint64 m_buffered = 0;
    ZipRepairReader *m_pendingInput = nullptr;
    qint64 m_pendingPosition = 0;
    qint64 m_pendingLength = 0;
    qint64 m_position = 0;
};
