#pragma once

#include <QDateTime>

namespace vonk {

// Days since 1899-12-30 00:00 local time; the fraction is the time of day. Zero means "no date".
using TDateTime = double;

inline constexpr double kMSecsPerDay = 86400000.0;

// Local wall-clock time now, to the millisecond.
TDateTime Now();

// A local QDateTime (any time spec is first converted to local time) to a day count; an invalid
// one gives 0, "no date".
TDateTime FromQDateTime(const QDateTime& dt);

// A day count to a local QDateTime, rounded to the millisecond.
QDateTime ToQDateTime(TDateTime dt);

// Whole milliseconds between two day counts (b - a), rounded.
qint64 MilliSecondsBetween(TDateTime a, TDateTime b);

}  // namespace vonk
