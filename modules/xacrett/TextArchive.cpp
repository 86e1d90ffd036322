/*
 * Decodes files carried as text without running anything. uuencode, xxencode and base64 blocks are
 * found by their begin lines, and shell archives are scanned for here-documents written by cat, by
 * sed or through uudecode. The text is first split into lines with CR removed; decodeBlocks walks
 * those lines and picks the alphabet for each block, and readShar reuses decodeBlocks for uudecode
 * bodies, passing an offset so that problem line numbers refer to the whole text. Each failure
 * becomes a "line N: why" entry in Decoded.problems while decoding goes on, so a damaged file is
 * still returned with whatever could be read.
 */
#include "modules/xacrett/TextArchive.h"

#include <cstring>
#include <map>

namespace TextArchive {
namespace {

const char XxAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Splits on LF and drops one trailing CR per line, so CRLF texts still compare equal to "end" and
// "====". A final newline adds no empty last line because the loop stops once start reaches the
// size; "a\n\nb" gives "a", "", "b".
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string problem(size_t lineIndex, const std::string &why)
{
    return "line " + std::to_string(lineIndex + 1) + ": " + why;
}

// "begin 644 name" (or "begin-base64 644 name"): the mode and the name; false when line is not one.
bool beginLine(const std::string &line, const char *word, unsigned &mode, std::string &name)
{
    const size_t length = std::strlen(word);
    // The word must be followed by a space, so "begin-base64 644 x" does not match "begin", whose
    // sixth character there is '-'.
    if (line.compare(0, length, word) != 0 || line.size() <= length || line[length] != ' ')
        return false;
    size_t at = length + 1;
    const size_t modeStart = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '7')
        ++at;
    // The mode must be one to six octal digits followed by a space: "begin 644 a.txt" gives mode
    // 0644 and name "a.txt", while "begin 8 x" is rejected because no octal digit was found.
    if (at == modeStart || at - modeStart > 6 || at >= line.size() || line[at] != ' ')
        return false;
    // The mask keeps only the permission, set-id and sticky bits; the name is the whole rest of
    // the line, spaces included.
    mode = unsigned(std::stoul(line.substr(modeStart, at - modeStart), nullptr, 8)) & 07777;
    name = line.substr(at + 1);
    return !name.empty();
}

// Value of one character of a line: 0-63, or -1 when it is not in the alphabet.
int valueOf(char c, bool xx)
{
    if (xx) {
        // strchr would find the terminating NUL of the alphabet for c == 0, so NUL is excluded
        // here and answers -1.
        const char *found = c ? std::strchr(XxAlphabet, c) : nullptr;
        return found ? int(found - XxAlphabet) : -1;
    }
    if (c < 0x20 || c > 0x60)
        return -1;
    // For uuencode, characters 0x20 to 0x60 map to 0 to 63, and the mask folds '`' (0x60) onto 0,
    // the same value as a space; 'M' (0x4D) gives 45.
    return (c - 0x20) & 0x3F;
}

// One line of a uuencode or xxencode block appended to data; false on a bad character.
bool decodeLine(const std::string &line, bool xx, std::string &data)
{
    if (line.empty())
        return true;
    // The first character of a line holds the count of bytes the line carries.
    const int count = valueOf(line[0], xx);
    if (count < 0)
        return false;
    // Mailers strip trailing blanks, which uuencode uses for zero bits.
    std::string body = line.substr(1);
    // Every 3 bytes take 4 characters, so a count of 45 needs 60 characters and a count of 1 needs
    // 4; missing characters are padded with the zero character of the alphabet.
    const size_t needed = size_t((count + 2) / 3) * 4;
    if (body.size() < needed)
        body.append(needed - body.size(), xx ? '+' : ' ');
    int produced = 0;
    // The loop stops once count bytes have been produced, so the filler bits of the last group are
    // never emitted.
    for (size_t i = 0; i + 3 < body.size() + 0 && produced < count; i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            v[k] = valueOf(body[i + size_t(k)], xx);
            if (v[k] < 0)
                return false;
        }
        // Four 6-bit values are regrouped into three bytes as 6+2, 4+4 and 2+6 bits.
        const unsigned char bytes[3] = {static_cast<unsigned char>(v[0] << 2 | v[1] >> 4),
                                        static_cast<unsigned char>(v[1] << 4 | v[2] >> 2),
                                        static_cast<unsigned char>(v[2] << 6 | v[3])};
        for (int k = 0; k < 3 && produced < count; ++k, ++produced)
            data += char(bytes[k]);
    }
    return true;
}

