#pragma once
// Exceptions of the .RS format and its error box. All derive from KestraError, so the front
// ends show their text and end the operation.

#include "engine/KestraError.h"

// A record's signature is not the one expected at that place in the file.
class ESignatureWrong : public KestraError
{
public:
    ESignatureWrong() : KestraError(QStringLiteral("Wrong Signature. Archive could be corrupted."))
    {
    }
};

// A seek in an archive file would land before its start.
class ESeekError : public KestraError
{
public:
    ESeekError() : KestraError(QStringLiteral("SmartSeek General error")) {}
};

// One member was not extracted; extraction goes on with the next one.
class EFileNotExtracted : public KestraError
{
public:
    using KestraError::KestraError;
};

// A block whose packed bits or header cannot come from the compressor: it asks for more bytes
// than it holds, decodes to more symbols than a block has, or carries indexes outside the
// block. Ends the running extraction.
class ECorruptBlock : public KestraError
{
public:
    using KestraError::KestraError;
};

// A modal box with the caption "Error" and an OK button, through the installed prompts.
void ShowError(const QString &text);
