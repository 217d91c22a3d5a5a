#pragma once

// How the trie reads code units: lower-casing, white space and dashes, splitters, and the letter
// classes that its search tables are indexed by.

#include <QChar>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parts::trie {

constexpr std::size_t kUnits = 0x10000;

// The lower-case form of one code unit on its own (its simple mapping).
inline char16_t LowerUnit(char16_t u) {
    if (u < 0x80) {
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    }
    return QChar(u).toLower().unicode();
}

// U+2010..U+2015.
inline bool IsDash(char16_t u) {
    return u >= 0x2010 && u <= 0x2015;
}

bool IsSplitter(char16_t u);

// A table of the splitters, for searches that test every unit.
class TSplitters {
  public:
    TSplitters();
    bool operator()(char16_t u) const { return (FBits[u >> 6] >> (u & 63)) & 1; }

  private:
    uint64_t FBits[kUnits / 64];
};
const TSplitters& Splitters();

// What a search reads for each code unit of a text: [u] as is, [kUnits + u] lower-cased; both
// with white space as a space and the dashes as a hyphen-minus.
const std::vector<char16_t>& TextUnitMap();

// The letters on a trie's edges as classes: a two-level table from a text's code unit (as a
// search reads it) to its class, 0 for a unit that is on no edge.
class TLetterClasses {
  public:
    // Numbers the distinct letters of edgeLetters; returns the class of every letter, for the
    // edges. Letters that a text can produce come first, so the classes a text maps to fit 16
    // bits (white space other than the space is never produced) even when every code unit
    // labels some edge.
    std::vector<uint32_t> Build(const std::vector<char16_t>& edgeLetters, bool caseInsensitive);

    uint32_t Count() const { return FCount; }
    uint16_t ClassOf(char16_t u) const {
        return FBlocks[(std::size_t(FBlockIndex[u >> 8]) << 8) | (u & 0xFFu)];
    }
    std::size_t Bytes() const {
        return sizeof(FBlockIndex) + FBlocks.capacity() * sizeof(uint16_t);
    }

  private:
    uint16_t FBlockIndex[256] = {};
    std::vector<uint16_t> FBlocks = std::vector<uint16_t>(256, 0);
    uint32_t FCount = 0;
};

}  // namespace parts::trie
