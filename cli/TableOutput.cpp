/*
 * Lays out the command line's text tables: the adapter registry through layOut, and the entry
 * listing through EntryTableWriter. Both measure every column's width in one pass and then write
 * the rows, right-aligning the columns marked so and dropping blanks at the end of each line. The
 * entry writer produces the same layout without building a string per cell and hands its text out
 * in pieces of about 64 Ki characters.
 */
#include "cli/TableOutput.h"

#include "engine/CakDir2.h"
#include "engine/Utilities.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <array>
#include <functional>

namespace Cli {

namespace {

// Indexed by the numeric value of SupportType; kindName falls back to the number for values past
// its end.
constexpr std::array<const char *, 44> kKindNames = {
    "_Zip", "_7z",  "_Ace", "_Arc",  "_Asd", "_Arg", "_Arj", "_Bel", "_Bin", "_Bz2", "_Bza",
    "_Cab", "_Car", "_Cpt", "_Czip", "_Dz",  "_Frz", "_Gca", "_Hog", "_Imp", "_Jam", "_Lha",
    "_Pit", "_Qze", "_Rar", "_Rs",   "_Sh",  "_Spl", "_Sqx", "_Tar", "_Tgz", "_Yz1", "_Zac",
    "_Zoo", "_Bqx", "_Uue", "_Xxe",  "_B64", "_Pak", "_Ext", "_Sfx", "_Aks", "_WIT", "_PGP"};

// Lays out rows of cells in columns two blanks apart; the last column is not padded. Cells and
// padding are appended straight into one text sized beforehand: a listing has a row per entry.
QString layOut(const QList<QStringList> &rows, const QList<bool> &alignRight)
{
    // A column is as wide as its longest cell; rows may have differing cell counts, and widths
    // grows as longer rows appear.
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = std::max(widths[c], row.at(c).size());
        }
    }
    // One character for the line end, plus two blanks of separation per column, gives the reserve
    // for a full line.
    qsizetype lineWidth = 1;
    for (const qsizetype width : widths)
        lineWidth += width + 2;
    QString text;
    text.reserve(lineWidth * rows.size());
    for (const QStringList &row : rows) {
        const qsizetype lineStart = text.size();
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                text += QLatin1String("  ");
            const QString &cell = row.at(c);
            const qsizetype padding = widths.at(c) - cell.size();
            const bool last = c == row.size() - 1;
            const bool right = c < alignRight.size() && alignRight.at(c);
            if (right)
                text.resize(text.size() + padding, QLatin1Char(' '));
            text += cell;
            if (!right && !last)
                text.resize(text.size() + padding, QLatin1Char(' '));
        }
        qsizetype end = text.size();
        // Trailing blanks are removed, including blanks at the end of the last cell's own text.
        while (end > lineStart && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        text += QLatin1Char('\n');
    }
    return text;
}

// Appends value in decimal, padded with zeros to digits places.
void appendDigits(QString &text, int value, int digits)
{
    // Each place takes its digit by division, so appendDigits(text, 123, 4) appends "0123". A
    // value wider than digits keeps only its low digits, which is why appendTime checks the year
    // range before using this.
    for (int place = digits - 1; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i)
            divisor *= 10;
        text += QLatin1Char(char('0' + (value / divisor) % 10));
    }
}

// Appends "yyyy-MM-dd HH:mm:ss", built digit by digit (the general date formatter costs more than
// the rest of a row together), or "-" for no time.
void appendTime(QString &text, TDateTime time)
{
    if (time == 0) {
        text += QLatin1Char('-');
        return;
    }
    const QDateTime when = DateTimeToQt(time);
    const QDate date = when.date();
    const QTime clock = when.time();
    // Dates outside 0 to 9999 or invalid parts fall back to the general formatter, so they still
    // print and not as wrapped digits.
    if (!date.isValid() || !clock.isValid() || date.year() < 0 || date.year() > 9999) {
        text += when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return;
    }
    appendDigits(text, date.year(), 4);
    text += QLatin1Char('-');
    appendDigits(text, date.month(), 2);
    text += QLatin1Char('-');
    appendDigits(text, date.day(), 2);
    text += QLatin1Char(' ');
    appendDigits(text, clock.hour(), 2);
    text += QLatin1Char(':');
    appendDigits(text, clock.minute(), 2);
    text += QLatin1Char(':');
    appendDigits(text, clock.second(), 2);
}

