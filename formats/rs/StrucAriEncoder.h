#pragma once
// TStrucAriEncoder: codes the move-to-front ranks of one block into the bit file with the
// two-level model and a 16-bit arithmetic coder (deferred follow bits for the middle half).
// Runs of rank 0 become the binary digits of their length + 1, least significant first.

#include "formats/rs/BitFile.h"
#include "formats/rs/HeadAriModel.h"

class TStrucAriEncoder
{
public:
    static constexpr int TopValue = 65535;
    static constexpr int FirstQuarter = 16384;
    static constexpr int Half = 32768;
    static constexpr int ThirdQuarter = 49152;

    // Codes ranks[1..n] and the end-of-block symbol, then pads the last byte with zero bits.
    void EncodeBlock(TBitFile &file, const quint8 *ranks, int n);
    void EncodeSymbol(int symbol);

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
            int j = i;
            while (j <= n && ranks[j] == 0)
                ++j;
            for (unsigned x = unsigned(j - i) + 1; x > 1; x >>= 1)
                sink(int(x & 1));
            i = j;
        }
        sink(THeadAriModel::EndOfBlock);
    }

private:
    void encodeIndex(TGroupAriModel &model, int index);
    void putBitWithFollow(bool bit);
    void finish();

    TBitFile *m_file = nullptr;
    THeadAriModel m_model;
    int m_low = 0;
    int m_high = TopValue;
    int m_bitsToFollow = 0;
};
