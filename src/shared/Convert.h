#pragma once

#include <QString>
#include <cstdint>

namespace vonk {

// Reads a signed 32-bit integer the classic way: leading spaces, an optional sign, then decimal
// digits or a hexadecimal number behind "$", "x" or "0x" (either case). Hexadecimal takes up to
// 32 bits as a two's complement pattern ("$FFFFFFFF" is -1). Anything else, including trailing
// characters and decimal values out of range, fails.
bool TryStrToInt(const QString& text, int32_t& value);

// TryStrToInt, or `def` when the text does not parse.
int32_t StrToIntDef(const QString& text, int32_t def);

// The general form of a double with up to 15 significant digits: fixed-point while the value has
// at most 15 digits before the separator and is at least 0.00001 in size, otherwise scientific
// ("1.5E20", "1E-7"). 123.456f widened to double gives "123.456001281738".
QString FloatToStr(double value, const QString& decimalSeparator = QStringLiteral("."));

// Reads a decimal number written with the given separator (spaces around it allowed, an optional
// sign and exponent); fails on anything else, a thousands separator included.
bool TryStrToFloat(const QString& text, double& value,
                   const QString& decimalSeparator = QStringLiteral("."));

}  // namespace vonk
