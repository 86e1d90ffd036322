/*
 * Answers every name-based question from the extension tables, each public function walking one
 * table in row order. Extensions are matched as whole blank-separated pieces with listHas, or
 * joined into dialog text as "label (patterns)|patterns" pairs separated by '|'.
 * extensionByContent is the one path that reads a file, scanning its head for an embedded
 * archive's signature. The optional ExtensionAvailable callback, when set, narrows what the open
 * dialog and the association list offer; an empty one keeps everything.
 */
#include "engine/KindExtensions.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringView>

namespace {

// --- The registry rows -----------------------------------------------------------------------

struct RegistryRow
{
    SupportType kind;
    const char *extensions;
    const char *filterName =
        nullptr; // the open dialog's name of the kind; else the first extension
};

// Row order sets the order of the open dialog's per-kind filters, and in registry the first row of
// a kind wins.
constexpr RegistryRow registryRows[] = {
    {_Zip, ".ZIP .PK3 .JAR .WSZ .SIT .EAR .WAR .KPG"},
    {_Sfx, ".EXE"},
    {_Rar, ".RAR"},
    {_Cab, ".CAB"},
    {_Lha, ".LHA .LZH"},
    {_Arj, ".ARJ"},
    {_Tar, ".TAZ .TAR .RPM .DEB .AR .CPIO .ISO .TXZ .XZ .TZST .ZST .TLZ .LZ .LZ4", "TAR"},
    {_Tgz, ".TGZ .GZ .Z"},
    {_Bz2, ".BZ2 .TB2 .TBZ .TBZ2"},
    {_Bza, ".BZA .GZA"},
    {_7z, ".7Z .7ZIP .001"},
    {_Gca, ".GCA"},
    {_Bel, ".BEL"},
    {_Zoo, ".ZOO"},
    {_Cpt, ".CPT"},
    {_Pit, ".PIT"},
    {_Arg, ".ARG"},
    {_Asd, ".ASD"},
    {_Dz, ".DZ"},
    {_Sh, ".SH"},
    {_Zac, ".ZAC"},
    {_Bin, ".BIN"},
    {_Car, ".CAR"},
    {_Frz, ".FRZ"},
    {_Spl, ".SPL"},
    {_Jam, ".JAM"},
    {_Bqx, ".BQX"},
    {_Uue, ".UUE .UU .ENC"},
    {_Xxe, ".XXE"},
    {_B64, ".B64"},
    {_Sqx, ".SQX"},
    {_Pak, ".PAK .WAD"},
    {_Hog, ".HOG"},
    {_Rs, ".RS"},
};

// --- The common-archiver layer: the member that reads an archive (lower case) ----------------

struct MemberRow
{
    TArchiverType member;
    const char *extensions;
};

// Rows are searched in order and the first whole-piece match returns, so an extension listed twice
// belongs to the earlier row.
constexpr MemberRow readingRows[] = {
    {At7z, ".7z .001"},
    {AtTgz, ".z .gz .tgz .taz .tz"},
    {AtTar, ".a .lib .tar .deb .rpm .cpio .ar .iso .txz .xz .tzst .zst .tlz .lz .lz4"},
    {AtBZ2, ".bz2 .tb2 .tbz .tbz2"},
    {AtBga, ".gza .bza"},
    {AtGCA, ".gca"},
    {AtYz1, ".yz1"},
    {AtBel, ".bel"},
    {AtRar, ".rar"},
    {AtZip, ".zip"},
    {AtCab, ".cab"},
    {AtLha, ".lha .lzh .lzs"},
    {AtXacRett, ".imp .zoo .arc .cpt .pit .arg .asd .dz .sh .zac .bin .car .frz .spl .jam .bqx "
                ".uue .xxe .b64"},
};

// --- The common-archiver adapter: the member that writes a new archive (upper case) ----------

constexpr MemberRow writingRows[] = {
    {AtZip, ".ZIP"},
    {AtLha, ".LZH .LHA"},
    {AtCab, ".CAB"},
    {AtTar, ".TAR"},
    {AtTgz, ".TAZ .TGZ .GZ .Z"},
    {AtBZ2, ".BZ2 .TB2 .TBZ .TBZ2"},
    {AtRar, ".RAR"},
    {AtBga, ".BGA .BZA .GZA"},
    {AtYz1, ".YZ1"},
    {AtBel, ".BEL"},
    {AtGCA, ".GCA"},
    {AtArj, ".ARJ"},
};

// --- The dialogs: one filter per row; a filter shows its patterns after its label ------------

struct FilterRow
{
    const char *label;
    const char *patterns; // "*.A;*.B"
    const char *appended; // new-archive filters: the extension added to the chosen name
};

// Kept in step with newArchiveExtensions: filter i of newArchiveFilters appends the extension of
// row i, so the second filter, File TAR, appends ".tar".
constexpr FilterRow newFilterRows[] = {
    {"File ZIP", "*.ZIP", ".zip"},
    {"File TAR", "*.TAR", ".tar"},
    {"File BZ2", "*.BZ2", ".bz2"},
    {"File LHA", "*.LHA", ".lha"},
};

// --- The associations offered to the desktop ---------------------------------------------------

constexpr const char *associationRows[] = {
    "ZIP", "PK3", "JAR", "WSZ", "SIT", "EAR", "WAR", "RAR", "TAZ", "TAR", "RPM", "TGZ",
    "GZ",  "Z",   "LHA", "LZH", "CAB", "UUE", "UU",  "ENC", "BZ2", "TB2", "ARJ",
};

// Compares whole pieces case-sensitively, so callers normalise case first: ".z" matches the piece
// ".z" but not ".zip" or ".tz".
bool listHas(const char *extensions, QStringView extension)
{
    const QString list = QString::fromLatin1(extensions);
    for (QStringView piece : QStringView(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (piece == extension)
            return true;
    return false;
}

// Builds "label (patterns)|patterns" per row. available sees each pattern without its star, so
// "*.ZIP" is asked as ".ZIP", and a row whose patterns all fail is dropped. With no rows left the
// text is empty, or a lone '|' when trailingSeparator is set.
template <size_t N>
QString filters(const FilterRow (&rows)[N], bool trailingSeparator,
                const KindExtensions::ExtensionAvailable &available = {})
{
    QStringList parts;
    for (const FilterRow &row : rows) {
        QStringList patterns = QString::fromLatin1(row.patterns).split(QLatin1Char(';'));
        if (available)
            patterns.removeIf([&](const QString &pattern) { return !available(pattern.mid(1)); });
        if (patterns.isEmpty())
            continue;
        parts << QStringLiteral("%1 (%2)|%2")
                     .arg(QLatin1String(row.label), patterns.join(QLatin1Char(';')));
    }
    QString text = parts.join(QLatin1Char('|'));
    if (trailingSeparator)
        text += QLatin1Char('|');
    return text;
}

} // namespace

namespace KindExtensions {

QString extensionByContent(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Self-extractors keep their archive behind a program stub; the first signature found is
    // the archive's (a stub may hold other bytes that look like one further on).
    const QByteArray head = file.read(1 << 20);
    struct Signature
    {
        QByteArrayView bytes;
        const char *extension;
    };
    static const Signature signatures[] = {
        {QByteArrayView("PK\x03\x04", 4), ".ZIP"},
        {QByteArrayView("Rar!\x1A\x07", 6), ".RAR"},
        {QByteArrayView("7z\xBC\xAF\x27\x1C", 6), ".7Z"},
    };
    // best is the lowest offset found so far, so a RAR mark at 900 beats a ZIP mark at 4000. Only
    // the first 1,048,576 bytes read above are searched, so an archive starting beyond them is not
    // found.
    qsizetype best = -1;
    QString found;
    for (const Signature &signature : signatures) {
        const qsizetype at = head.indexOf(signature.bytes);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            found = QString::fromLatin1(signature.extension);
        }
    }
    // An LHA header: its method "-lh?-" or "-lz?-" two bytes into the header.
    for (qsizetype at = head.indexOf("-l"); at >= 2 && (best < 0 || at - 2 < best);
         at = head.indexOf("-l", at + 1)) {
        // The bytes at at+2 and at+4 are checked and at+3 may be anything. A "-lh5-" found at 3002
        // gives a header at 3000, which beats a ZIP signature at 5000. The check at+5 <= size
        // keeps all five bytes inside the head.
        if (at + 5 <= head.size() && head[at + 4] == '-' &&
            (head[at + 2] == 'h' || head[at + 2] == 'z')) {
            best = at - 2;
            found = QStringLiteral(".LZH");
            break;
        }
    }
    return found;
}

// Returns the first row of that kind; a kind with no row gives an empty string.
QString registry(SupportType kind)
{
    for (const RegistryRow &row : registryRows)
        if (row.kind == kind)
            return QString::fromLatin1(row.extensions);
    return QString();
}

// Lower-cases before matching, so ".GZ" finds AtTgz through ".gz"; an empty extension, or one in
// no row, gives AtNone.
TArchiverType readingMember(const QString &extension)
{
    const QString lower = extension.toLower();
    if (!lower.isEmpty())
        for (const MemberRow &row : readingRows)
            if (listHas(row.extensions, lower))
                return row.member;
    return AtNone;
}

// Upper-cases before matching, so ".tbz" finds AtBZ2; an empty or unlisted extension falls back to
// At7z.
TArchiverType writingMember(const QString &extension)
{
    const QString upper = extension.toUpper();
    if (!upper.isEmpty())
        for (const MemberRow &row : writingRows)
            if (listHas(row.extensions, upper))
                return row.member;
    return At7z;
}

QString openArchiveFilters(const QString &allArchivesLabel, const QString &allFilesLabel,
                           const ExtensionAvailable &available)
{
    // "All archives" first (every extension a row serves that can be opened now), then one
    // filter per row's kind in the rows' order (a kind with nothing available is left out), then
    // every file.
    QStringList all, perKind;
    for (const RegistryRow &row : registryRows) {
        QStringList patterns;
        for (const QString &extension :
             QString::fromLatin1(row.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!available || available(extension))
                patterns << QLatin1Char('*') + extension;
        if (patterns.isEmpty())
            continue;
        all << patterns;
        const QString joined = patterns.join(QLatin1Char(';'));
        // A row's filterName wins; otherwise the first surviving pattern minus its "*." names the
        // filter, so the ZIP row reads "File ZIP", or "File PK3" when .ZIP is unavailable.
        const QString label =
            QStringLiteral("File ") +
            (row.filterName ? QString::fromLatin1(row.filterName) : patterns.first().mid(2));
        perKind << QStringLiteral("%1 (%2)|%2").arg(label, joined);
    }
    // An extension served by two rows appears once under the all-archives label but stays in each
    // row's own filter. With nothing available the text begins "label||".
    all.removeDuplicates();
    QString text = QStringLiteral("%1|%2|").arg(allArchivesLabel, all.join(QLatin1Char(';')));
    if (!perKind.isEmpty())
        text += perKind.join(QLatin1Char('|')) + QLatin1Char('|');
    return text + QStringLiteral("%1 (*.*)|*.*").arg(allFilesLabel);
}

QString newArchiveFilters()
{
    return filters(newFilterRows, false);
}

// The extensions are lower case and in newFilterRows order, matching one for one the filters
// newArchiveFilters returns.
QStringList newArchiveExtensions()
{
    QStringList extensions;
    for (const FilterRow &row : newFilterRows)
        extensions << QString::fromLatin1(row.appended);
    return extensions;
}

// available is asked with the dot and in upper case, ".ZIP", while the returned list holds "ZIP"
// without the dot, in associationRows order.
QStringList associationExtensions(const ExtensionAvailable &available)
{
    QStringList extensions;
    for (const char *extension : associationRows)
        if (!available || available(QLatin1Char('.') + QLatin1String(extension)))
            extensions << QString::fromLatin1(extension);
    return extensions;
}

} // namespace KindExtensions
