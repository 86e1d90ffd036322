#include "formats/rs/Expander.h"

#include <QFileDevice>
#include <cerrno>
#include <cstring>

#include "engine/KestraError.h"
#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/MTFDecoder.h"

#include <QIODevice>

void TExpander::ExpandBlock(TArchiveFile &archive, QIODevice &output)
{
    m_crcOk = false;
    m_lastSize = 0;
    TDataBlockHeader header;
    header.Read(archive);

    // Ranks into the work buffer.
    ResetBuffers();
    Swap();
    archive.SetByteLimit(header.PackedSize);
    const int n = m_decoder.DecodeBlock(archive, m_current, TBlockMan::BlockSize);
    archive.SetByteLimit(TBitFile::NoLimit);
    if (n < 1 || header.PrimaryIndex > quint32(n) || header.virtual_char_index > quint32(n) ||
        header.PrimaryIndex == header.virtual_char_index)
        throw ECorruptBlock(QStringLiteral("Corrupt block: its header does not match its data."));
    const int marker = int(header.virtual_char_index);

    // Each row's entry holds the row's last-column byte in its low 8 bits and, above them, the
    // row that follows it (n < 2^23, so both fit): the walk below then makes one random read
    // per byte instead of two.
    TBlockMan &buffers = TBlockMan::Instance();
    quint32 *entries = reinterpret_cast<quint32 *>(buffers.IndexBuf());
    qint32 *counts = buffers.RankBuf();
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

    // Class starts: row 0 is the marker's class, then each byte value's class in order.
    qint32 *next = buffers.GroupBuf(); // next free row of each byte value's class
    int start = 1;
    for (int c = 0; c < 256; ++c) {
        next[c] = start;
        start += counts[c + 1];
    }
    entries[0] |= quint32(marker) << 8;
    for (int row = 0; row <= n; ++row) {
        if (row == marker)
            continue;
        entries[next[entries[row] & 0xFF]++] |= quint32(row) << 8;
    }

    // Walk from the row of the block's first byte; every index stays within rows 0..n.
    quint8 *block = m_other;
    quint32 entry = entries[header.PrimaryIndex];
    for (int i = 1; i <= n; ++i) {
        block[i] = quint8(entry);
        entry = entries[entry >> 8];
    }
    Swap();

    m_lastSize = n;
    // A mismatch stops nothing: the bytes are written and the caller reports the block.
    m_crcOk = TCRC32::Compute(m_current + 1, size_t(n)) == header.BlockCRC;
    errno = 0;
    if (output.write(reinterpret_cast<const char *>(m_current + 1), n) != n) {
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
