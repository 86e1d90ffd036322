#pragma once
// TResourceArchiveHeader: the archive header, the signature "RSQB" and nothing else.

#include "formats/rs/ArchiveHeader.h"

class TResourceArchiveHeader : public TArchiveHeader
{
public:
    quint32 GetSignature() const override { return signatureOf("RSQB"); }
};
