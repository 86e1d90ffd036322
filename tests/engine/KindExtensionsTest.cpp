// The extension tables answer different questions but must agree where they meet: every
// extension a dialog offers or the desktop is asked to associate must be served by a registry
// row, and a new-archive filter appends the extension it shows.

#include "engine/KindExtensions.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Gathers the extensions of every kind from _Zip to _PGP into one set, so the dialog and
// association checks can ask whether a registry row serves an extension.
QSet<QString> registryExtensions()
{
    QSet<QString> all;
    // Each integer in the range is cast to SupportType. The registry text is space-separated
    // ".EXT" items, and SkipEmptyParts drops the pieces left by doubled or trailing spaces.
    for (int kind = _Zip; kind <= _PGP; ++kind)
        for (const QString &extension : KindExtensions::registry(SupportType(kind))
                                            .split(QLatin1Char(' '), Qt::SkipEmptyParts))
            all.insert(extension);
    return all;
}

// The "*.A;*.B" patterns of a "Text (...)|patterns|..." filter list, as ".A", ".B".
QStringList filterExtensions(const QString &filters)
{
    // The list alternates display text and patterns, so the patterns sit at the odd indexes.
    QStringList extensions;
    const QStringList parts = filters.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // mid(1) drops the leading '*', turning "*.ZIP" into ".ZIP" so it can be looked up in the
    // registry set.
    for (qsizetype i = 1; i < parts.size(); i += 2)
        for (const QString &pattern : parts[i].split(QLatin1Char(';')))
            extensions << pattern.mid(1);
    return extensions;
}

} // namespace

TEST(KindExtensions, DialogsAndAssociationsOfferOnlyServedExtensions)
{
    const QSet<QString> served = registryExtensions();
    QStringList open = KindExtensions::openArchiveFilters("All archives", "All files")
                           .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // The list needs at least the "All archives" pair and the "All files" pair.
    ASSERT_GE(open.size(), 4);
    // The "All files" pair is removed so that "*.*" is never looked up as an extension.
    ASSERT_EQ(open.takeLast(), QStringLiteral("*.*"));
    ASSERT_EQ(open.takeLast(), QStringLiteral("All files (*.*)"));
    // The rest is rejoined so that filterExtensions sees text and patterns alternate again, with
    // the "All archives" patterns included.
    for (const QString &extension : filterExtensions(open.join(QLatin1Char('|'))))
        EXPECT_TRUE(served.contains(extension)) << extension.toStdString();
    for (const QString &extension : filterExtensions(KindExtensions::newArchiveFilters()))
        EXPECT_TRUE(served.contains(extension)) << extension.toStdString();
    // Association extensions come without the dot, e.g. "ZIP", so one is prefixed before the
    // lookup.
    for (const QString &extension : KindExtensions::associationExtensions())
        EXPECT_TRUE(served.contains(QLatin1Char('.') + extension)) << extension.toStdString();
}

TEST(KindExtensions, NewArchiveFiltersAppendTheirOwnExtension)
{
    const QStringList filters =
        KindExtensions::newArchiveFilters().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    const QStringList appended = KindExtensions::newArchiveExtensions();
    // Each new-archive kind adds one text and one pattern part, so the list must have exactly
    // twice as many parts as appended extensions, in the same order.
    ASSERT_EQ(filters.size(), 2 * appended.size());
    for (qsizetype i = 0; i < appended.size(); ++i)
        EXPECT_EQ(filters[2 * i + 1].mid(1), appended[i].toUpper()) << i;
}

TEST(KindExtensions, OpenFiltersStartWithEveryServedExtensionAndHaveOneFilterPerKind)
{
    const QStringList parts = KindExtensions::openArchiveFilters("All archives", "All files")
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // This leaves room for the "All archives" pair, at least one kind pair and the "All files"
    // pair.
    ASSERT_GE(parts.size(), 6);
    EXPECT_EQ(parts[0], QStringLiteral("All archives"));
    QStringList all = parts[1].split(QLatin1Char(';'));
    for (QString &pattern : all)
        pattern = pattern.mid(1);
    // As sets, the combined patterns must cover exactly the served extensions, no more and no
    // fewer; duplicates collapse.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()), registryExtensions());
    QStringList labels;
    // The loop skips the leading pair and stops before the trailing pair. section keeps the first
    // two words, so "File ZIP (*.ZIP;...)" yields "File ZIP".
    for (qsizetype i = 2; i + 2 < parts.size(); i += 2)
        labels << parts[i].section(QLatin1Char(' '), 0, 1);
    for (const char *kind : {"File ZIP", "File 7Z", "File PAK", "File HOG", "File RS", "File SQX",
                             "File ZOO", "File TAR", "File EXE"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(kind))) << kind;
    // The TAR row must list .RPM directly after .TAR, and ".RMP" must appear nowhere.
    EXPECT_FALSE(parts.join(QLatin1Char('|')).contains(QStringLiteral(".RMP")));
    EXPECT_TRUE(parts.join(QLatin1Char('|')).contains(QStringLiteral("*.TAR;*.RPM")));
}

TEST(KindExtensions, FiltersHaveTheTextThenPatternsForm)
{
    // The group captures the patterns shown in brackets, and \1 requires the pattern part to
    // repeat them exactly, e.g. "File PAK (*.PAK;*.WAD)|*.PAK;*.WAD".
    const QRegularExpression row(QStringLiteral("^File [A-Z0-9]+ \\(([^)]+)\\)\\|\\1$"));
    QStringList open = KindExtensions::openArchiveFilters("All archives", "All files")
                           .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // mid(2, size - 4) drops the two leading and the two trailing parts.
    open = open.mid(2, open.size() - 4); // the kinds between "All archives" and "All files"
    for (const QString &filters :
         {open.join(QLatin1Char('|')), KindExtensions::newArchiveFilters()}) {
        const QStringList parts = filters.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        // An odd count would leave a text without patterns; asserting first keeps parts[i + 1] in
        // range.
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
        // The predicate receives the upper-case extension with its dot.
        return extension == QLatin1String(".ZIP") || extension == QLatin1String(".ARJ");
    };
    const QStringList parts =
        KindExtensions::openArchiveFilters("All archives", "All files", available)
            .split(QLatin1Char('|'));
    ASSERT_EQ(parts.size() % 2, 0);
    // ZIP comes before ARJ, following the order of the registry.
    EXPECT_EQ(parts[1], QStringLiteral("*.ZIP;*.ARJ"));
    QStringList patterns;
    // From index 3, the odd parts before the final "*.*" are the per-kind patterns; only the ZIP
    // and ARJ filters remain.
    for (int i = 3; i + 2 < parts.size(); i += 2)
        patterns << parts[i];
    EXPECT_EQ(patterns, (QStringList{"*.ZIP", "*.ARJ"}));
    EXPECT_EQ(parts.last(), QStringLiteral("*.*"));
    EXPECT_EQ(KindExtensions::associationExtensions(available), (QStringList{"ZIP", "ARJ"}));
    // Without a predicate everything is offered.
    EXPECT_EQ(KindExtensions::associationExtensions().size(), 23);
    // The UUE filter keeps its three patterns in the order the registry gives them.
    EXPECT_TRUE(KindExtensions::openArchiveFilters("All archives", "All files")
                    .contains(QLatin1String("*.UUE;*.UU;*.ENC")));
}
