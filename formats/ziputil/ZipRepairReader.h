#pragma once
// ZipRepairReader: the damaged archive as the repair sees it, read through one window of fixed
// size, so that scanning and copying a file of any size takes the same small amount of memory.
// The bytes come from an open file (read with pread) or from memory (tests and the fuzz target);
// both go through the same window.

#include <QString>
#include <QtGlobal>
#include <memory>

class ZipRepairReader
{
public:
    static constexpr qint64 DefaultWindowSize = 256 * 1024;
    static constexpr qint64 MinimumWindowSize = 16;

    // fileHandle stays owned by the caller; name is for error messages.
    ZipRepairReader(int fileHandle, qint64 size, const QString &name,
                    qint64 windowSize = DefaultWindowSize);
    ZipRepairReader(const unsigned char *data, qint64 size, qint64 windowSize = DefaultWindowSize);
    ~ZipRepairReader();

    qint64 size() const { return m_size; }
    // The file's descriptor, or -1 when the bytes are in memory.
    int fileHandle() const { return m_fileHandle; }

    // The first position at or after from where the 4 bytes of signature begin, provided
    // minTail bytes from there lie inside the data; otherwise -1.
    qint64 findSignature(quint32 signature, qint64 from, int minTail);

    // Copies length bytes at position, which must lie inside the data, to the caller.
    void read(qint64 position, qint64 length, unsigned char *to);

    // Hands [position, position + length), which must lie inside the data, to sink in pieces
    // of at most one window: sink(const unsigned char *bytes, qint64 count).
    template <typename Sink> void forEachBlock(qint64 position, qint64 length, Sink &&sink)
    {
        while (length > 0) {
            const qint64 step = qMin(length, m_windowSize);
            load(position, step);
            sink(m_window.get(), step);
            position += step;
            length -= step;
        }
    }

private:
    // Fills the window with count bytes from position (at most one window, inside the data).
    void load(qint64 position, qint64 count);
    void readInto(qint64 position, qint64 count, unsigned char *to);
    bool windowHolds(qint64 position, qint64 length) const;

    const unsigned char *m_memory = nullptr;
    int m_fileHandle = -1;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_windowSize = DefaultWindowSize;
    std::unique_ptr<unsigned char[]> m_window;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
};
