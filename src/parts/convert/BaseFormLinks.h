#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "parts/AhoCorasick.h"
#include "parts/BaseForms.h"
#include "parts/convert/Finds.h"

namespace parts::convert {

// A word of the text linked to the list entry of its base form: the word's length, the entry
// (the trie's word index) and the base form as the dictionary gives it, for the link's title.
struct TBaseFormWord {
    int32_t Length;
    int32_t Entry;
    QString Base;
};

// The places of the text that finds (sorted by descending start) cover, as [Start, End) left to
// right, overlapping and touching ones merged.
struct TRange {
    qsizetype Start;
    qsizetype End;
};
std::vector<TRange> Covered(const std::vector<TFound>& finds, const TTrie& trie);

// Adds to links (left to right) a link for each word of text that lies in no covered range and
// one of whose base forms is a one-word entry of trie, letter case ignored; of several, the
// first the dictionary gives. A word is a run of letters between splitters; "<" and ">" end it
// too, as the search reads them as "&". Such a link's Word is trie.WordCount() plus its index in
// words, one index per spelling. links stay left to right.
void AddBaseFormLinks(const QString& text, const std::vector<TRange>& covered, const TTrie& trie,
                      const TBaseForms& baseForms, std::vector<TFound>& links,
                      std::vector<TBaseFormWord>& words);

}  // namespace parts::convert
