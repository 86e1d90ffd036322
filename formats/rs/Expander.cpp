#include "formats/rs/Expander.h"

#include <QFileDevice>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/KestraError.h"
#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/MTFDecoder.h"

#include <QIODevice>

void TExpander::ExpandBlock(TArchiveFile &archive, QIODevice &output)
{
    m_crcOk = false;
    m_lastSize = 0;
    ReadBlock(archive, m_job);
    UnpackBlock(m_job);
    m_lastSize = int(m_job.Bytes.size());
    // A mismatch stops nothing: the bytes are written and the caller reports the block.
    m_crcOk = m_job.CRCOk;
    WriteBlock(output, m_job);
}

void TExpander::ReadBlock(TArchiveFile &archive, TBlockJob &job)
{
    job.Header.Read(archive);
    if (job.Header.PackedSize > MaxPackedSize)
        throw ECorruptBlock(
            QStringLiteral("Corrupt block: its packed size is larger than any block's."));
    // Past the end of the file the bits read as zeros, as the bit file gives them.
    job.Bits.resize(job.Header.PackedSize);
    archive.ReadBlock(job.Bits.data(), int(job.Bits.size()));
}

void TExpander::UnpackBlock(TBlockJob &job)
{
    job.CRCOk = false;
    const TDataBlockHeader &header = job.Header;

    // Ranks into the work buffer.
    ResetBuffers();
    Swap();
    const int n = m_decoder.DecodeBlock(job.Bits.data(), qint64(job.Bits.size()), m_current,
                                        TBlockMan::BlockSize);
    if (n < 1 || header.PrimaryIndex > quint32(n) || header.virtual_char_index > quint32(n) ||
        header.PrimaryIndex == header.virtual_char_index)
        throw ECorruptBlock(QStringLiteral("Corrupt block: its header does not match its data."));
    const int marker = int(header.virtual_char_index);

    // Each row's entry holds the row's last-column byte in its low 8 bits and, above them, the
    // row that follows it (n < 2^23, so both fit): the walk below then makes one random read
    // per byte instead of two.
    quint32 *entries = reinterpret_cast<quint32 *>(m_buffers.IndexBuf());
    qint32 *counts = m_buffers.GroupBuf();
    std::fill(counts, counts + 257, 0);
    counts[0] = 1;
    TMTFDecoder mtf;
    const quint8 *ranks = m_current;
    for (int k = 0; k < n; ++k) {
        const quint8 b = mtf.Decode(ranks[k + 1]);
        entries[k < marker ? k : k + 1] = b;
        ++counts[b + 1];
    }
    entries[marker] = 0;

    // Class starts: row 0 is the marker's class, then each byte value's class in order. Each
    // row's place in its class is the row of the suffix one position earlier; so the same pass
    // gives the successor of every row and, in the second table, the predecessor of each row
    // with the row's byte, for a walk from the block's end.
    std::array<int, 256> next; // next free row of each byte value's class
    int start = 1;
    for (int c = 0; c < 256; ++c) {
        next[size_t(c)] = start;
        start += counts[c + 1];
    }
    quint32 *previous = reinterpret_cast<quint32 *>(m_buffers.RankBuf());
    entries[0] |= quint32(marker) << 8;
    previous[marker] = 0; // the whole block's row: no walk reaches it
    for (int row = 0; row <= n; ++row) {
        if (row == marker)
            continue;
        const quint32 c = entries[row] & 0xFF;
        const quint32 place = quint32(next[c]++);
        entries[place] |= quint32(row) << 8;
        previous[row] = c | place << 8;
    }

    // Two walks at once, each a chain of random reads whose next address depends on the read
    // before: forward from the row of the block's first byte, backward from row 0 (the end
    // marker's, whose byte is the block's last) until they meet. The two chains overlap their
    // cache misses. Every index stays within rows 0..n, also for a damaged block.
    job.Bytes.resize(size_t(n));
    quint8 *block = job.Bytes.data();
    quint32 forward = entries[header.PrimaryIndex];
    quint32 backward = previous[0];
    int front = 0;
    int back = n - 1;
    while (front < back) {
        block[front++] = quint8(forward);
        forward = entries[forward >> 8];
        block[back--] = quint8(backward);
        backward = previous[backward >> 8];
    }
    if (front == back)
        block[front] = quint8(forward);
    job.CRCOk = TCRC32::Compute(block, size_t(n)) == header.BlockCRC;
}

void TExpander::WriteBlock(QIODevice &output, const TBlockJob &job)
{
    const qint64 n = qint64(job.Bytes.size());
    errno = 0;
    if (output.write(reinterpret_cast<const char *>(job.Bytes.data()), n) != n) {
        // A short write (a full disk) leaves Qt's error unset; the system's says why.
        const int reason = errno;
        const auto *file = qobject_cast<QFileDevice *>(&output);
        const bool qtKnows = file ? file->error() != QFileDevice::NoError : reason == 0;
        throw EInOutError(QStringLiteral("Cannot write the extracted file %1(%2)")
                              .arg(file ? file->fileName() + QLatin1Char(' ') : QString(),
                                   qtKnows || reason == 0
                                       ? output.errorString()
                                       : QString::fromLocal8Bit(std::strerror(reason))));
    }
}
