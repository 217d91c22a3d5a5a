#pragma once

#include <QString>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// Keeps of the sorted finds those that become default links, left to right. Walked from the
// first sorted (the rightmost start), a find is linked when its place reads as its word and it
// ends at or before the link picked last: of overlapping words the later start is linked, of
// words at one start the first in the sort. A link begins with "<", which no found word holds.
void PickLinks(const QString& text, std::vector<TFound>& finds, const TTrie& trie);

}  // namespace parts::convert
