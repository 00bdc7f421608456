/*
 * Formats numbers with the locale's decimal separator and converts between QDateTime and
 * fractional day counts, both directions using one shared epoch.
 */
#include "common/format.h"

#include <QLocale>
#include <cmath>

namespace pc {

QString FormatFloatLocale(const char* printfFormat, double value)
{
    QString text = QString::asprintf(printfFormat, value);
    const QString point = QLocale().decimalPoint();
    // Replaces every full stop, including any written literally in the format.
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString FormatFixed2(double value) { return FormatFloatLocale("%.2f", value); }

namespace {
const QDateTime& Epoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    return epoch;
}
} // namespace

double DateTimeToDays(const QDateTime& when)
{
    // Date and clock time are counted separately, so daylight-saving changes do not shift the
    // fraction: 18:00 is always .75.
    const QDate d = when.date();
    const qint64 days = Epoch().date().daysTo(d);
    const double frac = when.time().msecsSinceStartOfDay() / 86400000.0;
    return double(days) + frac;
}

QDateTime DaysToDateTime(double days)
{
    // NaN, infinities and far-off counts give an invalid QDateTime, which ShortDateText turns into
    // empty text.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // Rounding down keeps the fraction non-negative before the epoch: -1.25 becomes day -2 plus
    // 0.75, 28 December 1899 at 18:00.
    const double whole = std::floor(days);
    const double frac = days - whole;
    QDate date = Epoch().date().addDays(qint64(whole));
    QTime time = QTime(0, 0).addMSecs(int(std::llround(frac * 86400000.0)) % 86400000);
    return QDateTime(date, time, Qt::LocalTime);
}

double NowAsDays() { return DateTimeToDays(QDateTime::currentDateTime()); }

QString ShortDateText(double days)
{
    QDateTime dt = DaysToDateTime(days);
    if (!dt.isValid())
        return QString();
    return QLocale().toString(dt.date(), QLocale::ShortFormat);
}

} // namespace pc
