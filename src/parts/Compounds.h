#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace parts {

class TBaseForms;

// Danish compounds read as parts of a word list ("skolebussen" -> "skole" + "bus"). The .dic of
// hunspell-da says for each word how it joins as a first part: bare ("skole-"), with a linking
// "s" ("tegnsprog-s-"), an "e" ("jul-e-"), its final "e" dropped, a doubled consonant and "e", or
// "er"; a word without such a flag ("land", "tid") is never a bare first part. Those flags are all
// that is kept: one 64-bit hash and one mask per word (a few MiB); the last part goes through
// Hunspell, any inflected form ("-bussen" -> "bus").
class TCompounds {
  public:
    // Reads the joint flags of dicFile's lower-case words; a file that cannot be read gives a
    // lexicon without joints, which splits nothing.
    explicit TCompounds(const QString& dicFile);

    // The word list the parts must come from.
    class TList {
      public:
        virtual ~TList() = default;
        // The list's one-word entry that reads as base (lower-case), or -1.
        virtual int32_t Entry(QStringView base) const = 0;
        // Some entry could be the base of a form that begins as form does: a cheap test that
        // spares Hunspell lookups; true when unsure.
        virtual bool MayStart(QStringView form) const = 0;
    };

    // The list entries of word's parts in reading order, or an empty list when it does not read
    // as 2 to 4 parts of the list. word is lower-case letters. Of the possible readings, the one
    // of fewest parts, joints as the dictionary has them, and the longest shortest part wins.
    // No part is a prefix or particle ("for", "over", "ud"), a suffix ("-skab", "-hed", "-dom")
    // ends no bare first part, a two-letter part stands only in a word of 5 letters or more, and
    // a word the dictionary has as an entry splits only into parts that give back its base
    // ("billetter" is no "bil" + "letter"). A few lexicalised words ("sommerfugl") never split.
    std::vector<int32_t> Split(QStringView word, const TBaseForms& forms, const TList& list) const;

    // The words with joint flags, and the bytes this object holds.
    std::size_t Words() const { return FWords; }
    std::size_t Bytes() const;

  private:
    struct TSearch;
    uint16_t MaskOf(uint64_t hash) const;

    std::vector<uint64_t> FKeys;  // open addressing; 0 is a free slot
    std::vector<uint16_t> FMasks;
    std::size_t FWords = 0;
};

}  // namespace parts
