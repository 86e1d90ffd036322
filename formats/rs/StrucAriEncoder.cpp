#include "formats/rs/StrucAriEncoder.h"

void TStrucAriEncoder::EncodeBlock(TBitFile &file, const quint8 *ranks, int n)
{
    m_file = &file;
    file.ResetBits();
    m_bits = 0;
    m_bitCount = 0;
    m_low = 0;
    m_high = TopValue;
    m_bitsToFollow = 0;
    m_model.Reset();
    ForEachSymbol(ranks, n, [this](int symbol) { EncodeSymbol(symbol); });
    finish();
    // The last byte is padded with zero bits.
    if (m_bitCount > 0)
        file.WriteByte(quint8(m_bits << (8 - m_bitCount)));
    m_bitCount = 0;
    file.ResetBits();
}

void TStrucAriEncoder::EncodeSymbol(int symbol)
{
    const int group = THeadAriModel::GroupOf(symbol);
    encodeIndex(m_model.Head, m_model.Head.IndexOfSymbol[group]);
    if (group >= 2) {
        TGroupAriModel &model = m_model.GroupModels[group];
        encodeIndex(model, model.IndexOfSymbol[symbol - model.Lo]);
    }
}

void TStrucAriEncoder::encodeIndex(TGroupAriModel &model, int index)
{
    const int total = model.CumFreq[0];
    const int range = m_high - m_low + 1;
    m_high = m_low + TGroupAriModel::Scale(range, model.CumFreq[index - 1], total) - 1;
    m_low = m_low + TGroupAriModel::Scale(range, model.CumFreq[index], total);
    for (;;) {
        if (m_high < Half) {
            putBitWithFollow(false);
        } else if (m_low >= Half) {
            putBitWithFollow(true);
            m_low -= Half;
            m_high -= Half;
        } else if (m_low >= FirstQuarter && m_high < ThirdQuarter) {
            ++m_bitsToFollow;
            m_low -= FirstQuarter;
            m_high -= FirstQuarter;
        } else {
            break;
        }
        m_low = 2 * m_low;
        m_high = 2 * m_high + 1;
    }
    model.Update(index);
}

void TStrucAriEncoder::finish()
{
    ++m_bitsToFollow;
    putBitWithFollow(m_low >= FirstQuarter);
}
