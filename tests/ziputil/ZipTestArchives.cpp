/*
 * Builds ZIP archives in memory field by field, and runs outside programs to check what the ZIP
 * utilities wrote. makeZip writes each entry's local record straight into the archive while it
 * gathers that entry's central record in a separate buffer. It then appends that buffer and an end
 * record pointing back at it, and keeps the offsets in Layout so tests can find or damage single
 * records. run is the one process helper. sevenZipTestsOk and the zipinfo listing go through it,
 * while contentsByUnzip starts its own unzip process for each entry.
 */
#include "tests/ziputil/ZipTestArchives.h"

#include "platform/ByteOrder.h"

#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <zlib.h>

namespace ZipTest {

namespace {

// Little-endian fields appended to out.
void put16(QByteArray &out, quint32 v)
{
    ByteOrder::appendLE(out, v, 2);
}

void put32(QByteArray &out, quint32 v)
{
    ByteOrder::appendLE(out, v, 4);
}

// A window of -15 gives raw deflate with no zlib header or trailer, the form ZIP method 8 stores.
// deflateBound sizes the buffer for the whole input, so one Z_FINISH call finishes the stream and
// the buffer is then cut to total_out.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

Layout makeZip(const QList<Entry> &entries)
{
    Layout layout;
    QByteArray central;
    for (const Entry &e : entries) {
        // The CRC is taken over the uncompressed content, so stored and deflated entries with
        // equal content share one CRC.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(e.content.constData()),
                                          uInt(e.content.size())));
        const QByteArray packed = e.deflate ? rawDeflate(e.content) : e.content;
        // Flag value 8 is bit 3 and marks a trailing descriptor; method 8 is deflate and 0 is
        // stored.
        const quint16 flags = e.descriptor ? 8 : 0;
        const quint16 method = e.deflate ? 8 : 0;
        // The offset is read before the header is written, so it points at the first signature
        // byte; the central record repeats it below.
        const qint64 offset = layout.archive.size();
        layout.localOffsets.push_back(offset);
        QByteArray &out = layout.archive;
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        put16(out, 0x6000); // 12:00
        put16(out, 0x5A21); // 2025-01-01
        // With a descriptor these three fields stay zero, and the real values follow the data
        // (lines below) and appear again in the central record.
        put32(out, e.descriptor ? 0 : crc);
        put32(out, e.descriptor ? 0 : quint32(packed.size()));
        put32(out, e.descriptor ? 0 : quint32(e.content.size()));
        put16(out, quint32(e.name.size()));
        put16(out, quint32(e.extra.size()));
        out += e.name + e.extra + packed;
        if (e.descriptor) {
            put32(out, 0x08074B50);
            put32(out, crc);
            put32(out, quint32(packed.size()));
            put32(out, quint32(e.content.size()));
        }
        put32(central, 0x02014B50);
        put16(central, 0x031E);
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, 0x6000);
        put16(central, 0x5A21);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, quint32(e.content.size()));
        put16(central, quint32(e.name.size()));
        put16(central, quint32(e.extra.size()));
        // Comment length, disk number and internal attributes are all zero.
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0x81A40000);
        put32(central, quint32(offset));
        central += e.name + e.extra;
    }
    // The archive holds only local records at this point, so its size is where the central buffer
    // will land.
    layout.centralOffset = layout.archive.size();
    layout.archive += central;
    // The end record carries two zero disk numbers, the entry count twice, the central directory's
    // size and offset, and an empty comment; with three entries both counts are 3.
    put32(layout.archive, 0x06054B50);
    put16(layout.archive, 0);
    put16(layout.archive, 0);
    put16(layout.archive, quint32(entries.size()));
    put16(layout.archive, quint32(entries.size()));
    put32(layout.archive, quint32(central.size()));
    put32(layout.archive, quint32(layout.centralOffset));
    put16(layout.archive, 0);
    return layout;
}

int run(const QString &tool, const QStringList &arguments, QByteArray *output,
        const QString &folder)
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    // Merged channels put the tool's error text into output as well. The wait is 600000 ms, ten
    // minutes. A failed start, a timeout or a crash all answer -1.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(600000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool sevenZipTestsOk(const QString &archive, QByteArray *output)
{
    QByteArray text;
    const int status = run(QStringLiteral("7zz"), {QStringLiteral("t"), archive}, &text);
    if (output)
        *output = text;
    // The text check also rejects a zero exit whose report lacks the success line.
    return status == 0 && text.contains("Everything is Ok");
}

QMap<QString, QByteArray> contentsByUnzip(const QString &archive)
{
    QMap<QString, QByteArray> result;
    QByteArray names;
    // If zipinfo fails, the answer is an empty map rather than an error.
    if (run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), archive}, &names) != 0)
        return result;
    for (const QByteArray &line : names.split('\n')) {
        // Names ending in '/' are folder entries and carry no content, so they are left out of the
        // map.
        if (line.isEmpty() || line.endsWith('/'))
            continue;
        QProcess process;
        process.start(QStringLiteral("unzip"),
                      {QStringLiteral("-p"), archive, QString::fromUtf8(line)});
        process.waitForFinished(600000);
        result.insert(QString::fromUtf8(line), process.readAllStandardOutput());
    }
    return result;
}

} // namespace ZipTest
