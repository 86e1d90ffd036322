#pragma once
// TStrucAriEncoder: codes the move-to-front ranks of one block into the bit file with the
// two-level model and a 16-bit arithmetic coder (deferred follow bits for the middle half).
// Runs of rank 0 become the binary digits of their length + 1, least significant first.

#include "formats/rs/BitFile.h"
#include "formats/rs/HeadAriModel.h"

#include <cstring>
#include <memory>
#include <vector>

class TStrucAriEncoder
{
public:
    static constexpr int TopValue = 65535;
    static constexpr int FirstQuarter = 16384;
    static constexpr int Half = 32768;
    static constexpr int ThirdQuarter = 49152;

    TStrucAriEncoder();
    ~TStrucAriEncoder();

    // Codes ranks[1..n] and the end-of-block symbol, then pads the last byte with zero bits;
    // the packed bytes replace the contents of packed. Touches no file, so that worker threads
    // can pack blocks side by side.
    void EncodeBlock(std::vector<quint8> &packed, const quint8 *ranks, int n);
    // The same bytes written to the bit file at its position.
    void EncodeBlock(TBitFile &file, const quint8 *ranks, int n);

    // Calls sink(symbol) for every symbol that ranks[1..n] map to, end of block included.
    template <class Sink> static void ForEachSymbol(const quint8 *ranks, int n, Sink &&sink)
    {
        int i = 1;
        while (i <= n) {
            if (ranks[i] != 0) {
                sink(int(ranks[i]) + 1);
                ++i;
                continue;
            }
            const int j = endOfZeros(ranks, i + 1, n);
            for (unsigned x = unsigned(j - i) + 1; x > 1; x >>= 1)
                sink(int(x & 1));
            i = j;
        }
        sink(THeadAriModel::EndOfBlock);
    }

    // Deferred bits up to this count go out in the same put as the bits they follow (with the
    // agreeing bits and the 7 pending ones, at most 56 + 7 bits); more take the long way.
    static constexpr int MaxInlineFollow = 40;

    // The coder's registers, kept apart from the object so that the block loop can hold them
    // in locals.
    struct State
    {
        int low = 0;
        int high = TopValue;
        int bitsToFollow = 0;
        quint64 bits = 0; // pending output bits, the last bitCount (< 8) of them valid
        int bitCount = 0;
        quint8 *out = nullptr;
    };

private:
    // The first position from i on (up to n + 1) that does not hold rank 0, eight ranks at a
    // time through long runs.
    static int endOfZeros(const quint8 *ranks, int i, int n)
    {
        while (i + 8 <= n + 1) {
            quint64 word;
            std::memcpy(&word, ranks + i, 8);
            if (word != 0)
                break;
            i += 8;
        }
        while (i <= n && ranks[i] == 0)
            ++i;
        return i;
    }

    // Output bytes gather here and go to the file in large pieces.
    static constexpr int OutputSize = 1 << 16;
    static constexpr int OutputSlack = 64; // every put stores eight bytes past the position
    void flushOutput(State &state);
    void finish(State &state);

    std::vector<quint8> *m_packed = nullptr;
    std::unique_ptr<quint8[]> m_output;
    std::vector<quint8> m_fileBytes; // for the bit-file form
    THeadAriModel m_model;
};
