#pragma once
// TBlockMan: the buffers one block passes through in the compressor, the sorters or the
// expander. Every compressor and expander owns one set, so that each worker thread works on
// buffers of its own; nothing is allocated per block.

#include <QtGlobal>
#include <memory>

class TBlockMan
{
public:
    // The largest block; archives written for tests may record smaller ones.
    static constexpr int BlockSize = 409600;
    static constexpr int IntEntries = BlockSize + 1000;
    static constexpr int ByteEntries = 2 * BlockSize + 2002;
    static constexpr int NumBuckets = 65536;

    TBlockMan();
    TBlockMan(const TBlockMan &) = delete;
    TBlockMan &operator=(const TBlockMan &) = delete;

    qint32 *IndexBuf() { return m_index.get(); }
    qint32 *RankBuf() { return m_rank.get(); }
    qint32 *GroupBuf() { return m_group.get(); }
    quint8 *BlockBuf() { return m_block.get(); }
    quint8 *WorkBuf() { return m_work.get(); }
    const quint8 *WorkBuf() const { return m_work.get(); }
    qint32 *BucketHeads() { return m_heads.get(); }

private:
    std::unique_ptr<qint32[]> m_index;
    std::unique_ptr<qint32[]> m_rank;
    std::unique_ptr<qint32[]> m_group;
    std::unique_ptr<quint8[]> m_block;
    std::unique_ptr<quint8[]> m_work;
    std::unique_ptr<qint32[]> m_heads;
};
