/*
 * Reads and writes the end record's two 32-bit fields, block size first, so CentralDirOffset is
 * the last value in the file.
 */
#include "formats/rs/CentralDirEndHeader.h"

#include "formats/rs/ArchiveFile.h"

void TCentralDirEndHeader::ReadFields(TArchiveFile &file)
{
    BlockSize = file.ReadLong();
    CentralDirOffset = file.ReadLong();
}

void TCentralDirEndHeader::WriteFields(TBufferedFileStream &stream) const
{
    writeLong(stream, BlockSize);
    writeLong(stream, CentralDirOffset);
}
