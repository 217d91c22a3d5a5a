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

}  // namespace vonk