// Base64 text appended to data; false on a character outside the alphabet.
bool decodeBase64(const std::string &text, std::string &data)
{
    // Each character adds 6 bits, and one byte is emitted whenever 8 or more are pending; older
    // bits shift out of the unsigned buffer and the mask picks the byte just completed. Pending
    // bits do not carry between calls, so each line is decoded on its own.
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        // '=' ends decoding for this text, and any fewer-than-8 leftover bits are dropped.
        if (c == '=')
            break;
        const char *found = c ? std::strchr(Base64Alphabet, c) : nullptr;
        if (!found)
            return false;
        buffer = (buffer << 6) | unsigned(found - Base64Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            data += char((buffer >> bits) & 0xFF);
        }
    }
    return true;
}

// Decodes the blocks of lines into result; answers whether any block began.
bool decodeBlocks(const std::vector<std::string> &lines, size_t offset, Kind kind, Decoded &result)
{
    // any records that a begin line was seen, even when the block under it was damaged.
    bool any = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        DecodedFile file;
        const std::string &line = lines[i];
        if (beginLine(line, "begin-base64", file.mode, file.name)) {
            any = true;
            size_t j = i + 1;
            std::string body;
            bool ended = false;
            for (; j < lines.size(); ++j) {
                // The base64 terminator must be exactly "====" with no surrounding blanks, unlike
                // "end", which is trimmed.
                if (lines[j] == "====") {
                    ended = true;
                    break;
                }
                if (!decodeBase64(lines[j], file.data))
                    result.problems.push_back(problem(offset + j, "not base64"));
            }
            if (!ended)
                result.problems.push_back(problem(offset + i, file.name + ": no \"====\" line"));
            result.files.push_back(std::move(file));
            // Setting i to j makes the loop's increment step past "===="; without a terminator j
            // equals the size and the scan ends.
            i = j;
            continue;
        }
        if (!beginLine(line, "begin", file.mode, file.name))
            continue;
        any = true;
        size_t end = i + 1;
        while (end < lines.size() && trimmed(lines[end]) != "end")
            ++end;
        // The alphabet: xxencode uses lower-case letters, which uuencode never does.
        bool xx = kind == Kind::Xxencoded;
        // The scan stops at the first lower-case letter; a block of kind Xxencoded skips it
        // entirely.
        for (size_t j = i + 1; j < end && !xx; ++j)
            for (char c : lines[j])
                xx = xx || (c >= 'a' && c <= 'z');
        // A bad line is reported, but bytes from the groups before its bad character have already
        // been appended to the file.
        for (size_t j = i + 1; j < end; ++j)
            if (!decodeLine(lines[j], xx, file.data))
                result.problems.push_back(problem(offset + j, "not a line of the encoding"));
        if (end >= lines.size())
            result.problems.push_back(problem(offset + i, file.name + ": no \"end\" line"));
        // A block without "end" is still returned with everything decoded up to the end of the
        // text.
        result.files.push_back(std::move(file));
        i = end;
    }
    return any;
}

// The word after position at (quoted or bare).
std::string wordAt(const std::string &line, size_t at)
{
    // A quoted word runs to the next matching quote, with no escapes, and an unclosed quote yields
    // an empty word; a bare word stops at a blank or at one of ;&|<>). For example, from the text
    // after ">" in "cat > 'a b' << X" it gives "a b".
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at >= line.size())
        return {};
    if (line[at] == '\'' || line[at] == '"') {
        const size_t close = line.find(line[at], at + 1);
        return close == std::string::npos ? std::string() : line.substr(at + 1, close - at - 1);
    }
    size_t end = at;
    while (end < line.size() && !std::strchr(" \t;&|<>)", line[end]))
        ++end;
    return line.substr(at, end - at);
}

