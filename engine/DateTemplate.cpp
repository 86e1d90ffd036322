#include "engine/DateTemplate.h"

#include <array>
#include <utility>

namespace {

// The system's own name texts (the month spellings are kept as they have always been shown).
const std::array<const char *, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
const std::array<const char *, 12> MonthNames = {"Janurary",  "Feburary", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A template without "%" is a letter format: each of d, h, m, n, s, y stands for a placeholder
// on its own (so "dd" gives the day placeholder twice); everything else is copied.
QString fromLetterFormat(const QString &format)
{
    QString result;
    for (QChar c : format) {
        switch (c.unicode()) {
        case 'd':
            result += QStringLiteral("%D%");
            break;
        case 'h':
            result += QStringLiteral("%H%");
            break;
        case 'm':
            result += QStringLiteral("%M%");
            break;
        case 'n':
            result += QStringLiteral("%N%");
            break;
        case 's':
            result += QStringLiteral("%S%");
            break;
        case 'y':
            result += QStringLiteral("%YYYY%");
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

void replaceFirst(QString &text, const QString &placeholder, const QString &value)
{
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

} // namespace

QString ExpandDateTemplate(const QString &dateTemplate)
{
    return ExpandDateTemplate(dateTemplate, QDateTime::currentDateTime());
}

QString ExpandDateTemplate(const QString &dateTemplate, const QDateTime &now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    const QString year = QString::number(date.year());
    const QString month = QString::fromLatin1(MonthNames[date.month() - 1]);
    // Qt numbers Monday 1 .. Sunday 7; the table starts on Sunday.
    const QString day = QString::fromLatin1(DayNames[date.dayOfWeek() % 7]);
    const int hour = time.hour();

    QString result =
        dateTemplate.contains(QLatin1Char('%')) ? dateTemplate : fromLetterFormat(dateTemplate);

    // Long forms come before their short forms, and each step replaces only the leftmost
    // occurrence: a repeated placeholder keeps its later copies.
    const std::pair<const char *, QString> steps[] = {
        {"%YYYY%", year},
        {"%MMMM%", month},
        {"%DDDD%", day},
        {"%HHH%", twoDigits(hour)},
        {"%MMM%", month.left(3)},
        {"%DDD%", day.left(3)},
        {"%YY%", year.mid(2, 2)},
        {"%MM%", twoDigits(date.month())},
        {"%DD%", twoDigits(date.day())},
        {"%HH%", twoDigits(hour > 12 ? hour - 12 : hour)},
        {"%NN%", twoDigits(time.minute())},
        {"%SS%", twoDigits(time.second())},
        {"%M%", QString::number(date.month())},
        {"%D%", QString::number(date.day())},
        {"%H%", QString::number(hour)},
        {"%N%", QString::number(time.minute())},
        {"%P%", hour > 12 ? QStringLiteral("PM") : QStringLiteral("AM")},
        {"%S%", QString::number(time.second())},
    };
    for (const auto &[placeholder, value] : steps)
        replaceFirst(result, QString::fromLatin1(placeholder), value);
    return result;
}
