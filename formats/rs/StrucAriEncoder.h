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
    void putBitWithFollow(bool bit)
    {
        putBits(bit ? 1u : 0u, 1);
        // The deferred bits are all the opposite of bit; they go out up to 24 at a time.
        while (m_bitsToFollow > 0) {
            const int k = m_bitsToFollow < 24 ? m_bitsToFollow : 24;
            putBits(bit ? 0u : (1u << k) - 1, k);
            m_bitsToFollow -= k;
        }
    }
    // Appends the count (<= 24) low bits of value, most significant first; whole bytes go to
    // the file. The bits are gathered here rather than in the bit file so that they stay in
    // registers; the file sees the same bytes.
    void putBits(quint32 value, int count)
    {
        m_bits = (m_bits << count) | value;
        m_bitCount += count;
        while (m_bitCount >= 8) {
            m_bitCount -= 8;
            m_file->WriteByte(quint8(m_bits >> m_bitCount));
        }
    }
    void finish();

    TBitFile *m_file = nullptr;
    quint64 m_bits = 0;
    int m_bitCount = 0;
    THeadAriModel m_model;
    int m_low = 0;
    int m_high = TopValue;
    int m_bitsToFollow = 0;
};
