#include "formats/rs/Compressor.h"

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/MTFEncoder.h"
#include "platform/EventPump.h"

TCompressor::Transformed TCompressor::TransformBlock(int n)
{
    ResetBuffers();
    const Transformed result = m_sorter == Sorter::DivBwt ? fromColumn(n) : fromTable(n);
    Swap();
    return result;
}

TCompressor::Transformed TCompressor::fromTable(int n)
{
    qint32 *table = TBlockMan::Instance().IndexBuf();
    if (m_sorter == Sorter::Fast)
        m_fastSorter.SortSuffixes(m_current + 1, table, n);
    else
        m_divSufSorter.SortSuffixes(m_current + 1, table, n);

    // Output step: the byte before each row's suffix (block position p is m_current[p]),
    // leaving out the row of the whole block, where the end marker would stand.
    Transformed result{0, 0};
    bool markerSeen = false;
    TMTFEncoder mtf;
    const quint8 *block = m_current;
    quint8 *ranks = m_other;
    int k = 0;
    for (int row = 0; row <= n; ++row) {
        const int p = table[row];
        if (p == 1)
            result.PrimaryIndex = quint32(row);
        if (p == 0) {
            result.virtual_char_index = quint32(k);
            markerSeen = true;
            continue;
        }
        ranks[++k] = mtf.Encode(block[p]);
    }
    if (!markerSeen)
        ShowError(QStringLiteral("virtual_char_index not initialized."));
    return result;
}

TCompressor::Transformed TCompressor::fromColumn(int n)
{
    const quint8 *block = m_current + 1;
    quint8 *column = m_other + 1;
    const int marker =
        m_divSufSorter.OutputColumn(block, column, TBlockMan::Instance().IndexBuf(), n);

    // PrimaryIndex is the row of the suffix at position 1. The row of the whole block (marker)
    // starts with byte c = block[0]; among the rows starting with c it is number
    // marker - (1 + bytes below c), and the suffix at position 1 stands at the row that holds
    // the same occurrence of c in the last column.
    const quint8 c = block[0];
    int below = 0;
    for (int i = 0; i < n; ++i)
        below += block[i] < c ? 1 : 0;
    const int wanted = marker - 1 - below;
    int at = -1;
    for (int i = 0, seen = 0; i < n; ++i) {
        if (column[i] == c && seen++ == wanted) {
            at = i;
            break;
        }
    }
    if (marker < 1 || marker > n || at < 0)
        ShowError(QStringLiteral("virtual_char_index not initialized."));
    Transformed result{quint32(at < marker ? at : at + 1), quint32(marker)};

    TMTFEncoder().EncodeInPlace(column, n);
    return result;
}

quint32 TCompressor::CompressBlock(int n, TArchiveFile &archive)
{
    const qint64 start = archive.Position();
    archive.WriteZeros(TDataBlockHeader::Size);
    archive.Flush();

    TDataBlockHeader header;
    header.BlockCRC = TCRC32::Compute(BlockBuffer() + 1, size_t(n));
    const Transformed t = TransformBlock(n);
    header.PrimaryIndex = t.PrimaryIndex;
    header.virtual_char_index = t.virtual_char_index;
    m_encoder.EncodeBlock(archive, m_current, n);

    const qint64 end = archive.Position();
    header.PackedSize = quint32(end - start - TDataBlockHeader::Size);
    archive.SmartSeek(start, 0);
    header.Write(archive);
    archive.SmartSeek(end, 0);
    EventPump::pump();
    return header.PackedSize;
}
