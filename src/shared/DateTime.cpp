#include "shared/DateTime.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace vonk {
namespace {
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
}

TDateTime Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime FromQDateTime(const QDateTime& dt) {
    // Out of QDateTime's range (a server's date in the year 10^9, say) there is no day to count.
    if (!dt.isValid()) {
        return 0;
    }
    const QDateTime local = dt.toLocalTime();
    const double days = double(local.date().toJulianDay() - kEpochJulianDay);
    const double frac = local.time().msecsSinceStartOfDay() / kMSecsPerDay;
    // Before the epoch the fraction counts forward from the (negative) whole day, as the
    // classic encoding does: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime ToQDateTime(TDateTime dt) {
    const double whole = std::trunc(dt);
    qint64 msecs = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
    QDate date = QDate::fromJulianDay(kEpochJulianDay + qint64(whole));
    if (msecs >= qint64(kMSecsPerDay)) {
        date = date.addDays(1);
        msecs -= qint64(kMSecsPerDay);
    }
    // The clock time of that day, not midnight plus elapsed time: they differ on the days the
    // clocks change.
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::LocalTime);
}

qint64 MilliSecondsBetween(TDateTime a, TDateTime b) {
    return std::llround((b - a) * kMSecsPerDay);
}

}  // namespace vonk
