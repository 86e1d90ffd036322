#include "formats/rs/Compressor.h"

#include "formats/rs/ArchiveFile.h"
#include "formats/rs/CRC32.h"
#include "formats/rs/DataBlockHeader.h"
#include "formats/rs/MTFEncoder.h"
#include "platform/EventPump.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// The number of 0xFF lanes in a compare result.
int lanesSet(__m128i mask)
{
    const __m128i sums = _mm_sad_epu8(_mm_and_si128(mask, _mm_set1_epi8(1)), _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// The number of bytes of data[0..n-1] below c; sixteen at a time.
int countBelow(const quint8 *data, int n, quint8 c)
{
    int count = 0;
    int i = 0;
#if defined(__SSE2__)
    // Unsigned order through the signed compare: both sides with the top bit flipped.
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i limit = _mm_set1_epi8(char(c ^ 0x80));
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)), flip);
        const __m128i below = _mm_and_si128(_mm_cmplt_epi8(bytes, limit), _mm_set1_epi8(1));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(below, _mm_setzero_si128()));
    }
    count = int(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < n; ++i)
        count += data[i] < c ? 1 : 0;
    return count;
}

// The position of occurrence number wanted (from 0) of c in data[0..n-1], or -1; whole groups
// of sixteen bytes are counted before the one that holds it is searched.
int findOccurrence(const quint8 *data, int n, quint8 c, int wanted)
{
    if (wanted < 0)
        return -1;
    int seen = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i value = _mm_set1_epi8(char(c));
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int here = lanesSet(_mm_cmpeq_epi8(bytes, value));
        if (seen + here > wanted)
            break;
        seen += here;
    }
#endif
    for (; i < n; ++i)
        if (data[i] == c && seen++ == wanted)
            return i;
    return -1;
}

} // namespace

TCompressor::Transformed TCompressor::TransformBlock(int n)
{
    ResetBuffers();
    // Without libdivsufsort the own sorter gives the same table.
    if (m_sorter != Sorter::Fast && !TDivSufSorter::Available())
        m_sorter = Sorter::Fast;
    const Transformed result = m_sorter == Sorter::DivBwt ? fromColumn(n) : fromTable(n);
    Swap();
    return result;
}

TCompressor::Transformed TCompressor::fromTable(int n)
{
    qint32 *table = m_buffers.IndexBuf();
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
        throw ECorruptBlock(QStringLiteral("virtual_char_index not initialized."));
    return result;
}

TCompressor::Transformed TCompressor::fromColumn(int n)
{
    const quint8 *block = m_current + 1;
    quint8 *column = m_other + 1;
    const int marker = m_divSufSorter.OutputColumn(block, column, m_buffers.IndexBuf(), n);

    // PrimaryIndex is the row of the suffix at position 1. The row of the whole block (marker)
    // starts with byte c = block[0]; among the rows starting with c it is number
    // marker - (1 + bytes below c), and the suffix at position 1 stands at the row that holds
    // the same occurrence of c in the last column.
    const quint8 c = block[0];
    const int wanted = marker - 1 - countBelow(block, n, c);
    const int at = findOccurrence(column, n, c, wanted);
    if (marker < 1 || marker > n || at < 0)
        throw ECorruptBlock(QStringLiteral("virtual_char_index not initialized."));
    Transformed result{quint32(at < marker ? at : at + 1), quint32(marker)};

    TMTFEncoder().EncodeInPlace(column, n);
    return result;
}

void TCompressor::pack(int n, TDataBlockHeader &header, std::vector<quint8> &bits)
{
    header.BlockCRC = TCRC32::Compute(BlockBuffer() + 1, size_t(n));
    const Transformed t = TransformBlock(n);
    header.PrimaryIndex = t.PrimaryIndex;
    header.virtual_char_index = t.virtual_char_index;
    m_encoder.EncodeBlock(bits, m_current, n);
    header.PackedSize = quint32(bits.size());
}

void TCompressor::PackBlock(TBlockJob &job)
{
    const int n = int(job.Bytes.size());
    Q_ASSERT(n >= 1 && n <= TBlockMan::BlockSize);
    std::copy(job.Bytes.begin(), job.Bytes.end(), BlockBuffer() + 1);
    pack(n, job.Header, job.Bits);
}

quint32 TCompressor::CompressBlock(int n, TArchiveFile &archive)
{
    TDataBlockHeader header;
    pack(n, header, m_bits);
    header.Write(archive);
    archive.WriteBlock(m_bits.data(), int(m_bits.size()));
    EventPump::pump();
    return header.PackedSize;
}
