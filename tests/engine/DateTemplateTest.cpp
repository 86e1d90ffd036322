// Date templates: placeholders, their order, first-occurrence replacement and the letter format.

#include "engine/DateTemplate.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Builds the moment from calendar parts in one call; with no time spec given, QDateTime takes
// local time, so the expected texts do not depend on a time zone.
QDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

// Each case pairs a template and a moment with the exact text expected. Comparing std::string
// makes a failure print both texts, and the streamed name tells which row failed.
TEST(DateTemplate, ExpandsTemplatesAsDocumented)
{
    // 5 March 2004 was a Friday.
    const QDateTime friday = at(2004, 3, 5, 14, 7, 9);
    // One row of the table; name is only streamed into failure messages.
    struct Case
    {
        const char *name;
        QString dateTemplate;
        QDateTime now;
        QString expected;
    };
    // Only the first copy of a placeholder is replaced, so "%DD%/%DD%" gives "05/%DD%". A template
    // with no '%' behaves as if each lower-case letter became its short placeholder: "dd" becomes
    // "%D%%D%", then "5%D%", and "h.n.s" gives "14.7.9" through the 24-hour %H%. Once any '%' is
    // present, letters stay as they are.
    const std::vector<Case> cases = {
        {"empty", "", friday, ""},
        {"iso date", "%YYYY%-%MM%-%DD%", friday, "2004-03-05"},
        {"repeated placeholder keeps its second copy", "%DD%/%DD%", friday, "05/%DD%"},
        {"letter format", "d-m-y", friday, "5-3-2004"},
        {"double letter leaves one placeholder", "dd", friday, "5%D%"},
        {"letter format with time", "h.n.s", friday, "14.7.9"},
        {"upper-case letters are copied", "D-M-Y", friday, "D-M-Y"},
        {"plain text", "backup", friday, "backup"},
        {"names", "%DDDD% %MMMM% %DDD% %MMM%", friday, "Friday March Fri Mar"},
        {"misspelled month names", "%MMMM%|%MMM%", at(2004, 1, 1, 0, 0, 0), "Janurary|Jan"},
        {"misspelled february", "%MMMM%", at(2004, 2, 29, 0, 0, 0), "Feburary"},
        {"sunday is the first day", "%DDDD%", at(2004, 3, 7, 0, 0, 0), "Sunday"},
        {"saturday is the last day", "%DDDD%", at(2004, 3, 6, 0, 0, 0), "Saturday"},
        {"two-digit year", "%YY%", friday, "04"},
        {"24-hour and 12-hour", "%HHH% %HH% %H% %P%", friday, "14 02 14 PM"},
        {"noon is AM", "%HH%:%NN% %P%", at(2004, 3, 5, 12, 30, 0), "12:30 AM"},
        {"midnight", "%HH%:%NN% %P%", at(2004, 3, 5, 0, 10, 0), "00:10 AM"},
        {"one o'clock", "%HH% %P%", at(2004, 3, 5, 13, 0, 0), "01 PM"},
        {"short forms without zeros", "%M%/%D% %N%:%S%", friday, "3/5 7:9"},
        {"two-digit minutes and seconds", "%NN%:%SS%", friday, "07:09"},
        {"long form is not read as a short one", "%MMMM%%M%", friday, "March3"},
        {"unknown placeholder stays", "%Q%-%YYYY%", friday, "%Q%-2004"},
        {"letters are not rewritten once a % is present", "d %D%", friday, "d 5"},
        {"slashes are kept", "%D%/%M%\\%YYYY%", friday, "5/3\\2004"},
    };
    // Each case gets a fresh call, so no state is carried from one template to the next.
    for (const Case &c : cases)
        EXPECT_EQ(ExpandDateTemplate(c.dateTemplate, c.now).toStdString(), c.expected.toStdString())
            << c.name;
}

TEST(DateTemplate, UsesTheCurrentYearWithoutAGivenMoment)
{
    // The current year is read before and after the call, so the check still holds if the year
    // turns while the call runs.
    const int before = QDate::currentDate().year();
    // "y" is the letter form of the four-digit year; text that is not a number gives 0 from toInt
    // and fails the lower bound.
    const int year = ExpandDateTemplate(QStringLiteral("y")).toInt();
    EXPECT_GE(year, before);
    EXPECT_LE(year, QDate::currentDate().year());
}
