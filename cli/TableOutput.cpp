#include "cli/TableOutput.h"

#include "engine/CakDir2.h"
#include "engine/Utilities.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <array>

namespace Cli {

namespace {

constexpr std::array<const char *, 44> kKindNames = {
    "_Zip", "_7z",  "_Ace", "_Arc",  "_Asd", "_Arg", "_Arj", "_Bel", "_Bin", "_Bz2", "_Bza",
    "_Cab", "_Car", "_Cpt", "_Czip", "_Dz",  "_Frz", "_Gca", "_Hog", "_Imp", "_Jam", "_Lha",
    "_Pit", "_Qze", "_Rar", "_Rs",   "_Sh",  "_Spl", "_Sqx", "_Tar", "_Tgz", "_Yz1", "_Zac",
    "_Zoo", "_Bqx", "_Uue", "_Xxe",  "_B64", "_Pak", "_Ext", "_Sfx", "_Aks", "_WIT", "_PGP"};

// Lays out rows of cells in columns two blanks apart; the last column is not padded. Cells and
// padding are appended straight into one text sized beforehand: a listing has a row per entry.
QString layOut(const QList<QStringList> &rows, const QList<bool> &alignRight)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (widths.size() <= c)
                widths.append(0);
            widths[c] = std::max(widths[c], row.at(c).size());
        }
    }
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
    for (int place = digits - 1; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i)
            divisor *= 10;
        text += QLatin1Char(char('0' + (value / divisor) % 10));
    }
}

// "yyyy-MM-dd HH:mm:ss", built digit by digit: the general date formatter costs more than the
// rest of a row together.
QString timeText(TDateTime time)
{
    if (time == 0)
        return QStringLiteral("-");
    const QDateTime when = DateTimeToQt(time);
    const QDate date = when.date();
    const QTime clock = when.time();
    if (!date.isValid() || !clock.isValid() || date.year() < 0 || date.year() > 9999)
        return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString text;
    text.reserve(19);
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
    return text;
}

} // namespace

QString kindName(SupportType kind)
{
    const size_t index = size_t(kind);
    return index < kKindNames.size() ? QString::fromLatin1(kKindNames[index])
                                     : QString::number(index);
}

QString entryTable(const ContentArray &entries, int count)
{
    QList<QStringList> rows;
    rows.reserve(count + 1);
    rows.append({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Packed"),
                 QStringLiteral("Ratio"), QStringLiteral("Modified"), QStringLiteral("CRC"),
                 QStringLiteral("Enc")});
    quint64 totalSize = 0;
    qint64 totalPacked = 0;
    for (int i = 0; i < count && i < entries.size(); ++i) {
        const ContentType &entry = entries.at(i);
        totalSize += entry.Size;
        totalPacked += entry.PackedSize;
        rows.append({entry.Path + entry.FileName, QString::number(entry.Size),
                     QString::number(entry.PackedSize), QString::number(entry.Ratio) + '%',
                     timeText(entry.Time), entry.CRC.isEmpty() ? QStringLiteral("-") : entry.CRC,
                     entry.Encrypted ? QStringLiteral("*") : QString()});
    }
    QString text = layOut(rows, {false, true, true, true, false, false, false});
    text += QStringLiteral("%1 %2, %3 bytes, %4 bytes packed\n")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"))
                .arg(totalSize)
                .arg(totalPacked);
    return text;
}

QString registryTable(TCakDir2 &dir)
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("Row"), QStringLiteral("Kind"), QStringLiteral("Adapter"),
                 QStringLiteral("Description"), QStringLiteral("Primary"),
                 QStringLiteral("Available"), QStringLiteral("Extensions")});
    for (int row = 1; row <= dir.ArchiverCount; ++row) {
        const CakArchiverType &entry = dir.Archivers.at(size_t(row));
        const bool available = entry.Archiver && entry.Archiver->CanDo(_OpList);
        rows.append({QString::number(row), kindName(entry.Kind),
                     QString::fromLatin1(entry.ArchiverClass.Name ? entry.ArchiverClass.Name : "-"),
                     entry.Description.trimmed(),
                     entry.Primary ? QStringLiteral("yes") : QStringLiteral("no"),
                     available ? QStringLiteral("yes") : QStringLiteral("no"),
                     entry.Extensions.trimmed()});
    }
    return layOut(rows, {true, false, false, false, false, false, false});
}

} // namespace Cli
