#pragma once
// TArchiveHeader: the base of the four records of an .RS file. Each record starts with a
// four-byte signature, compared as a little-endian 32-bit value.

#include <QtGlobal>

class TArchiveFile;
class TBufferedFileStream;

class TArchiveHeader
{
public:
    virtual ~TArchiveHeader() = default;

    virtual quint32 GetSignature() const { return 0; }
    virtual void ReadFields(TArchiveFile &) {}
    virtual void WriteFields(TBufferedFileStream &) const {}

    // Reads the signature (ESignatureWrong when it is not this record's), then the fields.
    void Read(TArchiveFile &file);
    void Write(TBufferedFileStream &stream) const;

    static constexpr quint32 signatureOf(const char (&text)[5])
    {
        return quint32(quint8(text[0])) | quint32(quint8(text[1])) << 8 |
               quint32(quint8(text[2])) << 16 | quint32(quint8(text[3])) << 24;
    }
    // Little-endian helper for the fields.
    static void writeLong(TBufferedFileStream &stream, quint32 value);
};