// The file a command line writes to with ">" (not "<<", not "2>", not ">&"); empty when none.
std::string redirectTarget(const std::string &line)
{
    // Quotes are tracked so that a '>' inside quoted text is not taken as a redirection.
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        // A '>' right after '<', '>' or a digit is skipped: "2>" redirects a descriptor, and the
        // second '>' of ">>" was already handled at the first one, which steps over it below.
        if (c != '>' || (i > 0 && std::strchr("<>0123456789", line[i - 1])))
            continue;
        size_t at = i + 1;
        if (at < line.size() && line[at] == '>')
            ++at;
        // ">&" duplicates a descriptor and names no file.
        if (at < line.size() && line[at] == '&')
            continue;
        return wordAt(line, at);
    }
    return {};
}

} // namespace

bool kindOfExtension(const std::string &extension, Kind &kind)
{
    // Only ASCII letters are lowered, so ".UUE" and ".uue" both match; the extension is expected
    // to include its dot.
    std::string lower;
    for (char c : extension)
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    static const std::map<std::string, Kind> kinds = {
        {".uue", Kind::Encoded},   {".uu", Kind::Encoded}, {".enc", Kind::Encoded},
        {".xxe", Kind::Xxencoded}, {".b64", Kind::Base64}, {".sh", Kind::Shar}};
    const auto found = kinds.find(lower);
    if (found == kinds.end())
        return false;
    kind = found->second;
    return true;
}

Decoded decode(const std::string &text, Kind kind, const std::string &bareName)
{
    if (kind == Kind::Shar)
        return readShar(text);
    Decoded result;
    const std::vector<std::string> lines = splitLines(text);
    result.readable = decodeBlocks(lines, 0, kind, result);
    // The bare-base64 reading is tried only when no begin line was found at all.
    if (!result.readable && kind == Kind::Base64) {
        DecodedFile file;
        file.name = bareName;
        for (size_t i = 0; i < lines.size(); ++i)
            if (!decodeBase64(lines[i], file.data))
                result.problems.push_back(problem(i, "not base64"));
        // A bare text counts as readable only when it produced bytes and every line decoded;
        // otherwise no file is returned, but the problems remain.
        result.readable = !file.data.empty() && result.problems.empty();
        if (result.readable)
            result.files.push_back(std::move(file));
    }
    return result;
}

