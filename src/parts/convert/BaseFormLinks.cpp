#include "parts/convert/BaseFormLinks.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "parts/trie/Letters.h"

namespace parts::convert {

namespace {

struct THash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept {
        return std::hash<std::u16string_view>()(s);
    }
};

// The index of the one-word entry that reads as base, or -1.
int32_t EntryOf(const QString& base, const TTrie& trie) {
    QString lowered = base;
    for (QChar& c : lowered) {
        if (trie::IsSplitter(c.unicode())) {
            return -1;
        }
        c = QChar(trie::LowerUnit(c.unicode()));
    }
    int32_t entry = -1;
    trie.ForEachWholeWord(lowered, [&](int32_t word, int32_t start) {
        if (entry < 0 && start == 0 && trie.WordLength(word) == base.size() &&
            trie.ReadsAs(base, word)) {
            entry = word;
        }
    });
    return entry;
}

bool AllLetters(const char16_t* s, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c(s[i]);
        if (!c.isLetter() && !c.isMark()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<TRange> Covered(const std::vector<TFound>& finds, const TTrie& trie) {
    std::vector<TRange> covered;
    for (auto f = finds.rbegin(); f != finds.rend(); ++f) {
        const qsizetype end = f->Pos + trie.WordLength(f->Word);
        if (!covered.empty() && f->Pos <= covered.back().End) {
            covered.back().End = std::max(covered.back().End, end);
        } else {
            covered.push_back(TRange{f->Pos, end});
        }
    }
    return covered;
}

void AddBaseFormLinks(const QString& text, const std::vector<TRange>& covered, const TTrie& trie,
                      const TBaseForms& baseForms, std::vector<TFound>& links,
                      std::vector<TBaseFormWord>& words) {
    const trie::TSplitters& splitter = trie::Splitters();
    const char16_t* s = QStringView(text).utf16();
    const qsizetype n = text.size();
    // Each spelling's index in words, or -1 when none of its base forms is an entry.
    std::unordered_map<std::u16string, int32_t, THash, std::equal_to<>> known;
    const std::size_t whole = links.size();
    std::size_t range = 0;
    qsizetype i = 0;
    while (i < n) {
        auto inWord = [&](char16_t c) { return !splitter(c) && c != u'<' && c != u'>'; };
        if (!inWord(s[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && inWord(s[i])) {
            ++i;
        }
        while (range < covered.size() && covered[range].End <= start) {
            ++range;
        }
        if (range < covered.size() && covered[range].Start < i) {
            continue;
        }
        const std::u16string_view spelling(s + start, std::size_t(i - start));
        auto found = known.find(spelling);
        if (found == known.end()) {
            int32_t index = -1;
            if (AllLetters(s + start, i - start)) {
                for (const QString& base : baseForms.Stems(QStringView(s + start, i - start))) {
                    const int32_t entry = EntryOf(base, trie);
                    if (entry >= 0) {
                        index = int32_t(words.size());
                        words.push_back(TBaseFormWord{int32_t(i - start), entry, base});
                        break;
                    }
                }
            }
            found = known.emplace(std::u16string(spelling), index).first;
        }
        if (found->second >= 0) {
            links.push_back(TFound{int32_t(start), trie.WordCount() + found->second});
        }
    }
    std::inplace_merge(links.begin(), links.begin() + std::ptrdiff_t(whole), links.end(),
                       [](const TFound& a, const TFound& b) { return a.Pos < b.Pos; });
}

}  // namespace parts::convert
