#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "parts/AhoCorasick.h"

namespace parts::convert {

// One found word: its start in the user's text and the trie's index of the stored word. Small,
// as a long text has millions of them.
struct TFound {
    int32_t Pos;
    int32_t Word;
};

// The whole words of the user's text, in the order of the search. The page writes "&", "<" and
// ">" as entities, which begin with "&" and end with ";" (both splitters): a word beside one is
// whole, a word holding one is never found, and nothing is found inside the markup.
std::vector<TFound> FindWords(const QString& text, const TTrie& trie);

// The list sort: by descending start, with the exact non-stable quicksort whose order of equal
// starts decides which of the words at one start is linked.
void SortFinds(std::vector<TFound>& finds);

}  // namespace parts::convert
