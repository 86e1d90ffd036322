// LZSS + static Huffman coding of the -lh5-/-lh6-/-lh7- methods. Bits go out most significant
// first. A block is: its number of codes (16 bits), the table of the code lengths (5-bit count),
// the literal/length table (9-bit count) coded with it, the position table (4- or 5-bit count),
// then the codes. A table with a single used symbol is sent as count 0 and that symbol, and its
// symbol then takes no bits.

#include "modules/unlha32/LhaEncoder.h"

#include <algorithm>
#include <queue>

namespace {

// Symbols 0..255 are literal bytes and 256..509 are match lengths 3..256, so 256 + 254 = 510.
constexpr int LiteralLengthSymbols = 256 + LhaEncoder::MaxMatch - LhaEncoder::MinMatch + 1; // 510
// Nine bits carry the literal/length table's count (up to 510) and also the extra bits of a long
// zero run in tempItems.
constexpr int LiteralLengthBits = 9;
constexpr int TempSymbols = 19; // code lengths 1..16 as 3..18, and three kinds of zero runs
// Five bits are enough to send the length table's count of at most 19.
constexpr int TempBits = 5;
// No length above 16, so every canonical code fits in the uint16_t of canonicalCodes.
constexpr int MaxCodeLength = 16;
// A block's number of codes is sent in 16 bits, so a block holds at most 65535 codes.
constexpr size_t MaxBlockCodes = 65535;
// The head table has 32768 slots, one for each hash of three bytes.
constexpr int HashBits = 15;
// Each search follows at most 160 earlier positions with the same hash, which bounds its time at
// some cost in match length.
constexpr int ChainLimit = 160;

// Huffman code lengths for freq, none longer than MaxCodeLength. Frequencies are flattened and
// the tree rebuilt until the limit holds.
std::vector<uint8_t> codeLengths(std::vector<uint32_t> freq)
{
    const size_t n = freq.size();
    std::vector<uint8_t> lengths(n, 0);
    for (;;) {
        struct Node
        {
            uint64_t weight;
            int index;
            bool operator>(const Node &other) const
            {
                return weight != other.weight ? weight > other.weight : index > other.index;
            }
        };
        // This is a min-heap on weight. Ties go to the lower index, so the same frequencies always
        // give the same lengths.
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
        // Leaves are 0..n-1 and merged nodes are numbered from n up. A tree of m leaves has m-1
        // merged nodes, so 2n slots are enough.
        std::vector<int> parent(2 * n, -1);
        for (size_t i = 0; i < n; ++i)
            if (freq[i])
                heap.push({freq[i], int(i)});
        // With no used symbol every length is zero. With one used symbol it gets length 1, because
        // there is no tree to build.
        if (heap.size() < 2) {
            if (!heap.empty())
                lengths[size_t(heap.top().index)] = 1;
            return lengths;
        }
        int next = int(n);
        while (heap.size() > 1) {
            const Node a = heap.top();
            heap.pop();
            const Node b = heap.top();
            heap.pop();
            parent[size_t(a.index)] = parent[size_t(b.index)] = next;
            heap.push({a.weight + b.weight, next++});
        }
        int longest = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!freq[i]) {
                lengths[i] = 0;
                continue;
            }
            // A leaf's code length is the number of parent links from it up to the root.
            int depth = 0;
            for (int p = parent[i]; p >= 0; p = parent[size_t(p)])
                ++depth;
            lengths[i] = uint8_t(std::min(depth, 255));
            longest = std::max(longest, depth);
        }
        if (longest <= MaxCodeLength)
            return lengths;
        // Halving and rounding up keeps every used frequency at 1 or more while narrowing the gap
        // between them. Once all are 1 the tree is balanced, 9 deep for 510 symbols, so the loop
        // ends.
        for (uint32_t &f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<uint16_t> canonicalCodes(const std::vector<uint8_t> &lengths)
{
    std::vector<uint16_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    // Each symbol of the current length takes the next code, and the code doubles before the next
    // length. Example: lengths {2,1,2} give symbol 1 code 0, then code becomes 2, so symbols 0 and
    // 2 get 10 and 11. Unused symbols keep code 0 and length 0, so they write nothing.
    for (int length = 1; length <= MaxCodeLength; ++length) {
        for (size_t i = 0; i < lengths.size(); ++i)
            if (lengths[i] == length)
                codes[i] = uint16_t(code++);
        code <<= 1;
    }
    return codes;
}

// Counts the used symbols. `only` ends as the highest used index, which is the single one when the
// count is 1. It is left as the caller set it when none is used.
int usedSymbols(const std::vector<uint32_t> &freq, int &only)
{
    int used = 0;
    for (size_t i = 0; i < freq.size(); ++i)
        if (freq[i]) {
            ++used;
            only = int(i);
        }
    return used;
}

// Gives the bit length of the stored distance - 1: 0 gives 0, 1 gives 1, 2..3 give 2, 4..7 give 3.
// Stored distances are below 2^dictionaryBits, so the result lies in 0..dictionaryBits.
int positionSymbol(uint32_t distance)
{
    int bits = 0;
    while (distance >> bits)
        ++bits;
    return bits;
}

} // namespace

// With 13 bits there are 14 position symbols, whose count fits in 4 bits. With 15 or 16 bits there
// are 16 or 17 symbols, which need 5 bits.
LhaEncoder::LhaEncoder(int dictionaryBits)
    : m_dictionaryBits(dictionaryBits), m_positionSymbols(dictionaryBits + 1),
      m_positionBits(dictionaryBits <= 13 ? 4 : 5)
{
}

void LhaEncoder::putBits(int count, uint32_t value)
{
    // Bits are taken most significant first. A count of 0 writes nothing, which lets unused or
    // single-symbol codes take no bits.
    for (int i = count - 1; i >= 0; --i) {
        m_bitBuffer = (m_bitBuffer << 1) | ((value >> i) & 1);
        if (++m_bitCount == 8) {
            m_out.push_back(uint8_t(m_bitBuffer));
            m_bitBuffer = 0;
            m_bitCount = 0;
        }
    }
}

void LhaEncoder::flushBits()
{
    // The last partial byte is padded with zero bits.
    if (m_bitCount)
        putBits(8 - m_bitCount, 0);
}

// A table of lengths with the 3-bit / unary form; after `special` entries a 2-bit count of
// following zero lengths (up to three) is skipped.
void LhaEncoder::writeLengths(const std::vector<uint8_t> &lengths, int countBits, int special)
{
    // Trailing zero lengths are dropped, and the count sent tells the reader where the table ends.
    int n = int(lengths.size());
    while (n > 0 && lengths[size_t(n - 1)] == 0)
        --n;
    putBits(countBits, uint32_t(n));
    int i = 0;
    while (i < n) {
        const int k = lengths[size_t(i++)];
        // Lengths 0..6 take 3 bits. Length 7 and up are 111 followed by k-7 ones and a zero. For
        // example, 7 is 1110 and 8 is 11110.
        if (k <= 6)
            putBits(3, uint32_t(k));
        else
            putBits(k - 3, (1u << (k - 3)) - 2);
        // With special = 3 this runs once, after the lengths of the three zero-run symbols. The 2
        // bits give how many of the next lengths (0..3) are zero and left out. With -1 it never
        // runs.
        if (i == special) {
            int zeros = 0;
            while (zeros < 3 && i < n && lengths[size_t(i)] == 0) {
                ++i;
                ++zeros;
            }
            putBits(2, uint32_t(zeros));
        }
    }
}

namespace {

// The run-length form of the literal/length code lengths, as symbols of the length table (with
// their extra bits): 0 one zero, 1 three to eighteen zeros (4 bits), 2 twenty or more zeros
// (9 bits), k + 2 a length k.
struct TempItem
{
    int symbol;
    int extraBits;
    uint32_t extra;
};

// Trailing zeros are trimmed the same way writeCodeLengths trims its count. One or two zeros go
// out as single symbol 0. Example: a run of 25 zeros becomes symbol 2 with 9-bit extra 5. A run of
// 19 becomes symbol 0 plus symbol 1 with extra 15, because symbol 1 covers only 3..18.
std::vector<TempItem> tempItems(const std::vector<uint8_t> &codeLengths)
{
    std::vector<TempItem> items;
    int n = int(codeLengths.size());
    while (n > 0 && codeLengths[size_t(n - 1)] == 0)
        --n;
    int i = 0;
    while (i < n) {
        const int k = codeLengths[size_t(i++)];
        if (k != 0) {
            items.push_back({k + 2, 0, 0});
            continue;
        }
        int count = 1;
        while (i < n && codeLengths[size_t(i)] == 0) {
            ++i;
            ++count;
        }
        if (count <= 2) {
            for (int c = 0; c < count; ++c)
                items.push_back({0, 0, 0});
        } else if (count <= 18) {
            items.push_back({1, 4, uint32_t(count - 3)});
        } else if (count == 19) {
            items.push_back({0, 0, 0});
            items.push_back({1, 4, 15});
        } else {
            items.push_back({2, LiteralLengthBits, uint32_t(count - 20)});
        }
    }
    return items;
}

} // namespace

void LhaEncoder::writeCodeLengths(const std::vector<uint8_t> &codeLengths,
                                  const std::vector<uint8_t> &tempLengths,
                                  const std::vector<uint16_t> &tempCodes)
{
    const std::vector<TempItem> items = tempItems(codeLengths);
    int n = int(codeLengths.size());
    while (n > 0 && codeLengths[size_t(n - 1)] == 0)
        --n;
    // This count matches the trimming in tempItems, so the reader expects exactly the symbols
    // written.
    putBits(LiteralLengthBits, uint32_t(n));
    for (const TempItem &item : items) {
        // When the length table has a single used symbol, every temp length is 0, so only the
        // extra bits go out.
        putBits(tempLengths[size_t(item.symbol)], tempCodes[size_t(item.symbol)]);
        if (item.extraBits)
            putBits(item.extraBits, item.extra);
    }
}

void LhaEncoder::sendBlock(const std::vector<Code> &codes)
{
    // The first pass counts frequencies so that this block's tables can be built before any code
    // is written.
    std::vector<uint32_t> literalFreq(LiteralLengthSymbols, 0);
    std::vector<uint32_t> positionFreq(size_t(m_positionSymbols), 0);
    for (const Code &code : codes) {
        ++literalFreq[code.symbol];
        if (code.symbol >= 256)
            ++positionFreq[size_t(positionSymbol(code.distance))];
    }
    putBits(16, uint32_t(codes.size()));

    int onlyLiteral = 0;
    std::vector<uint8_t> literalLengths(LiteralLengthSymbols, 0);
    // This only happens when all codes share one symbol, because compress never sends an empty
    // block. Both length-table fields are zero and the symbol goes in the 9-bit field.
    // literalLengths stay zero, so literals take no bits.
    if (usedSymbols(literalFreq, onlyLiteral) <= 1) {
        putBits(TempBits, 0);
        putBits(TempBits, 0);
        putBits(LiteralLengthBits, 0);
        putBits(LiteralLengthBits, uint32_t(onlyLiteral));
    } else {
        literalLengths = codeLengths(literalFreq);
        std::vector<uint32_t> tempFreq(TempSymbols, 0);
        for (const TempItem &item : tempItems(literalLengths))
            ++tempFreq[size_t(item.symbol)];
        int onlyTemp = 0;
        std::vector<uint8_t> tempLengths(TempSymbols, 0);
        // All literal/length code lengths turned into a single kind of temp item. That item is
        // sent as count 0 and its symbol.
        if (usedSymbols(tempFreq, onlyTemp) <= 1) {
            putBits(TempBits, 0);
            putBits(TempBits, uint32_t(onlyTemp));
        } else {
            tempLengths = codeLengths(tempFreq);
            writeLengths(tempLengths, TempBits, 3);
        }
        writeCodeLengths(literalLengths, tempLengths, canonicalCodes(tempLengths));
    }
    // Codes are derived from the lengths just sent, which is how the reader rebuilds them.
    const std::vector<uint16_t> literalCodes = canonicalCodes(literalLengths);

    int onlyPosition = 0;
    std::vector<uint8_t> positionLengths(size_t(m_positionSymbols), 0);
    // This covers a block with no matches (onlyPosition stays 0) or with matches of one bit
    // length.
    if (usedSymbols(positionFreq, onlyPosition) <= 1) {
        putBits(m_positionBits, 0);
        putBits(m_positionBits, uint32_t(onlyPosition));
    } else {
        positionLengths = codeLengths(positionFreq);
        writeLengths(positionLengths, m_positionBits, -1);
    }
    const std::vector<uint16_t> positionCodes = canonicalCodes(positionLengths);

    // The second pass writes the codes with the tables built above.
    for (const Code &code : codes) {
        putBits(literalLengths[code.symbol], literalCodes[code.symbol]);
        if (code.symbol < 256)
            continue;
        const int p = positionSymbol(code.distance);
        putBits(positionLengths[size_t(p)], positionCodes[size_t(p)]);
        // Symbol p already fixes the top bit of distance - 1, so only its low p-1 bits follow.
        // Example: stored distance 100 (1100100) gives symbol 7, then the 6 bits 100100.
        if (p > 1)
            putBits(p - 1, code.distance & ((1u << (p - 1)) - 1));
    }
}

std::vector<uint8_t> LhaEncoder::compress(const uint8_t *data, size_t size)
{
    // The output and bit state are reset, so one encoder can compress several inputs.
    m_out.clear();
    m_bitBuffer = 0;
    m_bitCount = 0;
    if (size == 0)
        return {};
    const size_t window = size_t(1) << m_dictionaryBits;
    // Positions at most window - 1 back, so that no reader's ring buffer is read at the slot it
    // is about to write.
    const size_t maxDistance = window - 1;
    // head holds the newest position for each hash, with -1 meaning empty. previous is a ring
    // indexed by position modulo window, chaining back to older positions with the same hash.
    std::vector<int64_t> head(size_t(1) << HashBits, -1);
    std::vector<int64_t> previous(window, -1);
    // Reads three bytes, so every caller first checks that at + MinMatch does not pass size.
    const auto hashAt = [&](size_t at) {
        return ((uint32_t(data[at]) << 10) ^ (uint32_t(data[at + 1]) << 5) ^ data[at + 2]) &
               ((1u << HashBits) - 1);
    };
    const auto insert = [&](size_t at) {
        // The last two bytes start no three-byte string and are never hashed.
        if (at + MinMatch > size)
            return;
        const uint32_t h = hashAt(at);
        previous[at & (window - 1)] = head[h];
        head[h] = int64_t(at);
    };
    // Longest match at `at` among earlier positions (not yet inserting `at`).
    const auto longest = [&](size_t at, size_t &distance) {
        if (at + MinMatch > size)
            return size_t(0);
        const size_t limit = std::min<size_t>(MaxMatch, size - at);
        size_t best = 0;
        int chain = ChainLimit;
        // The distance test ends the chain at the window edge. It also ensures the candidate's
        // ring slot has not been overwritten by a newer position.
        for (int64_t candidate = head[hashAt(at)];
             candidate >= 0 && at - size_t(candidate) <= maxDistance && chain-- > 0;
             candidate = previous[size_t(candidate) & (window - 1)]) {
            const uint8_t *a = data + candidate, *b = data + at;
            // If the candidate differs at index best, its match is no longer than best, so it is
            // skipped without a full compare.
            if (a[best] != b[best] && best > 0)
                continue;
            size_t length = 0;
            while (length < limit && a[length] == b[length])
                ++length;
            // Strictly longer only, and chains run newest first, so ties keep the nearer candidate
            // and its shorter position code.
            if (length > best) {
                best = length;
                distance = at - size_t(candidate);
                if (best == limit)
                    break;
            }
        }
        // A hash collision can give fewer than three equal bytes, and such a match is dropped.
        return best >= size_t(MinMatch) ? best : size_t(0);
    };

    std::vector<Code> codes;
    codes.reserve(MaxBlockCodes);
    const auto emit = [&](Code code) {
        codes.push_back(code);
        // A full block is sent at once, keeping its code count within the 16-bit field.
        if (codes.size() == MaxBlockCodes) {
            sendBlock(codes);
            codes.clear();
        }
    };
    size_t at = 0;
    size_t distance = 0;
    // The first search before the loop. Each branch below leaves the search for the new position
    // in length and distance.
    size_t length = longest(at, distance);
    while (at < size) {
        if (length == 0) {
            // For a literal the symbol is the byte itself and the distance is unused.
            emit({data[at], 0});
            insert(at);
            ++at;
            length = longest(at, distance);
            continue;
        }
        // One step of lazy matching: a longer match at the next byte wins.
        insert(at);
        size_t nextDistance = 0;
        // At 256 no longer match is possible, so the lookahead is skipped.
        const size_t next = length < size_t(MaxMatch) ? longest(at + 1, nextDistance) : 0;
        // The current byte goes out as a literal and the next position's match is kept without
        // searching again. The next pass inserts at+1 and looks ahead at at+2.
        if (next > length) {
            emit({data[at], 0});
            ++at;
            length = next;
            distance = nextDistance;
            continue;
        }
        // Example: length 5 at distance 100 gives symbol 258 and stored distance 99.
        emit({uint16_t(256 + length - MinMatch), uint16_t(distance - 1)});
        // Position at was inserted before the lookahead, so only the remaining covered positions
        // are added.
        for (size_t i = 1; i < length; ++i)
            insert(at + i);
        at += length;
        length = longest(at, distance);
    }
    // The final block holds fewer than 65535 codes.
    if (!codes.empty())
        sendBlock(codes);
    flushBits();
    return std::move(m_out);
}
