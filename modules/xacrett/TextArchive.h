#pragma once
// Files carried as text: uuencode, xxencode and base64 blocks ("begin MODE NAME" ... "end",
// "begin-base64 MODE NAME" ... "===="), a bare base64 text, and shell archives. Decoded
// in-process; a shell archive is parsed, never run.

#include <cstdint>
#include <string>
#include <vector>

namespace TextArchive {

enum class Kind { Encoded, Xxencoded, Base64, Shar };

struct DecodedFile
{
    std::string name; // as the text names it
    unsigned mode = 0644;
    std::string data;
};

struct Decoded
{
    std::vector<DecodedFile> files;
    // Lines that could not be read: "line N: why". A file with a bad line is still listed.
    std::vector<std::string> problems;
    bool readable = false; // false: nothing in the text is one of the forms read here
};

// The kind the archive's extension stands for (".uue", ".uu", ".enc", ".xxe", ".b64", ".sh");
// false when it is none of them.
bool kindOfExtension(const std::string &extension, Kind &kind);

// Decodes text. For uuencode the alphabet is told from the lines themselves, so an xxencoded
// block in a ".uue" file still decodes; a bare base64 text gives one file named bareName.
Decoded decode(const std::string &text, Kind kind, const std::string &bareName);

// The shell-archive forms read: here-documents written to a file by cat or by sed removing a
// leading marker, optionally piped through uudecode. Any other way of writing a file is a problem.
Decoded readShar(const std::string &text);

} // namespace TextArchive
