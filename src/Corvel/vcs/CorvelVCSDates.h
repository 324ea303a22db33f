#pragma once

#include <QDateTime>
#include <QString>

// Dates as the version-control views show them, in the user's locale and
// time zone: ICU's medium date with its medium time (the month abbreviated,
// the time with seconds), and a time relative to now ("3 hours ago").
namespace CorvelVCSDates {

QString mediumDateTime(const QDateTime& date);
QString relativeToNow(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

}  // namespace CorvelVCSDates
