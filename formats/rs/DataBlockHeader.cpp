/*
 * Reads and writes the header's four fields, in one fixed order both ways.
 */
#include "formats/rs/DataBlockHeader.h"

#include "formats/rs/ArchiveFile.h"

void TDataBlockHeader::ReadFields(TArchiveFile &file)
{
    BlockCRC = file.ReadLong();
    PackedSize = file.ReadLong();
    PrimaryIndex = file.ReadLong();
    virtual_char_index = file.ReadLong();
}

// The order must match ReadFields, or headers read back with fields swapped.
void TDataBlockHeader::WriteFields(TBufferedFileStream &stream) const
{
    writeLong(stream, BlockCRC);
    writeLong(stream, PackedSize);
    writeLong(stream, PrimaryIndex);
    writeLong(stream, virtual_char_index);
}
