#pragma once
// TCompressor: one block through the whole chain: CRC, suffix sort, the output column recoded
// by move-to-front, and the structured coder; the block header goes in front of the bits.

#include "formats/rs/BWTBase.h"
#include "formats/rs/BlockJob.h"
#include "formats/rs/DivSufSorter.h"
#include "formats/rs/FastSorter.h"
#include "formats/rs/StrucAriEncoder.h"

class TArchiveFile;

class TCompressor : public TBWTBase
{
public:
    // Fast: TFastSorter's table; DivSufSort: libdivsufsort's table; DivBwt: libdivsufsort's
    // output column without the table (the table is not kept in IndexBuf then). All three give
    // the same bytes; DivBwt measured fastest on every input of the benchmark.
    enum class Sorter { Fast, DivSufSort, DivBwt };
    static constexpr Sorter DefaultSorter = Sorter::DivBwt;

    explicit TCompressor(Sorter sorter = DefaultSorter) : m_sorter(sorter), m_fastSorter(m_buffers)
    {
    }

    // The caller reads up to 409,600 bytes of a member into positions 1..n.
    quint8 *BlockBuffer() { return m_buffers.BlockBuf(); }
    // Writes the block (header and packed bits) at the archive's position; returns the packed
    // size (header not counted).
    quint32 CompressBlock(int n, TArchiveFile &archive);
    // Packs job.Bytes (1 to 409,600 of them) into job.Header and job.Bits, the bytes
    // CompressBlock writes; touches no file, so workers pack blocks side by side.
    void PackBlock(TBlockJob &job);

    struct Transformed
    {
        quint32 PrimaryIndex;
        quint32 virtual_char_index;
    };
    // Sorts and recodes the block in BlockBuffer: the ranks land at positions 1..n of the
    // work buffer, the suffix table in IndexBuf (with the Fast and DivSufSort sorters).
    Transformed TransformBlock(int n);
    // Positions 1..n hold the ranks after TransformBlock.
    const quint8 *Ranks() const { return m_buffers.WorkBuf(); }

    void SetSorter(Sorter sorter) { m_sorter = sorter; }

private:
    Transformed fromTable(int n);
    Transformed fromColumn(int n);
    // The block at BlockBuffer positions 1..n into header and bits.
    void pack(int n, TDataBlockHeader &header, std::vector<quint8> &bits);

    Sorter m_sorter;
    TFastSorter m_fastSorter;
    TDivSufSorter m_divSufSorter;
    TStrucAriEncoder m_encoder;
    std::vector<quint8> m_bits; // CompressBlock's packed bits
};
