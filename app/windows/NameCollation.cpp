/*
 * Orders entry indices by the entries' file names, using an ICU collator for the locale, or UTF-16
 * code-unit order for the C locale or when ICU opens no collator. sort builds one comparable text
 * per position in order, tagged with that position, lets sortTexts order them, then rewrites order
 * from the tags.
 */
#include "app/windows/NameCollation.h"

#include "engine/TextSort.h"

#include <algorithm>
#include <unicode/ucol.h>

struct NameCollation::Collator
{
    // Owns the ICU handle; the destructor closes it.
    UCollator *handle = nullptr;
    ~Collator()
    {
        if (handle)
            ucol_close(handle);
    }
};

NameCollation::NameCollation(const QLocale &locale)
{
    // The C locale leaves m_collator empty, so sort uses code-unit order.
    if (locale.language() == QLocale::C)
        return;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.bcp47Name().toLatin1();
    UCollator *handle = ucol_open(name.constData(), &status);
    if (U_FAILURE(status) || !handle)
        return; // no collation data: code-unit order
    m_collator = std::make_unique<Collator>();
    m_collator->handle = handle;
}

NameCollation::~NameCollation() = default;

void NameCollation::sort(const ContentArray &entries, std::vector<int> &order) const
{
    // Ids are positions in order, so equal names keep their order.
    auto place = [&order](const auto &texts) {
        // A copy is needed because order is overwritten while its old values are still read: order
        // {7,3} with sorted ids {1,0} becomes {3,7}.
        const std::vector<int> before = order;
        for (size_t k = 0; k < texts.size(); ++k)
            order[k] = before[size_t(texts[k].id)];
    };
    if (!m_collator) {
        std::vector<TextRef<char16_t>> names(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const QString &name = entries.at(order[k]).FileName;
            names[k] = {reinterpret_cast<const char16_t *>(name.utf16()), int(name.size()), int(k)};
        }
        sortTexts(names);
        place(names);
        return;
    }
    // Every key, end to end, with its offset; a key holds no zero byte but its last one, so
    // ordering the bytes before it orders the keys as strcmp does.
    std::vector<uint8_t> keys;
    std::vector<size_t> offsets(order.size() + 1);
    keys.reserve(order.size() * 24);
    std::vector<uint8_t> key(256);
    for (size_t k = 0; k < order.size(); ++k) {
        const QString &name = entries.at(order[k]).FileName;
        const auto *text = reinterpret_cast<const UChar *>(name.utf16());
        int32_t length = ucol_getSortKey(m_collator->handle, text, int32_t(name.size()), key.data(),
                                         int32_t(key.size()));
        // ucol_getSortKey returns the full key length even when the buffer is too small, so a
        // longer key is computed again into a buffer resized to fit.
        if (length > int32_t(key.size())) {
            key.resize(size_t(length));
            length = ucol_getSortKey(m_collator->handle, text, int32_t(name.size()), key.data(),
                                     int32_t(key.size()));
        }
        offsets[k] = keys.size();
        const auto end = std::find(key.begin(), key.begin() + length, uint8_t(0));
        keys.insert(keys.end(), key.begin(), end);
    }
    offsets[order.size()] = keys.size();
    std::vector<TextRef<uint8_t>> texts(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        texts[k] = {keys.data() + offsets[k], int(offsets[k + 1] - offsets[k]), int(k)};
    sortTexts(texts);
    place(texts);
}