qsizetype timeWidth(TDateTime time)
{
    // Days from 1899-12-30: well inside the years 1 to 9999 every time has the full form.
    if (time > -693000 && time < 2958000)
        return time == 0 ? 1 : 19;
    QString text;
    appendTime(text, time);
    return text.size();
}

// A number in decimal without an allocation; the text lives in buffer.
QLatin1String numberText(qint64 value, char (&buffer)[24])
{
    const bool negative = value < 0;
    // The magnitude is taken in unsigned arithmetic, so the smallest qint64 negates without
    // overflow; 24 bytes hold its 19 digits and the sign.
    quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    char *end = buffer + sizeof buffer;
    char *p = end;
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    return QLatin1String(p, end - p);
}

QLatin1String numberText(quint64 value, char (&buffer)[24])
{
    char *end = buffer + sizeof buffer;
    char *p = end;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return QLatin1String(p, end - p);
}

// The entry list in the columns layOut would give it, written straight into one text: a listing
// has a row per entry, and cells made as strings of their own would cost more than the rest.
class EntryTableWriter
{
public:
    static constexpr int kColumns = 7;
    // A piece is handed to write once the text reaches 65536 characters; the extra 4096 reserved
    // leaves room for the row that crosses that size.
    static constexpr qsizetype kPiece = 1 << 16;

    // The first pass sets each column to at least its heading's width and then widens it to the
    // longest cell. It uses the same counts write produces, so the two must change together.
    EntryTableWriter(const ContentArray &entries, int count) : m_entries(entries), m_count(count)
    {
        for (int c = 0; c < kColumns; ++c)
            m_widths[c] = kHeadings[c].size();
        char buffer[24];
        for (int i = 0; i < rows(); ++i) {
            const ContentType &entry = m_entries.at(i);
            const qsizetype cells[kColumns] = {entry.Path.size() + entry.FileName.size(),
                                               numberText(entry.Size, buffer).size(),
                                               numberText(entry.PackedSize, buffer).size(),
                                               numberText(quint64(entry.Ratio), buffer).size() + 1,
                                               entry.Time == 0 ? 1 : timeWidth(entry.Time),
                                               entry.CRC.isEmpty() ? 1 : entry.CRC.size(),
                                               entry.Encrypted ? 1 : 0};
            for (int c = 0; c < kColumns; ++c)
                m_widths[c] = std::max(m_widths[c], cells[c]);
        }
    }

    // Hands the table to write in pieces of about kPiece characters: a listing of a million
    // entries would otherwise be held whole, and again in its UTF-8 form.
    void write(const std::function<void(const QString &)> &write) const
    {
        QString text;
        text.reserve(kPiece + 4096);
        for (int c = 0; c < kColumns; ++c) {
            // The heading line goes through the same cell functions, so it lines up with the rows.
            startCell(text, c, kHeadings[c].size());
            text += kHeadings[c];
            endCell(text, c, kHeadings[c].size());
        }
        endLine(text, 0);
        char buffer[24];
        char16_t crcDigits[8];
        for (int i = 0; i < rows(); ++i) {
            const qsizetype lineStart = text.size();
            const ContentType &entry = m_entries.at(i);
            append(text, 0, entry.Path.size() + entry.FileName.size(), [&] {
                text += entry.Path;
                text += entry.FileName;
            });
            appendLatin1(text, 1, numberText(entry.Size, buffer));
            appendLatin1(text, 2, numberText(entry.PackedSize, buffer));
            const QLatin1String ratio = numberText(quint64(entry.Ratio), buffer);
            append(text, 3, ratio.size() + 1, [&] {
                text += ratio;
                text += QLatin1Char('%');
            });
            // Width 0 is passed because the time column is left-aligned and startCell pads only
            // right-aligned columns; the real width is measured after writing, for endCell. Making
            // this column right-aligned would need its width first.
            startCell(text, 4, 0);
            const qsizetype cellStart = text.size();
            appendTime(text, entry.Time);
            endCell(text, 4, text.size() - cellStart);
            if (entry.CRC.isEmpty())
                append(text, 5, 1, [&] { text += QLatin1Char('-'); });
            else
                append(text, 5, entry.CRC.size(), [&] { text += entry.CRC.view(crcDigits); });
            // An unencrypted entry gets an empty cell; endLine then drops the separator blanks it
            // leaves.
            append(text, 6, entry.Encrypted ? 1 : 0, [&] {
                if (entry.Encrypted)
                    text += QLatin1Char('*');
            });
            endLine(text, lineStart);
            // Pieces end only at whole lines, so write never receives half a row.
            if (text.size() >= kPiece) {
                write(text);
                text.truncate(0); // keeps the capacity for the next piece
            }
        }
        if (!text.isEmpty())
            write(text);
    }

private:
    static constexpr QLatin1String kHeadings[kColumns] = {
        QLatin1String("Name"),  QLatin1String("Size"),     QLatin1String("Packed"),
        QLatin1String("Ratio"), QLatin1String("Modified"), QLatin1String("CRC"),
        QLatin1String("Enc")};
    static constexpr bool kRight[kColumns] = {false, true, true, true, false, false, false};

