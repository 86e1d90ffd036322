#include "formats/rs/BlockMan.h"

TBlockMan::TBlockMan()
    : m_index(new qint32[IntEntries]), m_rank(new qint32[IntEntries]),
      m_group(new qint32[IntEntries]), m_block(new quint8[ByteEntries]()),
      m_work(new quint8[ByteEntries]()), m_heads(new qint32[NumBuckets])
{
}

TBlockMan &TBlockMan::Instance()
{
    static TBlockMan instance;
    return instance;
}
