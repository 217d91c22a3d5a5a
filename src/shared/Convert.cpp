#include "shared/Convert.h"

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
        if (acc > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (hex) {
        const uint32_t bits = uint32_t(acc);
        value = negative ? int32_t(0u - bits) : int32_t(bits);
        return true;
    }
    if (negative ? acc > 0x80000000ull : acc > 0x7FFFFFFFull) {
        return false;
    }
    value = negative ? int32_t(-int64_t(acc)) : int32_t(acc);
    return true;
}

int32_t StrToIntDef(const QString& text, int32_t def) {
    int32_t v = 0;
    return TryStrToInt(text, v) ? v : def;
}

}  // namespace vonk
