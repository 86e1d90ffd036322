#include "formats/rs/StrucAriEncoder.h"

#include <QtEndian>
#include <bit>

// The block loop runs once per coded index, several million times per megabyte: every step it
// takes is inlined so that the coder's registers stay in machine registers.
#define RS_INLINE inline __attribute__((always_inline))

namespace {

using State = TStrucAriEncoder::State;

// Appends the count (<= 32) low bits of value, most significant first; whole bytes go out at
// once. The pending bits (at most 7 between calls) sit in the low bits of s.bits; the eight
// bytes stored at s.out always hold them at the top, and s.out moves on by the whole bytes,
// so there is no branch on how many bits are pending. flush(out) is called when the output
// buffer is nearly full and gives the next free position.
template <class Flush>
RS_INLINE void putBits(State &s, quint64 value, int count, quint8 *end, Flush &flush)
{
    s.bits = (s.bits << count) | value;
    s.bitCount += count;
    // (bits << 1) << (63 - bitCount) is bits << (64 - bitCount), defined for bitCount = 0 too.
    const quint64 word = qToBigEndian((s.bits << 1) << (63 - s.bitCount));
    std::memcpy(s.out, &word, 8);
    s.out += s.bitCount >> 3;
    s.bitCount &= 7;
    if (s.out >= end)
        s.out = flush(s.out);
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
// phases never interleave. Both phases are computed without branching on their counts (a
// count of 0 changes nothing): which of them happens is different for nearly every index and
// cannot be predicted.
template <class Flush>
RS_INLINE void encodeIndex(State &s, TGroupAriModel &model, int i, quint8 *end, Flush &flush)
{
    // range * CumFreq * reciprocal in the order that leaves one multiplication after the
    // registers are known (the product stays below 2^61, so the order does not matter).
    const quint64 reciprocal = TGroupAriModel::Reciprocal(model.CumFreq[0]);
    const quint64 scaledLow = quint64(model.CumFreq[size_t(i)]) * reciprocal;
    const quint64 scaledHigh = quint64(model.CumFreq[size_t(i - 1)]) * reciprocal;
    const quint64 range = quint64(s.high - s.low + 1);
    unsigned lo =
        unsigned(s.low) + unsigned((range * scaledLow) >> TGroupAriModel::ReciprocalShift);
    unsigned hi =
        unsigned(s.low) + unsigned((range * scaledHigh) >> TGroupAriModel::ReciprocalShift) - 1;

    // Number of agreeing top bits (16 when Low = High). They go out as the first of them, the
    // deferred bits (its opposite), then the rest of them.
    const int agree = std::countl_zero(((lo ^ hi) << 16) | 0x8000u);
    if (s.bitsToFollow <= TStrucAriEncoder::MaxInlineFollow) {
        const int follow = s.bitsToFollow;
        const int shown = agree > 0 ? agree : 1;
        const quint64 top = lo >> (16 - shown); // the agreeing bits
        const quint64 first = top >> (shown - 1);
        const quint64 rest = top & ((quint64(1) << (shown - 1)) - 1);
        const quint64 opposite = (first - 1) & ((quint64(1) << follow) - 1);
        const quint64 value = (first << (follow + shown - 1)) | (opposite << (shown - 1)) | rest;
        // All ones when there are agreeing bits, else 0: selects without a branch.
        const int any = -int(agree > 0);
        putBits(s, value & quint64(qint64(any)), (follow + agree) & any, end, flush);
        s.bitsToFollow = follow & ~any;
    } else if (agree > 0) {
        putBitWithFollow(s, lo >> 15, end, flush);
        putBits(s, (lo >> (16 - agree)) & ((1u << (agree - 1)) - 1), agree - 1, end, flush);
    }
    lo = (lo << agree) & 0xFFFFu;
    hi = ((hi << agree) | ((1u << agree) - 1)) & 0xFFFFu;

    // Now Low < Half <= High; count the middle-half steps (with none, Low and High stay).
    const int middle = std::countl_one(((lo & ~hi) << 17));
    s.bitsToFollow += middle;
    lo = (lo << middle) & 0x7FFFu;
    hi = 0x8000u | ((hi << middle) & 0x7FFFu) | ((1u << middle) - 1);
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
    file.ResetBits();
    EncodeBlock(m_fileBytes, ranks, n);
    file.WriteBlock(m_fileBytes.data(), int(m_fileBytes.size()));
    file.ResetBits();
}

void TStrucAriEncoder::EncodeBlock(std::vector<quint8> &packed, const quint8 *ranks, int n)
{
    m_packed = &packed;
    packed.clear();
    m_model.Reset();
    State s;
    s.out = m_output.get();
    quint8 *const end = m_output.get() + OutputSize;
    auto flush = [this](quint8 *out) {
        m_packed->insert(m_packed->end(), m_output.get(), out);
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
    m_packed = nullptr;
}

void TStrucAriEncoder::finish(State &s)
{
    auto flush = [this](quint8 *out) {
        m_packed->insert(m_packed->end(), m_output.get(), out);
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
