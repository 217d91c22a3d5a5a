/*
 * Checks the text conversions in shared/Convert: whole-number parsing in decimal and in hex
 * written three ways, with its 32-bit limits, and float formatting and parsing with a chosen
 * decimal separator. The last test round-trips single-precision values through text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shared/Convert.h"

using namespace vonk;

// Leading spaces are skipped but a trailing one fails. Hex may be written $, 0x, 0X or x, with a
// sign in front. Up to 32 bits of hex are taken as a bit pattern, so $FFFFFFFF is -1, while
// decimal 2147483648 and the 33-bit $100000000 are rejected.
TEST(ConvertTest, StrToIntForms) {
    struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"12", true, 12},
        {"  -7", true, -7},
        {"+5", true, 5},
        {"$1F", true, 31},
        {"0x320", true, 800},
        {"0X1f", true, 31},
        {"x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"1e3", false, 0},
        {"٣", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // v starts at a value no case expects, and it is compared only when parsing succeeds.
        int32_t v = 99;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        // StrToIntDef must return its default exactly where TryStrToInt fails, so the two accept
        // the same texts.
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(c.text), -42), c.ok ? c.value : -42);
    }
}

// Fifteen significant digits are written, so double(123.456f) shows its float error. Whole values
// get no point. The exponent form with a capital E is used from 1E-6 down and for 1.5e15, while
// 123456789012345 is still written plainly.
TEST(ConvertTest, FloatToStrGeneralForm) {
    struct {
        double value;
        const char* sep;
        const char* text;
    } cases[] = {
        {150.0, ".", "150"},
        {double(123.456f), ".", "123.456001281738"},
        {double(123.456f), ",", "123,456001281738"},
        {100.0, ",", "100"},
        {0.0, ".", "0"},
        {-2.5, ".", "-2.5"},
        {0.5, ",", "0,5"},
        {0.00001, ".", "0.00001"},
        {0.000001, ".", "1E-6"},
        {1e20, ".", "1E20"},
        {1.5e15, ".", "1.5E15"},
        {123456789012345.0, ".", "123456789012345"},
        {1.0 / 3.0, ".", "0.333333333333333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value, c.sep), QString(c.text));
    }
}

// Unlike the integer parser, spaces on both sides are allowed. Only the given separator counts as
// the point, so 12.5 fails with a comma, and a grouping space fails.
TEST(ConvertTest, StrToFloatWithSeparator) {
    struct {
        const char* text;
        const char* sep;
        bool ok;
        double value;
    } cases[] = {
        {"150", ".", true, 150},  {" 12.5 ", ".", true, 12.5}, {"12,5", ",", true, 12.5},
        {"12.5", ",", false, 0},  {"12,5", ".", false, 0},     {"-1E3", ".", true, -1000},
        {"+7", ".", true, 7},     {"abc", ".", false, 0},      {"", ".", false, 0},
        {"1 000", ".", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v, c.sep), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

// 15 digits keep every single-precision value (the track bar's) exactly.
TEST(ConvertTest, SinglePrecisionRoundTripsThroughText) {
    for (float v : {10.0f, 500.0f, 33.3f, 499.99f, 123.456f, 1e-7f, 6.02e23f}) {
        double back = 0;
        // Written and read with a comma; narrowing the result back to float must give the same
        // value, including for the exponent forms of 1e-7f and 6.02e23f.
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v, ","), back, ","));
        EXPECT_EQ(float(back), v);
    }
}
