#pragma once
// TBlockMan: the block buffers shared by the compressor, the sorters and the expander. One
// instance for the program, made on first use; nothing is allocated per block.

#include <QtGlobal>
#include <memory>

class TBlockMan
{
public:
    static constexpr int BlockSize = 409600;
    static constexpr int IntEntries = BlockSize + 1000;
    static constexpr int ByteEntries = 2 * BlockSize + 2002;
    static constexpr int NumBuckets = 65536;

    static TBlockMan &Instance();

    qint32 *IndexBuf() { return m_index.get(); }
    qint32 *RankBuf() { return m_rank.get(); }
    qint32 *GroupBuf() { return m_group.get(); }
    quint8 *BlockBuf() { return m_block.get(); }
    quint8 *WorkBuf() { return m_work.get(); }
    qint32 *BucketHeads() { return m_heads.get(); }

private:
    TBlockMan();

    std::unique_ptr<qint32[]> m_index;
    std::unique_ptr<qint32[]> m_rank;
    std::unique_ptr<qint32[]> m_group;
    std::unique_ptr<quint8[]> m_block;
    std::unique_ptr<quint8[]> m_work;
    std::unique_ptr<qint32[]> m_heads;
};
