#pragma once
// The LZSS + static Huffman coder of the -lh5-, -lh6- and -lh7- methods: matches of 3 to 256
// bytes within a window of 2^13, 2^15 or 2^16 bytes, coded in blocks that each carry their own
// canonical Huffman tables (literal/length, position and the table of the code lengths).

#include <cstddef>
#include <cstdint>
#include <vector>

class LhaEncoder
{
public:
    // dictionaryBits: 13 (-lh5-), 15 (-lh6-) or 16 (-lh7-).
    explicit LhaEncoder(int dictionaryBits);

    // The compressed form of the whole of data (empty input gives empty output).
    std::vector<uint8_t> compress(const uint8_t *data, size_t size);

    static constexpr int MinMatch = 3;
    static constexpr int MaxMatch = 256;

private:
    struct Code
    {
        uint16_t symbol;   // 0..255 literal, 256.. match length - 3 + 256
        uint16_t distance; // distance - 1 for matches
    };

    void putBits(int count, uint32_t value);
    void flushBits();
    void sendBlock(const std::vector<Code> &codes);
    void writeLengths(const std::vector<uint8_t> &lengths, int countBits, int special);
    void writeCodeLengths(const std::vector<uint8_t> &codeLengths,
                          const std::vector<uint8_t> &tempLengths,
                          const std::vector<uint16_t> &tempCodes);

    int m_dictionaryBits;
    int m_positionSymbols; // dictionaryBits + 1
    int m_positionBits;    // bits of the position table's count: 4 or 5
    std::vector<uint8_t> m_out;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
};
