#include "formats/rs/StrucAriDecoder.h"

#include "formats/rs/RsErrors.h"
#include "formats/rs/StrucAriEncoder.h"

#include <QtEndian>
#include <bit>
#include <cstring>

// Inlined into the block loop so that the decoder's registers stay in machine registers.
#define RS_INLINE inline __attribute__((always_inline))

namespace {

using State = TStrucAriDecoder::State;

// Byte sources of the decoder. Each keeps at least 16 input bits ready in the state (the most
// one decoded index can use up); the look-ahead is at most eight bytes, well inside the zero
// bytes allowed past a block's end.
class FileSource
{
public:
    explicit FileSource(TBitFile &file) : m_file(file) {}
    RS_INLINE void refill(State &s)
    {
        if (s.avail >= 16)
            return;
        while (s.avail <= 56) {
            s.bits |= quint64(m_file.TakeByte()) << (56 - s.avail);
            s.avail += 8;
        }
    }

private:
    TBitFile &m_file;
};

class MemorySource
{
public:
    MemorySource(const quint8 *data, qint64 size) : m_data(data), m_size(size) {}
    RS_INLINE void refill(State &s)
    {
        if (s.avail >= 16)
            return;
        if (m_pos + 8 <= m_size) {
            // Eight bytes at once; the whole bytes that fit count as taken. The bits of the
            // next byte that land below them are the same ones the next load puts there.
            quint64 word;
            std::memcpy(&word, m_data + m_pos, 8);
            s.bits |= qFromBigEndian(word) >> s.avail;
            const int bytes = (63 - s.avail) >> 3;
            m_pos += bytes;
            s.avail += bytes * 8;
            return;
        }
        while (s.avail <= 56) {
            s.bits |= quint64(nextByte()) << (56 - s.avail);
            s.avail += 8;
        }
    }

private:
    quint8 nextByte()
    {
        const qint64 at = m_pos++;
        if (at < m_size)
            return m_data[at];
        if (at - m_size >= TBitFile::ZeroBytesPastLimit)
            throw ECorruptBlock(QStringLiteral("Too many bytes read in bit mode."));
        return 0;
    }

    const quint8 *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

// The next count (0..16) input bits as a number.
RS_INLINE unsigned takeBits(State &s, int count)
{
    const unsigned v = unsigned((s.bits >> (63 - count)) >> 1);
    s.bits <<= count;
    s.avail -= count;
    return v;
}

[[noreturn]] void undefinedSymbol()
{
    throw ECorruptBlock(QStringLiteral("Corrupt block: undefined symbol in packed data."));
}

// Decodes one index with model and answers the symbol offset that stood there. The shifting
// mirrors the encoder's: first all agreeing top bits of Low and High at once, then all
// middle-half steps, with Value taking the same steps and the new input bits.
template <class Source> RS_INLINE int decodeOffset(State &s, TGroupAriModel &model, Source &file)
{
    const int total = model.CumFreq[0];
    const int range = s.high - s.low + 1;
    // range * reciprocal, ready while the search runs; one multiplication by CumFreq then gives
    // each end (the full product stays below 2^61, so the order does not matter).
    const quint64 scaledRange = quint64(range) * TGroupAriModel::Reciprocal(total);
    // The smallest index with CumFreq[i] <= ((Value - Low + 1) * total - 1) div range, found by
    // multiplying rather than dividing (CumFreq[i] is a whole number, so the two tests agree).
    const int index = model.FindIndex(range, (s.value - s.low + 1) * total - 1);
    // The last index belongs to no symbol: only a corrupt block lands there.
    if (index > model.N)
        undefinedSymbol();
    // Read before the update below can move the symbol to another index.
    const int offset = model.SymbolAtIndex[size_t(index)];

    unsigned lo =
        unsigned(s.low) + unsigned((quint64(model.CumFreq[size_t(index)]) * scaledRange) >>
                                   TGroupAriModel::ReciprocalShift);
    unsigned hi = unsigned(s.low) +
                  unsigned((quint64(model.CumFreq[size_t(index - 1)]) * scaledRange) >>
                           TGroupAriModel::ReciprocalShift) -
                  1;
    unsigned value = unsigned(s.value);

    // Both phases without branching on their counts, which vary unpredictably from index to
    // index; a count of 0 leaves Low, High and Value as they are.
    const int agree = std::countl_zero(((lo ^ hi) << 16) | 0x8000u);
    lo = (lo << agree) & 0xFFFFu;
    hi = ((hi << agree) | ((1u << agree) - 1)) & 0xFFFFu;
    const int middle = std::countl_one(((lo & ~hi) << 17));
    file.refill(s);
    const unsigned incoming = takeBits(s, agree + middle);
    value = ((value << agree) & 0xFFFFu) | (incoming >> middle);
    const unsigned ones = (1u << middle) - 1;
    lo = (lo << middle) & 0x7FFFu;
    hi = 0x8000u | ((hi << middle) & 0x7FFFu) | ones;
    value = (value & 0x8000u) | ((value << middle) & 0x7FFFu) | (incoming & ones);
    s.low = int(lo);
    s.high = int(hi);
    s.value = int(value);
    model.Update(index);
    return offset;
}

template <class Source> RS_INLINE int decodeSymbol(State &s, THeadAriModel &m, Source &file)
{
    const int group = decodeOffset(s, m.Head, file);
    if (group < 2)
        return group;
    TGroupAriModel &model = m.GroupModels[size_t(group)];
    return decodeOffset(s, model, file) + model.Lo;
}

[[noreturn]] void tooLong()
{
    throw ECorruptBlock(
        QStringLiteral("Corrupt block: it decodes to more bytes than a block holds."));
}

template <class Source>
int decodeBlock(THeadAriModel &model, Source &file, quint8 *ranks, int capacity)
{
    model.Reset();
    State s;
    s.low = 0;
    s.high = TStrucAriEncoder::TopValue;
    file.refill(s);
    s.value = int(takeBits(s, 16));

    int n = 0;
    int symbol = decodeSymbol(s, model, file);
    while (symbol != THeadAriModel::EndOfBlock) {
        if (symbol > 1) {
            if (n >= capacity)
                tooLong();
            ranks[++n] = quint8(symbol - 1);
            symbol = decodeSymbol(s, model, file);
            continue;
        }
        qint64 length = 0;
        for (int k = 0; symbol <= 1; ++k) {
            length += qint64(symbol + 1) << k;
            if (length > capacity - n)
                tooLong();
            symbol = decodeSymbol(s, model, file);
        }
        std::memset(ranks + n + 1, 0, size_t(length));
        n += int(length);
    }
    return n;
}

} // namespace

int TStrucAriDecoder::DecodeBlock(TBitFile &file, quint8 *ranks, int capacity)
{
    file.ResetBits();
    FileSource source(file);
    const int n = decodeBlock(m_model, source, ranks, capacity);
    file.ResetBits();
    return n;
}

int TStrucAriDecoder::DecodeBlock(const quint8 *packed, qint64 size, quint8 *ranks, int capacity)
{
    MemorySource source(packed, size);
    return decodeBlock(m_model, source, ranks, capacity);
}
