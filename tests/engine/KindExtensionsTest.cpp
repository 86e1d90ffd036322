// The extension tables answer different questions but must agree where they meet: every
// extension a dialog offers or the desktop is asked to associate must be served by a registry
// row, and a new-archive filter appends the extension it shows.

#include "engine/KindExtensions.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

QSet<QString> registryExtensions()
{
    QSet<QString> all;
    for (int kind = _Zip; kind <= _PGP; ++kind)
        for (const QString &extension : KindExtensions::registry(SupportType(kind))
                                            .split(QLatin1Char(' '), Qt::SkipEmptyParts))
            all.insert(extension);
    return all;
}

// The "*.A;*.B" patterns of a "Text (...)|patterns|..." filter list, as ".A", ".B".
QStringList filterExtensions(const QString &filters)
{
    QStringList extensions;
    const QStringList parts = filters.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString &pattern : parts[i].split(QLatin1Char(';')))
            extensions << pattern.mid(1);
    return extensions;
}

} // namespace

TEST(KindExtensions, DialogsAndAssociationsOfferOnlyServedExtensions)
{
    const QSet<QString> served = registryExtensions();
    for (const QString &extension : filterExtensions(KindExtensions::openArchiveFilters())) {
        if (extension == QLatin1String(".RMP"))
            continue; // the open dialog's historical spelling, kept as users have it
        EXPECT_TRUE(served.contains(extension)) << extension.toStdString();
    }
    for (const QString &extension : filterExtensions(KindExtensions::newArchiveFilters()))
        EXPECT_TRUE(served.contains(extension)) << extension.toStdString();
    for (const QString &extension : KindExtensions::associationExtensions())
        EXPECT_TRUE(served.contains(QLatin1Char('.') + extension)) << extension.toStdString();
}

TEST(KindExtensions, NewArchiveFiltersAppendTheirOwnExtension)
{
    const QStringList filters =
        KindExtensions::newArchiveFilters().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QStringList appended = KindExtensions::newArchiveExtensions();
    ASSERT_EQ(filters.size(), 2 * appended.size());
    for (qsizetype i = 0; i < appended.size(); ++i)
        EXPECT_EQ(filters[2 * i + 1].mid(1), appended[i].toUpper()) << i;
}

TEST(KindExtensions, FiltersHaveTheTextThenPatternsForm)
{
    const QRegularExpression row(QStringLiteral("^File [A-Z0-9]+ \\(([^)]+)\\)\\|\\1$"));
    for (const QString &filters :
         {KindExtensions::openArchiveFilters(), KindExtensions::newArchiveFilters()}) {
        const QStringList parts = filters.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        ASSERT_EQ(parts.size() % 2, 0);
        for (qsizetype i = 0; i < parts.size(); i += 2) {
            const QString pair = parts[i] + QLatin1Char('|') + parts[i + 1];
            EXPECT_TRUE(row.match(pair).hasMatch()) << pair.toStdString();
        }
    }
}

TEST(KindExtensions, OnlyAvailableExtensionsAreOffered)
{
    // Nothing but ZIP and ARJ can be opened: the other filters and associations disappear, and
    // a filter keeps only its available patterns.
    const KindExtensions::ExtensionAvailable available = [](const QString &extension) {
        return extension == QLatin1String(".ZIP") || extension == QLatin1String(".ARJ");
    };
    EXPECT_EQ(KindExtensions::openArchiveFilters(available),
              QStringLiteral("File ZIP (*.ZIP)|*.ZIP|File ARJ (*.ARJ)|*.ARJ|"));
    EXPECT_EQ(KindExtensions::associationExtensions(available), (QStringList{"ZIP", "ARJ"}));
    // Without a predicate everything is offered.
    EXPECT_EQ(KindExtensions::associationExtensions().size(), 23);
    EXPECT_TRUE(KindExtensions::openArchiveFilters().contains(QLatin1String("*.UUE;*.UU;*.ENC")));
}
