#pragma once
// The order of file names under a locale's collation, case-sensitive, for lists of a million
// names: each name's collation key is written once into one shared buffer and the sort compares
// bytes. The C locale compares UTF-16 code units, as QCollator does.

#include "engine/ArchiveTypes.h"

#include <QLocale>
#include <memory>
#include <vector>

class NameCollation
{
public:
    explicit NameCollation(const QLocale &locale);
    ~NameCollation();
    NameCollation(const NameCollation &) = delete;
    NameCollation &operator=(const NameCollation &) = delete;

    // Orders order (indexes into entries) by the entries' FileName; equal names keep their order.
    void sort(const ContentArray &entries, std::vector<int> &order) const;

private:
    struct Collator;
    std::unique_ptr<Collator> m_collator; // null for the C locale
};
