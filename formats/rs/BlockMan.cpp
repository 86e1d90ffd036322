#include "formats/rs/BlockMan.h"

// Nothing is cleared: every stage writes the entries it reads later, and a page of these
// arrays that no stage touches never becomes resident (the expander, for one, never touches
// most of RankBuf and GroupBuf). Clearing the byte arrays cost more than a whole small
// member's compression, as each fresh page costs a fault.
TBlockMan::TBlockMan()
    : m_index(new qint32[IntEntries]), m_rank(new qint32[IntEntries]),
      m_group(new qint32[IntEntries]), m_block(new quint8[ByteEntries]),
      m_work(new quint8[ByteEntries]), m_heads(new qint32[NumBuckets])
{
}
