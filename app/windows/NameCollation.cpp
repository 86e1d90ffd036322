#include "app/windows/NameCollation.h"

#include <algorithm>
#include <cstring>
#include <unicode/ucol.h>

struct NameCollation::Collator
{
    UCollator *handle = nullptr;
    ~Collator()
    {
        if (handle)
            ucol_close(handle);
    }
};

NameCollation::NameCollation(const QLocale &locale)
{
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
    if (!m_collator) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return QString::compare(entries.at(a).FileName, entries.at(b).FileName) < 0;
        });
        return;
    }
    // Every key, end to end, with its offset; keys end in a zero byte, so strcmp orders them.
    std::vector<uint8_t> keys;
    std::vector<size_t> offsets(size_t(entries.size()));
    keys.reserve(size_t(entries.size()) * 24);
    std::vector<uint8_t> key(256);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &name = entries.at(i).FileName;
        const auto *text = reinterpret_cast<const UChar *>(name.utf16());
        int32_t length = ucol_getSortKey(m_collator->handle, text, int32_t(name.size()), key.data(),
                                         int32_t(key.size()));
        if (length > int32_t(key.size())) {
            key.resize(size_t(length));
            length = ucol_getSortKey(m_collator->handle, text, int32_t(name.size()), key.data(),
                                     int32_t(key.size()));
        }
        offsets[size_t(i)] = keys.size();
        keys.insert(keys.end(), key.begin(), key.begin() + length);
        if (length == 0 || key[size_t(length) - 1] != 0)
            keys.push_back(0);
    }
    const auto *base = reinterpret_cast<const char *>(keys.data());
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return std::strcmp(base + offsets[size_t(a)], base + offsets[size_t(b)]) < 0;
    });
}
