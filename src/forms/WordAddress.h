#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// What a highlighted word's address names, from the part after "file:///": one word's id
// ("12"), a compound's parts to be played one after another ("12+7"), or the base words of an
// inflected form, the likeliest first ("12,7"). An id is written in decimal, with a minus sign
// when the word list has one. Widget-free.
struct TWordAddress {
    enum class TKind { Word, Sequence, Alternatives };

    TKind Kind = TKind::Word;
    QStringList Ids;  // one for a word; two or more otherwise

    // The address's words, or nothing for an address that is not one of the three forms: an
    // empty part, a part that is not a decimal number, "+" and "," mixed.
    static std::optional<TWordAddress> Parse(const QString& rest);

    // What a click plays: a sequence whole, the first of alternatives, a word itself.
    QStringList Played() const;
};

}  // namespace qv
