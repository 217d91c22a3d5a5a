/*
 * Converts numbers to and from text the same way under any locale. Integers are read in decimal or
 * hexadecimal. Doubles are printed in a general form with a chosen decimal separator and read back
 * with that separator. The functions share no state, and StrToIntDef only wraps TryStrToInt. Both
 * parsers leave their output argument untouched when they fail.
 */
#include "shared/Convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vonk {

bool TryStrToInt(const QString& text, int32_t& value) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Text that is empty, all spaces, or only a sign or prefix has no digits and fails here.
    if (i >= n) {
        return false;
    }
    uint64_t acc = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (hex && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (hex && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        acc = acc * (hex ? 16 : 10) + uint64_t(digit);
        // The bound is checked after each digit, so acc cannot overflow. It is 2^32-1 for both
        // bases; the narrower decimal range is checked after the loop.
        if (acc > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (hex) {
        const uint32_t bits = uint32_t(acc);
        // Negation wraps in unsigned arithmetic, so "-$1" gives the bits 0xFFFFFFFF, which is -1,
        // and "$80000000" gives the most negative int32.
        value = negative ? int32_t(0u - bits) : int32_t(bits);
        return true;
    }
    // The negative side takes one more: "-2147483648" passes and "2147483648" fails.
    if (negative ? acc > 0x80000000ull : acc > 0x7FFFFFFFull) {
        return false;
    }
    // Negating in 64 bits keeps 2147483648 from overflowing before it is narrowed.
    value = negative ? int32_t(-int64_t(acc)) : int32_t(acc);
    return true;
}

int32_t StrToIntDef(const QString& text, int32_t def) {
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : def;
}

QString FloatToStr(double value, const QString& decimalSeparator) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    if (value == 0) {
        return "0";
    }
    // 15 significant digits, then the classic general form built from digits and exponent.
    char buf[64];
    // One digit before the point plus 14 after makes 15 significant digits: 123.456 prints as
    // "1.23456000000000e+02".
    std::snprintf(buf, sizeof buf, "%.14e", value);
    const QString text = QString::fromLatin1(buf);
    const qsizetype ePos = text.indexOf(u'e');
    const int exponent = text.mid(ePos + 1).toInt();
    const bool negative = text.startsWith(u'-');
    QString digits = text.left(ePos);
    digits.remove(u'-');
    digits.remove(u'.');
    // This leaves "123456" with exponent 2 in that example. One digit always stays, so digits is
    // never empty.
    while (digits.size() > 1 && digits.endsWith(u'0')) {
        digits.chop(1);
    }
    QString out = negative ? "-" : "";
    if (exponent >= 15 || std::fabs(value) < 0.00001) {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += decimalSeparator + digits.mid(1);
        }
        out += "E" + QString::number(exponent);
        return out;
    }
    if (exponent >= 0) {
        // Digits "123456" with exponent 2 give whole "123" and fraction "456". For 1500, digits
        // "15" with exponent 3 give "15" padded with zeros to "1500" and no fraction.
        const QString whole = digits.left(exponent + 1).leftJustified(exponent + 1, u'0');
        out += whole;
        if (digits.size() > exponent + 1) {
            out += decimalSeparator + digits.mid(exponent + 1);
        }
    } else {
        // For 0.00123, exponent -3 and digits "123" give "0", the separator, two zeros and "123":
        // "0.00123".
        out += "0" + decimalSeparator + QString(-exponent - 1, u'0') + digits;
    }
    return out;
}

bool TryStrToFloat(const QString& text, double& value, const QString& decimalSeparator) {
    QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    if (decimalSeparator != ".") {
        // A '.' is refused when another separator is in use, so "1.5" fails under ",".
        if (t.contains(u'.')) {
            return false;
        }
        t.replace(decimalSeparator, ".");
    }
    // std::from_chars accepts a leading '-' but not a '+'.
    if (t.startsWith(u'+')) {
        t.remove(0, 1);
    }
    const QByteArray bytes = t.toLatin1();
    double v = 0;
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be consumed, so trailing characters fail.
    if (ec != std::errc() || ptr != last || bytes.contains(' ')) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace vonk
