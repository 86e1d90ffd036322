#pragma once
// TExpander: reads one block (header and packed bits) and writes its bytes: decode the ranks,
// undo move-to-front into the last column, rebuild the block by following the successor
// table, and check the CRC.

#include "formats/rs/BWTBase.h"
#include "formats/rs/StrucAriDecoder.h"

class QIODevice;
class TArchiveFile;

class TExpander : public TBWTBase
{
public:
    // The archive stands at a block header; afterwards it stands at the next one. A CRC
    // mismatch shows "CRC does not match!" and still writes the bytes; a block that cannot
    // be rebuilt raises ECorruptBlock (or ESignatureWrong for a bad header) and writes nothing.
    void ExpandBlock(TArchiveFile &archive, QIODevice &output);
    bool CRCOk() const { return m_crcOk; }
    // Bytes in the last expanded block.
    int LastSize() const { return m_lastSize; }

private:
    TStrucAriDecoder m_decoder;
    bool m_crcOk = false;
    int m_lastSize = 0;
};
