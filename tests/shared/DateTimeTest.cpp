/*
 * Checks that a local QDateTime maps to a day count whose zero is midnight on 30 December 1899,
 * with the time of day as the fraction, and back again.
 */
#include <gtest/gtest.h>

#include "shared/DateTime.h"

using namespace vonk;

TEST(DateTimeTest, DayCountsOfKnownLocalTimes) {
    struct {
        QDateTime local;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 12), QTime(18, 0)), 46368.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FromQDateTime(c.local), c.days);
        EXPECT_EQ(ToQDateTime(c.days), c.local);
    }
}

TEST(DateTimeTest, RoundTripKeepsMilliseconds) {
    const QDateTime t(QDate(2024, 3, 1), QTime(13, 14, 15, 678));
    EXPECT_EQ(ToQDateTime(FromQDateTime(t)), t);
    // A 179999 ms gap survives as the difference between two day counts.
    EXPECT_EQ(MilliSecondsBetween(FromQDateTime(t), FromQDateTime(t.addMSecs(179999))), 179999);
}
