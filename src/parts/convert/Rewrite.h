#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// Gets a found word's index, its start in the escaped text and its occurrence; returns what
// stands in its place.
using TReplace = std::function<QString(int32_t word, int32_t pos, const QString& occurrence)>;

// The general rewrite, done as the remove-and-insert procedure on the escaped text: from the
// first sorted find (the rightmost start) on, a find whose place still reads as its word is
// replaced by what replace returns. Replacements are taken as they are, and a word further left
// may read into one. Returns the escaped text with its replacements; line breaks stay.
QString Rewrite(const QString& text, const std::vector<TFound>& sorted, const TTrie& trie,
                const TReplace& replace);

}  // namespace parts::convert
