#include "formats/rs/StrucAriEncoder.h"

#include <bit>

// The block loop runs once per coded index, several million times per megabyte: every step it
// takes is inlined so that the coder's registers stay in machine registers.
#define RS_INLINE inline __attribute__((always_inline))

namespace {

using State = TStrucAriEncoder::State;

// Appends the count (<= 32) low bits of value, most significant first; every 32 bits gathered
// go out as four bytes. flush(out) is called when the output buffer is nearly full and gives
// the next free position.
template <class Flush>
RS_INLINE void putBits(State &s, quint32 value, int count, quint8 *end, Flush &flush)
{
    s.bits = (s.bits << count) | value;
    s.bitCount += count;
    if (s.bitCount >= 32) {
        s.bitCount -= 32;
        const quint32 word = __builtin_bswap32(quint32(s.bits >> s.bitCount));
        std::memcpy(s.out, &word, 4);
        s.out += 4;
        if (s.out >= end)
            s.out = flush(s.out);
    }
}

// Puts bit, then the deferred bits (all its opposite), and clears the deferred count.
template <class Flush>
RS_INLINE void putBitWithFollow(State &s, quint32 bit, quint8 *end, Flush &flush)
{
    putBits(s, bit, 1, end, flush);
    while (s.bitsToFollow > 0) {
        const int k = s.bitsToFollow < 32 ? s.bitsToFollow : 32;
        putBits(s, bit ? 0u : quint32((quint64(1) << k) - 1), k, end, flush);
        s.bitsToFollow -= k;
    }
}

// Narrows the interval to index i of model and shifts out what is settled. The shifting does
// at once what the one-bit-at-a-time loop does: while the top bits of Low and High agree
// (High < Half or Low >= Half) they go out, the first with the deferred bits after it; then,
// while Low = 01... and High = 10... (the middle half), a bit is deferred and the second bit
// of both is dropped. Once the top bits differ no further agreeing bit can appear, so the two
// phases never interleave.
template <class Flush>
RS_INLINE void encodeIndex(State &s, TGroupAriModel &model, int i, quint8 *end, Flush &flush)
{
    const quint64 reciprocal = TGroupAriModel::Reciprocal(model.CumFreq[0]);
    const int range = s.high - s.low + 1;
    const int low = s.low + TGroupAriModel::ScaleBy(range, model.CumFreq[size_t(i)], reciprocal);
    const int high =
        s.low + TGroupAriModel::ScaleBy(range, model.CumFreq[size_t(i - 1)], reciprocal) - 1;
    unsigned lo = unsigned(low);
    unsigned hi = unsigned(high);

    // Number of agreeing top bits (16 when Low = High).
    const int agree = std::countl_zero(((lo ^ hi) << 16) | 0x8000u);
    if (agree > 0) {
        if (s.bitsToFollow == 0) {
            putBits(s, lo >> (16 - agree), agree, end, flush);
        } else {
            putBitWithFollow(s, lo >> 15, end, flush);
            putBits(s, (lo >> (16 - agree)) & ((1u << (agree - 1)) - 1), agree - 1, end, flush);
        }
        lo = (lo << agree) & 0xFFFFu;
        hi = ((hi << agree) | ((1u << agree) - 1)) & 0xFFFFu;
    }
    // Now Low < Half <= High; count the middle-half steps.
    const int middle = std::countl_one(((lo & ~hi) << 17));
    if (middle > 0) {
        s.bitsToFollow += middle;
        lo = (lo << middle) & 0x7FFFu;
        hi = 0x8000u | ((hi << middle) & 0x7FFFu) | ((1u << middle) - 1);
    }
    s.low = int(lo);
    s.high = int(hi);
    model.Update(i);
}

template <class Flush>
RS_INLINE void encodeSymbol(State &s, THeadAriModel &m, int symbol, quint8 *end, Flush &flush)
{
    const int group = THeadAriModel::GroupOf(symbol);
    encodeIndex(s, m.Head, m.Head.IndexOfSymbol[size_t(group)], end, flush);
    if (group >= 2) {
        TGroupAriModel &model = m.GroupModels[size_t(group)];
        encodeIndex(s, model, model.IndexOfSymbol[size_t(symbol - model.Lo)], end, flush);
    }
}

} // namespace

TStrucAriEncoder::TStrucAriEncoder() : m_output(new quint8[OutputSize + OutputSlack]) {}

TStrucAriEncoder::~TStrucAriEncoder() = default;

void TStrucAriEncoder::EncodeBlock(TBitFile &file, const quint8 *ranks, int n)
{
    m_file = &file;
    file.ResetBits();
    m_model.Reset();
    State s;
    s.out = m_output.get();
    quint8 *const end = m_output.get() + OutputSize;
    auto flush = [this](quint8 *out) {
        m_file->WriteBlock(m_output.get(), int(out - m_output.get()));
        return m_output.get();
    };
    THeadAriModel &model = m_model;
    int i = 1;
    while (i <= n) {
        if (ranks[i] != 0) {
            encodeSymbol(s, model, int(ranks[i]) + 1, end, flush);
            ++i;
            continue;
        }
        const int j = endOfZeros(ranks, i + 1, n);
        for (unsigned x = unsigned(j - i) + 1; x > 1; x >>= 1)
            encodeIndex(s, model.Head, model.Head.IndexOfSymbol[x & 1], end, flush);
        i = j;
    }
    encodeSymbol(s, model, THeadAriModel::EndOfBlock, end, flush);
    finish(s);
    file.ResetBits();
}

void TStrucAriEncoder::finish(State &s)
{
    auto flush = [this](quint8 *out) {
        m_file->WriteBlock(m_output.get(), int(out - m_output.get()));
        return m_output.get();
    };
    ++s.bitsToFollow;
    putBitWithFollow(s, s.low >= FirstQuarter ? 1u : 0u, m_output.get() + OutputSize, flush);
    // Whole bytes, then the last one padded with zero bits.
    while (s.bitCount >= 8) {
        s.bitCount -= 8;
        *s.out++ = quint8(s.bits >> s.bitCount);
    }
    if (s.bitCount > 0)
        *s.out++ = quint8(s.bits << (8 - s.bitCount));
    flush(s.out);
    s = State();
}