Decoded readShar(const std::string &text)
{
    Decoded result;
    const std::vector<std::string> lines = splitLines(text);
    // Modes are collected by name and applied after every file has been found, so a chmod before
    // or after its here-document applies either way.
    std::map<std::string, unsigned> modes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.compare(0, 6, "chmod ") == 0) {
            size_t at = 6;
            const size_t start = at;
            while (at < line.size() && line[at] >= '0' && line[at] <= '7')
                ++at;
            // "chmod 755 'run.sh'" stores 0755 under "run.sh"; symbolic forms such as "chmod +x f"
            // have no digits and are ignored.
            if (at > start && at - start <= 6 && at < line.size() && line[at] == ' ')
                modes[wordAt(line, at)] =
                    unsigned(std::stoul(line.substr(start, at - start), nullptr, 8)) & 07777;
            continue;
        }
        const size_t here = line.find("<<");
        // A line such as "> 'empty.txt'" with no here-document yields a file with no data.
        if (here == std::string::npos && !line.empty() && line[0] == '>') {
            // "> 'name'": an empty file.
            DecodedFile file;
            file.name = redirectTarget(line);
            if (!file.name.empty())
                result.files.push_back(std::move(file));
            continue;
        }
        // A comment line is skipped here even when it contains "<<".
        if (here == std::string::npos || line[0] == '#')
            continue;
        size_t at = here + 2;
        // "<<-" removes leading tabs from every body line and from the delimiter line before
        // comparing them.
        const bool stripTabs = at < line.size() && line[at] == '-';
        if (stripTabs)
            ++at;
        // Spaces and a backslash are skipped, so "<< \EOF" gives delimiter EOF; "<< 'EOF'" also
        // gives EOF, since wordAt removes the quotes.
        while (at < line.size() && (line[at] == ' ' || line[at] == '\\'))
            ++at;
        const std::string delimiter = wordAt(line, at);
        if (delimiter.empty())
            continue;
        // The body runs to the delimiter line.
        size_t end = i + 1;
        std::vector<std::string> body;
        // Body lines come from the untrimmed lines and must equal the delimiter exactly to end the
        // body.
        for (; end < lines.size(); ++end) {
            std::string bodyLine = lines[end];
            if (stripTabs)
                bodyLine.erase(0, bodyLine.find_first_not_of('\t'));
            if (bodyLine == delimiter)
                break;
            body.push_back(bodyLine);
        }
        if (end >= lines.size())
            result.problems.push_back(
                problem(i, "here-document without its end \"" + delimiter + "\""));
        const size_t bodyStart = i + 1;
        // Scanning resumes after the delimiter line whether or not the command turns out to be
        // readable.
        i = end;

        const std::string command = wordAt(line, 0);
        const bool throughUudecode = line.find("uudecode") != std::string::npos;
        std::string marker;
        // In "sed 's/^X//' > f << 'E'", the marker is the text between "s/^" and the next "//",
        // here "X".
        if (command == "sed" || command == "gsed") {
            const size_t script = line.find("s/^");
            const size_t close = script == std::string::npos ? script : line.find("//", script + 3);
            if (close == std::string::npos) {
                result.problems.push_back(problem(bodyStart - 1, "not readable: " + line));
                continue;
            }
            marker = line.substr(script + 3, close - script - 3);
        } else if (command != "cat" && !(command == "uudecode" && throughUudecode)) {
            // A here-document fed to anything else writes no file we can read; one that is sent
            // to a file that way cannot be read without running it.
            if (!redirectTarget(line).empty() || throughUudecode)
                result.problems.push_back(problem(bodyStart - 1, "not readable: " + line));
            continue;
        }
        std::string content;
        std::vector<std::string> stripped;
        for (std::string bodyLine : body) {
            // The marker is removed only where it begins a line; other lines are kept as they are.
            if (!marker.empty() && bodyLine.compare(0, marker.size(), marker) == 0)
                bodyLine.erase(0, marker.size());
            stripped.push_back(bodyLine);
        }
        // When "uudecode" appears anywhere in the command, file names come from the begin lines
        // inside the body, not from a redirection; bodyStart is passed as the offset so problem
        // lines count from the start of the whole text.
        if (throughUudecode) {
            Decoded inner;
            // Kind Encoded still lets each block switch to xxencode through its own lower-case
            // scan.
            if (!decodeBlocks(stripped, bodyStart, Kind::Encoded, inner))
                result.problems.push_back(problem(bodyStart, "no uuencoded file in the body"));
            for (DecodedFile &file : inner.files)
                result.files.push_back(std::move(file));
            for (std::string &why : inner.problems)
                result.problems.push_back(std::move(why));
            continue;
        }
        const std::string target = redirectTarget(line);
        if (target.empty())
            continue; // a check fed to another program, not a file
        DecodedFile file;
        file.name = target;
        for (const std::string &bodyLine : stripped)
            file.data += bodyLine + "\n";
        result.files.push_back(std::move(file));
    }
    for (DecodedFile &file : result.files) {
        // Modes match only by the exact name the text uses in both places.
        const auto mode = modes.find(file.name);
        if (mode != modes.end())
            file.mode = mode->second;
    }
    // A shell archive with problems but no file counts as not readable.
    result.readable = !result.files.empty();
    return result;
}

} // namespace TextArchive
