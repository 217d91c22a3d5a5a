/*
 * Splits a word link's address into a kind and id strings. A "+" marks a sequence, a "," marks
 * alternatives, and neither means a single word. Every piece must be an optional minus sign
 * followed by decimal digits; Played then picks what a click plays.
 */
#include "forms/WordAddress.h"

namespace qv {
namespace {

bool IsId(const QString& part) {
    const qsizetype start = part.startsWith(u'-') ? 1 : 0;
    // Rejects an empty part and a lone "-".
    if (part.size() == start) {
        return false;
    }
    for (qsizetype i = start; i < part.size(); ++i) {
        // ASCII digits only, with no range check, so a very long number still passes.
        if (part[i] < u'0' || part[i] > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<TWordAddress> TWordAddress::Parse(const QString& rest) {
    const bool sequence = rest.contains(u'+');
    const bool alternatives = rest.contains(u',');
    if (sequence && alternatives) {
        return std::nullopt;
    }
    TWordAddress address;
    address.Kind = sequence ? TKind::Sequence : alternatives ? TKind::Alternatives : TKind::Word;
    // split keeps empty parts, so "12+" gives "12" and "", and IsId rejects the empty one; an
    // empty rest is rejected the same way.
    address.Ids = rest.split(sequence ? u'+' : u',');
    for (const QString& id : address.Ids) {
        if (!IsId(id)) {
            return std::nullopt;
        }
    }
    return address;
}

QStringList TWordAddress::Played() const {
    return Kind == TKind::Alternatives ? Ids.mid(0, 1) : Ids;
}

}  // namespace qv
