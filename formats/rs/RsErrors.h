#pragma once
// Exceptions of the .RS format. All derive from
// KestraError, so the front ends show their text and end the operation. The file structure and
// the codecs only throw; the archive manager, which owns the dialogue with the user, shows the
// boxes.

#include "engine/KestraError.h"

// A record's signature is not the one expected at that place in the file.
class ESignatureWrong : public KestraError
{
public:
    ESignatureWrong() : KestraError(QStringLiteral("Wrong Signature. Archive could be corrupted."))
    {
    }
};

// A seek in an archive file would land before its start, or was asked from an unknown origin.
class ESeekError : public KestraError
{
public:
    explicit ESeekError(const QString &text = QStringLiteral("SmartSeek General error"))
        : KestraError(text)
    {
    }
};

// One member was not extracted; extraction goes on with the next one.
class EFileNotExtracted : public KestraError
{
public:
    using KestraError::KestraError;
};

// A block whose packed bits or header cannot come from the compressor: it asks for more bytes
// than it holds, decodes to more symbols than a block has, or carries indexes outside the
// block; or a sort that gave no row for the block's start. Ends the running operation.
class ECorruptBlock : public KestraError
{
public:
    using KestraError::KestraError;
};
