#pragma once
// Number and date texts as the user sees them: "%.2f"-style numbers with the
// user's locale decimal separator (no group separators), and short dates.

#include <QDateTime>
#include <QString>

namespace pc {

// Printf-style formatting of one double with the locale's decimal separator.
QString FormatFloatLocale(const char* printfFormat, double value);
// "%.2f" with the locale's decimal separator.
QString FormatFixed2(double value);

// Date-time values stored in records count days since 30 December 1899; the
// fraction is the time of day.
double DateTimeToDays(const QDateTime& when);
QDateTime DaysToDateTime(double days);
double NowAsDays();
// The locale's short date of a stored day count.
QString ShortDateText(double days);

} // namespace pc
