#pragma once
// TExpander: reads one block (header and packed bits) and writes its bytes: decode the ranks,
// undo move-to-front into the last column, rebuild the block by following the successor
// table, and check the CRC.

#include "formats/rs/BWTBase.h"
#include "formats/rs/BlockJob.h"
#include "formats/rs/StrucAriDecoder.h"

class QIODevice;
class TArchiveFile;

class TExpander : public TBWTBase
{
public:
    // The most packed bytes a block of 409,600 bytes can take: a coded index never narrows the
    // coder's interval (above a quarter of the code range once shifted) by more than 16 bits,
    // a symbol codes at most two indexes, and a block has at most one symbol per byte and the
    // end of block. A larger PackedSize can only come from a damaged header.
    static constexpr qint64 MaxPackedSize = 4 * (qint64(TBlockMan::BlockSize) + 1) + 16;

    // The archive stands at a block header; afterwards it stands at the next one. A CRC
    // mismatch shows "CRC does not match!" and still writes the bytes; a block that cannot
    // be rebuilt raises ECorruptBlock (or ESignatureWrong for a bad header) and writes nothing.
    void ExpandBlock(TArchiveFile &archive, QIODevice &output);
    bool CRCOk() const { return m_crcOk; }
    // Bytes in the last expanded block.
    int LastSize() const { return m_lastSize; }

    // The three steps of ExpandBlock, for blocks expanded on worker threads. ReadBlock reads
    // the header (ESignatureWrong) and the PackedSize bytes after it into job and leaves the
    // archive at the next block, however the bits decode.
    static void ReadBlock(TArchiveFile &archive, TBlockJob &job);
    // Rebuilds job.Bytes from job.Header and job.Bits and sets job.CRCOk; touches no file.
    void UnpackBlock(TBlockJob &job);
    // Writes job.Bytes; EInOutError when they do not all go out.
    static void WriteBlock(QIODevice &output, const TBlockJob &job);

private:
    TStrucAriDecoder m_decoder;
    TBlockJob m_job; // ExpandBlock's block
    bool m_crcOk = false;
    int m_lastSize = 0;
};
