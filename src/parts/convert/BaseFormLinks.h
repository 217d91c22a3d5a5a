#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// A word of the text linked through the dictionary: to the list entries of its base words (the
// most likely first) or, for a compound, of its parts (in reading order). Length is the word's,
// Entries the trie's word indexes, Title what pointing at the link shows (not yet escaped).
struct TFormLink {
    int32_t Length;
    std::vector<int32_t> Entries;
    QString Title;
    bool Compound;
};

// The places of the text that finds (sorted by descending start) cover, as [Start, End) left to
// right, overlapping and touching ones merged.
struct TRange {
    qsizetype Start;
    qsizetype End;
};
std::vector<TRange> Covered(const std::vector<TFound>& finds, const TTrie& trie);

// Adds to links (left to right) a link for each word of text that lies in no covered range and
// either has base words that are one-word entries of trie, letter case ignored (all of them, in
// the dictionary's order of likelihood), or else reads as a compound of such entries. A word is a
// run of letters between splitters; "<" and ">" end it too, as the search reads them as "&".
// Such a link's Word is trie.WordCount() plus its index in words, one index per spelling. links
// stay left to right.
void AddBaseFormLinks(const QString& text, const std::vector<TRange>& covered, const TTrie& trie,
                      const TBaseForms& baseForms, std::vector<TFound>& links,
                      std::vector<TFormLink>& words);

}  // namespace parts::convert
