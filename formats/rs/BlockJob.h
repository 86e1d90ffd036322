#pragma once
// TBlockJob: one block on its way between an archive and a worker: its bytes, its block header
// and its packed bits. The compressor makes the header and the bits from the bytes; the
// expander makes the bytes from the header and the bits.

#include "formats/rs/DataBlockHeader.h"

#include <exception>
#include <vector>

struct TBlockJob
{
    TDataBlockHeader Header;
    std::vector<quint8> Bytes; // the block as it is in the member
    std::vector<quint8> Bits;  // the packed bits, Header.PackedSize bytes
    bool CRCOk = false;        // after expansion: the bytes match Header.BlockCRC

    // Set by TBlockPipeline: what stopped this block (raised again when its turn comes).
    std::exception_ptr Error;
    bool Done = false;
};
