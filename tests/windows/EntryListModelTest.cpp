// The entry list's orders against the plain comparisons they stand for: names by the locale's
// case-sensitive collation, and a click on any column by that column's text without regard to
// case, equal texts keeping their present order. Entries are made here with the ties, cases
// and lengths where a key could differ from the text.

#include "app/windows/EntryListModel.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

// A few hundred entries: names that differ only in case or accents, folder entries (no file
// name), repeated and neighbouring times, CRCs equal but for case, sizes of every length.
ContentArray makeEntries(bool longTexts)
{
    const QStringList stems = {"readme", "README", "Readme", "a",   "A",      "a10",     "a9",
                               "",       "été",    "Été",    "ete", "straße", "STRASSE", "Ωmega",
                               "ωmega",  "_x",     "x y",    "x-y", "Zeta",   "zeta"};
    const QStringList extensions = {".txt", ".TXT", "", ".c", ".tar.gz"};
    const QStringList folders = {"", "docs/", "Docs/", "docs/sub/", "DOCS/Sub/", "src/", "é/"};
    const QStringList types = {"Text", "text", "Archivio", "", "C source"};
    const QStringList crcs = {"1A2B3C4D",
                              "1a2b3c4d",
                              "0000FFFF",
                              "",
                              "FFFF",
                              "DEADBEEF",
                              longTexts ? "deadbeef-long" : "DEADBEEE"};
    std::mt19937 random(7);
    auto pick = [&](const QStringList &list) { return list.at(int(random() % list.size())); };
    ContentArray entries;
    for (int i = 0; i < 400; ++i) {
        ContentType entry;
        entry.Path = pick(folders);
        entry.FileName = pick(stems) + pick(extensions);
        if (entry.FileName.isEmpty() && entry.Path.isEmpty())
            entry.FileName = QStringLiteral("root");
        entry.TypeName = pick(types);
        entry.CRC = pick(crcs);
        const quint64 sizes[] = {0, 3, 20, 100, 1000, 99999, 123456789};
        entry.Size = sizes[random() % 7] + (random() % 3);
        if (longTexts && i % 50 == 0)
            entry.Size = 18446744073709551615ull; // twenty digits
        entry.PackedSize = qint64(random() % 2000) - (i % 40 == 0 ? 5000 : 0);
        entry.Ratio = quint16(random() % 101);
        // Days a few apart and seconds that round to the same or the next second.
        const double days[] = {0.0, 45000.0, 45001.0, 45012.0, 36526.0, -10.0};
        entry.Time = days[random() % 6] + double(random() % 5) / 86400.0 +
                     (random() % 2 ? 0.4 : 0.6) / 86400.0;
        entry.Encrypted = random() % 3 == 0;
        entries.append(entry);
    }
    return entries;
}

std::vector<int> shownEntries(const EntryListModel &model)
{
    std::vector<int> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.push_back(model.entryIndexAt(row));
    return shown;
}

// The plain order: a stable sort of the present rows by the column's values (numbers by number,
// times by time) or, for text columns, by its case-folded texts.
void plainSort(const ContentArray &entries, std::vector<int> &rows, int column, bool ascending)
{
    const auto compareValues = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const ContentType &x = entries.at(a), &y = entries.at(b);
        int order = 0;
        switch (column) {
        case EntryListModel::SizeColumn:
            order = compareValues(x.Size, y.Size);
            break;
        case EntryListModel::PackedColumn:
            order = compareValues(x.PackedSize, y.PackedSize);
            break;
        case EntryListModel::RatioColumn:
            order = compareValues(x.Ratio, y.Ratio);
            break;
        case EntryListModel::ModifiedColumn:
            order = compareValues(x.Time, y.Time);
            break;
        default:
            order = QString::compare(EntryListModel::columnText(x, column).toCaseFolded(),
                                     EntryListModel::columnText(y, column).toCaseFolded());
        }
        return ascending ? order < 0 : order > 0;
    });
}

std::vector<int> plainNameOrder(const ContentArray &entries, const QLocale &locale)
{
    std::vector<int> rows(size_t(entries.size()));
    std::iota(rows.begin(), rows.end(), 0);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const QString &x = entries.at(a).FileName, &y = entries.at(b).FileName;
        return locale.language() == QLocale::C ? QString::compare(x, y) < 0
                                               : collator.compare(x, y) < 0;
    });
    return rows;
}

} // namespace

TEST(EntryListModelTest, NamesLoadInTheOrderOfThePlainCollation)
{
    const ContentArray entries = makeEntries(false);
    const QLocale before;
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Italian, QLocale::Italy),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EntryListModel model;
        model.showEntries(entries, {}, QStringLiteral("/"));
        EXPECT_EQ(shownEntries(model), plainNameOrder(entries, locale));
    }
    QLocale::setDefault(before);
}

TEST(EntryListModelTest, ColumnClicksOrderNumbersByValueTimesByTimeAndTextsAsText)
{
    // Short texts and numbers take packed keys; twenty-digit sizes and long CRCs take the
    // ranked texts instead; both must give the plain order.
    for (bool longTexts : {false, true}) {
        SCOPED_TRACE(longTexts ? "long texts" : "short texts");
        const ContentArray entries = makeEntries(longTexts);
        EntryListModel model;
        model.showEntries(entries, {}, QStringLiteral("/"));
        std::vector<int> expected = shownEntries(model);
        // Each click starts from the order the last one left, so ties are checked in sequence.
        for (int column = 0; column < EntryListModel::ColumnCount; ++column) {
            for (bool ascending : {true, false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "column " << column << (ascending ? " +" : " -"));
                model.sortByColumn(column, ascending);
                plainSort(entries, expected, column, ascending);
                ASSERT_EQ(shownEntries(model), expected);
            }
        }
    }
}

TEST(EntryListModelTest, FolderChoiceKeepsTheNameOrderAndSortsItsRows)
{
    const ContentArray entries = makeEntries(false);
    EntryListModel model;
    model.showEntries(entries, {}, QStringLiteral("docs/"));
    std::vector<int> expected;
    for (int index : plainNameOrder(entries, QLocale()))
        if (entries.at(index).Path.startsWith(QStringLiteral("docs/")))
            expected.push_back(index);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(shownEntries(model), expected);
    model.sortByColumn(EntryListModel::ModifiedColumn, false);
    plainSort(entries, expected, EntryListModel::ModifiedColumn, false);
    EXPECT_EQ(shownEntries(model), expected);
}