    // Rows are limited to what the array holds, even if count is larger.
    int rows() const { return std::min<qsizetype>(m_count, m_entries.size()); }

    // Separator and, for right-aligned columns, the padding before a cell of the given width.
    // Time cells are left-aligned, so their width is not needed before they are written.
    void startCell(QString &text, int c, qsizetype width) const
    {
        if (c > 0)
            text += QLatin1String("  ");
        // Padding is the column width less the cell width, put before the cell.
        if (kRight[c])
            text.resize(text.size() + m_widths[c] - width, QLatin1Char(' '));
    }
    void endCell(QString &text, int c, qsizetype width) const
    {
        // Left-aligned cells are padded after, except in the last column, which endLine would trim
        // anyway.
        if (!kRight[c] && c != kColumns - 1)
            text.resize(text.size() + m_widths[c] - width, QLatin1Char(' '));
    }
    template <typename Write> void append(QString &text, int c, qsizetype width, Write write) const
    {
        startCell(text, c, width);
        write();
        endCell(text, c, width);
    }
    void appendLatin1(QString &text, int c, QLatin1String cell) const
    {
        append(text, c, cell.size(), [&] { text += cell; });
    }
    // Blanks at the end of a line are dropped.
    static void endLine(QString &text, qsizetype lineStart)
    {
        qsizetype end = text.size();
        while (end > lineStart && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        text += QLatin1Char('\n');
    }

    const ContentArray &m_entries;
    int m_count;
    qsizetype m_widths[kColumns];
};

} // namespace

QString kindName(SupportType kind)
{
    // Out-of-range kinds print as their number instead of indexing past the table.
    const size_t index = size_t(kind);
    return index < kKindNames.size() ? QString::fromLatin1(kKindNames[index])
                                     : QString::number(index);
}

void writeEntryTable(const ContentArray &entries, int count,
                     const std::function<void(const QString &)> &write)
{
    // The table is written first, then one summary line through the same write.
    EntryTableWriter(entries, count).write(write);
    quint64 totalSize = 0;
    qint64 totalPacked = 0;
    // The totals cover the same rows as the table, while the summary prints count as given.
    for (int i = 0; i < count && i < entries.size(); ++i) {
        totalSize += entries.at(i).Size;
        totalPacked += entries.at(i).PackedSize;
    }
    write(QStringLiteral("%1 %2, %3 bytes, %4 bytes packed\n")
              .arg(count)
              .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
              .arg(totalSize)
              .arg(totalPacked));
}

QString registryTable(TCakDir2 &dir)
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("Row"), QStringLiteral("Kind"), QStringLiteral("Adapter"),
                 QStringLiteral("Description"), QStringLiteral("Primary"),
                 QStringLiteral("Available"), QStringLiteral("Extensions")});
    // Registry rows run from 1 to ArchiverCount inclusive, and that number is shown in the "Row"
    // column.
    for (int row = 1; row <= dir.ArchiverCount; ++row) {
        const CakArchiverType &entry = dir.Archivers.at(size_t(row));
        // A row without an adapter is shown as not available, with "-" for the adapter name.
        const bool available = entry.Archiver && entry.Archiver->IsKindAvailable(entry.Kind);
        rows.append({QString::number(row), kindName(entry.Kind),
                     QString::fromLatin1(entry.ArchiverClass.Name ? entry.ArchiverClass.Name : "-"),
                     entry.Description.trimmed(),
                     entry.Primary ? QStringLiteral("yes") : QStringLiteral("no"),
                     available ? QStringLiteral("yes") : QStringLiteral("no"),
                     entry.Extensions.trimmed()});
    }
    // Only the Row column is right-aligned.
    return layOut(rows, {true, false, false, false, false, false, false});
}

} // namespace Cli
