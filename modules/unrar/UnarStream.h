#pragma once
// The second decoder of the module: the unar program, for the RAR data libarchive cannot decode
// (solid RAR 4 files after the first, RAR 1.5 and 2.0 compression). unar is started with an
// argument vector on links to the volumes, made in a private temporary folder, so the set it reads
// is exactly the module's list, whatever names the volumes have. It writes the requested files'
// data one after the other to its standard output; the caller splits that stream by the sizes in
// the headers and checks each file's CRC-32, because unar exits with status 0 after a checksum
// failure when it writes to standard output. Nothing unar does lands on disk. The pipe is read
// directly, in large blocks, with a large pipe buffer, so that unar rarely waits for the reader.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace UnRarModule {

class UnarStream
{
public:
    UnarStream();
    ~UnarStream(); // ends a running unar
    UnarStream(const UnarStream &) = delete;
    UnarStream &operator=(const UnarStream &) = delete;

    // The unar program, empty when it is not installed.
    static QString programPath();

    // Starts unar on the volume set for the files at the given indexes (ascending); false when
    // it cannot be started.
    bool start(const QStringList &volumes, bool newNumbering, const QList<int> &indexes);
    // The file whose data comes next, -1 when the stream is over or was never started.
    int nextIndex() const;

    enum class Outcome { Complete, Failed, Stopped };
    // Reads the next file's data, size bytes, passing each block to sink (which answers false to
    // stop) and its CRC-32 to crc. A file that is short, or the last one when unar ends with an
    // error, is Failed; the stream cannot go on after anything but Complete.
    Outcome readFile(quint64 size, quint32 &crc,
                     const std::function<bool(const char *, size_t)> &sink);

    // Kills unar and forgets the stream.
    void stop();

private:
    bool linkVolumes(const QStringList &volumes, bool newNumbering, QString &first);
    bool spawn(const QString &program, const QStringList &arguments);
    // Fills the buffer from the pipe; the bytes read, 0 at its end, -1 on an error.
    qint64 readPipe(char *data, qint64 size);
    // Waits for unar to end; whether it wrote nothing more and exited with status 0.
    bool endedCleanly();

    std::unique_ptr<QTemporaryDir> m_links;
    pid_t m_pid = -1;
    int m_pipe = -1;
    QList<int> m_indexes;
    qsizetype m_next = 0;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace UnRarModule
