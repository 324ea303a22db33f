/*
 * Formats moments through ICU in the system's locale, either as a date and time or as a distance
 * from another moment. Each call builds its own formatter, so no state is shared. If ICU fails,
 * the relative form falls back to the absolute one, and that to Qt's short format.
 */
#include "CorvelVCSDates.h"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

icu::Locale userLocale()
{
    return icu::Locale(QLocale::system().name().toUtf8().constData());
}

QString fromICU(const icu::UnicodeString& text)
{
    // Both sides hold UTF-16. The length is passed because ICU's buffer need not be
    // null-terminated, and QString copies it before the ICU string goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

namespace CorvelVCSDates {

QString mediumDateTime(const QDateTime& date)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, userLocale()));
    if (!format) {
        return QLocale::system().toString(date.toLocalTime(), QLocale::ShortFormat);
    }
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return fromICU(text);
}

QString relativeToNow(const QDateTime& date, const QDateTime& now)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(userLocale(), status);
    if (U_FAILURE(status)) {
        return mediumDateTime(date);
    }
    // Negative for the past: three hours ago gives -10800, which becomes -3 hours.
    const double seconds = double(now.secsTo(date));
    const double magnitude = seconds < 0 ? -seconds : seconds;
    double value = seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    if (magnitude >= 365 * 86400.0) {
        value = seconds / (365 * 86400.0);
        unit = UDAT_REL_UNIT_YEAR;
    } else if (magnitude >= 30 * 86400.0) {
        value = seconds / (30 * 86400.0);
        unit = UDAT_REL_UNIT_MONTH;
    } else if (magnitude >= 7 * 86400.0) {
        value = seconds / (7 * 86400.0);
        unit = UDAT_REL_UNIT_WEEK;
    } else if (magnitude >= 86400.0) {
        value = seconds / 86400.0;
        unit = UDAT_REL_UNIT_DAY;
    } else if (magnitude >= 3600.0) {
        value = seconds / 3600.0;
        unit = UDAT_REL_UNIT_HOUR;
    } else if (magnitude >= 60.0) {
        value = seconds / 60.0;
        unit = UDAT_REL_UNIT_MINUTE;
    }
    icu::UnicodeString text;
    // The cast drops the fraction towards zero: 90 minutes ago is -1.5 hours and reads as 1 hour
    // ago.
    formatter.formatNumeric(double(qint64(value)), unit, text, status);
    if (U_FAILURE(status)) {
        return mediumDateTime(date);
    }
    return fromICU(text);
}

}  // namespace CorvelVCSDates
