#pragma once

#include <QString>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// The sorted finds that become default links, left to right. Walked from the first sorted (the
// rightmost start), a find is linked when its place reads as its word and it ends at or before
// the link picked last: of overlapping words the later start is linked, of words at one start
// the first in the sort. A link begins with "<", which no found word holds.
std::vector<TFound> PickLinks(const QString& text, const std::vector<TFound>& sorted,
                              const TTrie& trie);

}  // namespace parts::convert
