#include "formats/rs/StrucAriDecoder.h"

#include "formats/rs/RsErrors.h"
#include "formats/rs/StrucAriEncoder.h"

#include <cstring>

int TStrucAriDecoder::DecodeBlock(TBitFile &file, quint8 *ranks, int capacity)
{
    m_file = &file;
    file.ResetBits();
    m_model.Reset();
    m_low = 0;
    m_high = TStrucAriEncoder::TopValue;
    m_bitMask = 0;
    m_value = 0;
    for (int k = 0; k < 16; ++k)
        m_value = 2 * m_value + (getBit() ? 1 : 0);

    const auto tooLong = [] {
        return ECorruptBlock(QStringLiteral("Corrupt block: it decodes to more bytes than a "
                                            "block holds."));
    };
    int n = 0;
    int symbol = DecodeSymbol();
    while (symbol != THeadAriModel::EndOfBlock) {
        if (symbol > 1) {
            if (n >= capacity)
                throw tooLong();
            ranks[++n] = quint8(symbol - 1);
            symbol = DecodeSymbol();
            continue;
        }
        qint64 length = 0;
        for (int k = 0; symbol <= 1; ++k) {
            length += qint64(symbol + 1) << k;
            if (length > capacity - n)
                throw tooLong();
            symbol = DecodeSymbol();
        }
        std::memset(ranks + n + 1, 0, size_t(length));
        n += int(length);
    }
    file.ResetBits();
    return n;
}

int TStrucAriDecoder::DecodeSymbol()
{
    const int group = decodeOffset(m_model.Head);
    if (group < 2)
        return group;
    TGroupAriModel &model = m_model.GroupModels[group];
    return decodeOffset(model) + model.Lo;
}

int TStrucAriDecoder::decodeOffset(TGroupAriModel &model)
{
    using E = TStrucAriEncoder;
    const int total = model.CumFreq[0];
    const int range = m_high - m_low + 1;
    const int target = ((m_value - m_low + 1) * total - 1) / range;
    int index = 1;
    while (model.CumFreq[index] > target)
        ++index;
    // The last index belongs to no symbol: only a corrupt block lands there.
    if (index > model.N)
        throw ECorruptBlock(QStringLiteral("Corrupt block: undefined symbol in packed data."));
    // Read before the update below can move the symbol to another index.
    const int offset = model.SymbolAtIndex[index];

    m_high = m_low + TGroupAriModel::Scale(range, model.CumFreq[index - 1], total) - 1;
    m_low = m_low + TGroupAriModel::Scale(range, model.CumFreq[index], total);
    for (;;) {
        if (m_high < E::Half) {
            // nothing to subtract
        } else if (m_low >= E::Half) {
            m_value -= E::Half;
            m_low -= E::Half;
            m_high -= E::Half;
        } else if (m_low >= E::FirstQuarter && m_high < E::ThirdQuarter) {
            m_value -= E::FirstQuarter;
            m_low -= E::FirstQuarter;
            m_high -= E::FirstQuarter;
        } else {
            break;
        }
        m_low = 2 * m_low;
        m_high = 2 * m_high + 1;
        m_value = 2 * m_value + (getBit() ? 1 : 0);
    }
    model.Update(index);
    return offset;
}
