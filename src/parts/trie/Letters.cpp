/*
 * Decides how the trie reads each UTF-16 code unit: which units split words, what a search sees
 * for a unit after case, white-space and dash folding, and which class a unit has on a compiled
 * trie's edges. The splitter bit table and the unit map are each built once, on first use, through
 * function-local statics covering all 65536 units. Build reads the unit map, so its class table is
 * keyed by the raw text unit with the folding already applied, and a search needs a single
 * two-level lookup per unit.
 */
#include "parts/trie/Letters.h"

namespace parts::trie {

namespace {

// Latin-1 white space is decided by the explicit tests; units above U+00FF go by their Unicode
// category, so only separators count.
bool IsWhite(char16_t u) {
    if ((u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0) {
        return true;
    }
    if (u <= 0xFF) {
        return false;
    }
    const QChar::Category cat = QChar(u).category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

// Splitters of U+0000..U+00FF, as ranges.
constexpr std::pair<char16_t, char16_t> kLatin1Splitters[] = {
    {0x00, 0x23}, {0x25, 0x2A}, {0x2C, 0x2F}, {0x3A, 0x3B}, {0x3F, 0x40}, {0x5B, 0x5D},
    {0x5F, 0x5F}, {0x7B, 0x7B}, {0x7D, 0x7D}, {0x7F, 0xA1}, {0xA7, 0xA7}, {0xAB, 0xAB},
    {0xAD, 0xAD}, {0xB6, 0xB7}, {0xBB, 0xBB}, {0xBF, 0xBF},
};

// Latin-1 units come from the range table; any other unit is a splitter by its punctuation,
// separator or control category, falling back to IsDash otherwise.
bool ComputeSplitter(char16_t u) {
    if (u <= 0xFF) {
        for (const auto& [first, last] : kLatin1Splitters) {
            if (u >= first && u <= last) {
                return true;
            }
        }
        return false;
    }
    switch (QChar(u).category()) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
            return true;
        default:
            return IsDash(u);
    }
}

}  // namespace

bool IsSplitter(char16_t u) {
    return Splitters()(u);
}

// Sets bit u of word u/64 for every splitter, so operator() answers with one shift and mask.
TSplitters::TSplitters() : FBits{} {
    for (std::size_t u = 0; u < kUnits; ++u) {
        if (ComputeSplitter(char16_t(u))) {
            FBits[u >> 6] |= uint64_t(1) << (u & 63);
        }
    }
}

const TSplitters& Splitters() {
    static const TSplitters splitters;
    return splitters;
}

// What the search sees for each code unit of a text: [0] as is, [1] lower-cased; both with white
// space mapped to a space and the dashes to a hyphen-minus.
const std::vector<char16_t>& TextUnitMap() {
    static const std::vector<char16_t> map = [] {
        std::vector<char16_t> m(2 * kUnits);
        auto spaceOrDash = [](char16_t u) -> char16_t {
            if (IsWhite(u)) {
                return u' ';
            }
            if (IsDash(u)) {
                return u'-';
            }
            return u;
        };
        for (std::size_t u = 0; u < kUnits; ++u) {
            m[u] = spaceOrDash(char16_t(u));
            // Lower-cases first, so a unit whose lower case is white space or a dash still folds
            // to a space or hyphen.
            m[kUnits + u] = spaceOrDash(LowerUnit(char16_t(u)));
        }
        return m;
    }();
    return map;
}

std::vector<uint32_t> TLetterClasses::Build(const std::vector<char16_t>& edgeLetters,
                                            bool caseInsensitive) {
    const char16_t* unitMap = TextUnitMap().data() + (caseInsensitive ? kUnits : 0);
    // Marks every unit the chosen half of the map can yield; letters outside this set are never
    // read from a text.
    std::vector<bool> producible(kUnits, false);
    for (std::size_t u = 0; u < kUnits; ++u) {
        producible[unitMap[u]] = true;
    }
    std::vector<uint32_t> letterClass(kUnits, 0);
    FCount = 0;
    // Producible letters take classes 1 upward, the rest follow; a repeated letter keeps its first
    // class.
    for (const bool wanted : {true, false}) {
        for (const char16_t letter : edgeLetters) {
            if (producible[letter] == wanted && letterClass[letter] == 0) {
                letterClass[letter] = ++FCount;
            }
        }
    }
    // Block 0 stays all zeros and serves every high byte whose units reach no edge letter; the
    // first block filled gets index 1.
    FBlocks.assign(256, 0);
    for (std::size_t hi = 0; hi < 256; ++hi) {
        FBlockIndex[hi] = 0;
        bool any = false;
        for (std::size_t lo = 0; lo < 256 && !any; ++lo) {
            any = letterClass[unitMap[(hi << 8) | lo]] != 0;
        }
        if (!any) {
            continue;
        }
        FBlockIndex[hi] = uint16_t(FBlocks.size() / 256);
        for (std::size_t lo = 0; lo < 256; ++lo) {
            // Stores the class of the folded unit, so with caseInsensitive set 'A' reads the class
            // of 'a'.
            FBlocks.push_back(uint16_t(letterClass[unitMap[(hi << 8) | lo]]));
        }
    }
    FBlocks.shrink_to_fit();
    return letterClass;
}

}  // namespace parts::trie
