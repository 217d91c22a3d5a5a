#include "parts/convert/BaseFormLinks.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "parts/Compounds.h"
#include "parts/convert/PageFormat.h"
#include "parts/trie/Letters.h"

namespace parts::convert {

namespace {

struct THash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const noexcept {
        return std::hash<std::u16string_view>()(s);
    }
};

QString Lowered(QStringView s) {
    QString lowered(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        lowered[i] = QChar(trie::LowerUnit(s[i].unicode()));
    }
    return lowered;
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

// The trie's one-word entries as the dictionary steps ask for them, each asked once per
// conversion.
class TListIndex : public TCompounds::TList {
  public:
    explicit TListIndex(const TTrie& trie) : FTrie(trie) {}

    int32_t Entry(QStringView base) const override {
        const std::u16string_view key(base.utf16(), std::size_t(base.size()));
        auto found = FEntries.find(key);
        if (found == FEntries.end()) {
            found = FEntries.emplace(std::u16string(key), Find(base)).first;
        }
        return found->second;
    }

    // The first two and three letters of every one-word entry, and of the plurals whose
    // singular differs there ("børn" -> "barn"), as bits of a small table (a false hit only
    // costs a lookup); made at the first question.
    bool MayStart(QStringView form) const override {
        if (FPrefixes.empty()) {
            MakeTables();
        }
        return (form.size() >= 2 && Has(Prefix(form, 2))) ||
               (form.size() >= 3 && Has(Prefix(form, 3)));
    }

    // Some entry could be a base of form as far as its beginning tells: a base keeps all but the
    // last few letters of its form ("undersøgelsernes" -> "undersøgelse", "cyklerne" -> "cykel"),
    // so a long form whose first letters begin no entry needs no lookup of its bases. Short forms
    // always pass ("gik" -> "gå").
    bool MayBeBase(QStringView form) const {
        const qsizetype kept = form.size() - kInflectionLetters;
        if (kept < 3) {
            return true;
        }
        if (FPrefixes.empty()) {
            MakeTables();
        }
        uint64_t h = kFnvBasis;
        for (qsizetype i = 0; i < kept; ++i) {
            h = StartStep(h, form[i].unicode());
        }
        return HasStart(h, kept);
    }

  private:
    static constexpr std::size_t kPrefixBits = std::size_t(1) << 18;
    // The most letters an ending changes at the end of a form ("cykel" -> "cyklernes").
    static constexpr qsizetype kInflectionLetters = 6;
    static constexpr std::size_t kStartBits = std::size_t(1) << 21;
    static constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;

    static uint64_t StartStep(uint64_t h, char16_t u) {
        return (h ^ trie::LowerUnit(u)) * 0x100000001b3ull;
    }
    static std::size_t StartBit(uint64_t h, qsizetype length) {
        h ^= uint64_t(length) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 31;
        h *= 0xff51afd7ed558ccdull;
        return std::size_t(h >> 43) & (kStartBits - 1);
    }
    bool HasStart(uint64_t h, qsizetype length) const {
        const std::size_t bit = StartBit(h, length);
        return (FStarts[bit >> 6] >> (bit & 63)) & 1;
    }

    static uint64_t Prefix(QStringView s, qsizetype n) {
        uint64_t p = uint64_t(n);
        for (qsizetype i = 0; i < n; ++i) {
            p = p * 0x9E3779B97F4A7C15ull + trie::LowerUnit(s[i].unicode());
        }
        return (p ^ (p >> 29)) & (kPrefixBits - 1);
    }
    bool Has(uint64_t bit) const { return (FPrefixes[bit >> 6] >> (bit & 63)) & 1; }

    // Both tables in one pass over the list: the first two or three letters of each entry for
    // MayStart, every beginning of three letters or more for MayBeBase.
    void MakeTables() const {
        FPrefixes.assign(kPrefixBits / 64, 0);
        FStarts.assign(kStartBits / 64, 0);
        auto add = [&](QStringView word) {
            if (word.size() >= 2) {
                const uint64_t bit = Prefix(word, std::min<qsizetype>(word.size(), 3));
                FPrefixes[bit >> 6] |= uint64_t(1) << (bit & 63);
            }
            uint64_t h = kFnvBasis;
            for (qsizetype i = 0; i < word.size(); ++i) {
                h = StartStep(h, word[i].unicode());
                if (i >= 2) {
                    const std::size_t bit = StartBit(h, i + 1);
                    FStarts[bit >> 6] |= uint64_t(1) << (bit & 63);
                }
            }
        };
        const trie::TSplitters& splitter = trie::Splitters();
        for (int32_t w = 0; w < FTrie.WordCount(); ++w) {
            const QString& word = FTrie.Word(w);
            if (std::none_of(word.begin(), word.end(),
                             [&](QChar c) { return splitter(c.unicode()); })) {
                add(word);
            }
        }
        for (const QString& plural : TBaseForms::IrregularPlurals()) {
            add(plural);
        }
    }

    // The index of the one-word entry that reads as base, or -1.
    int32_t Find(QStringView base) const {
        QString lowered = Lowered(base);
        if (std::any_of(lowered.begin(), lowered.end(),
                        [](QChar c) { return trie::IsSplitter(c.unicode()); })) {
            return -1;
        }
        int32_t entry = -1;
        FTrie.ForEachWholeWord(lowered, [&](int32_t word, int32_t start) {
            if (entry < 0 && start == 0 && FTrie.WordLength(word) == base.size() &&
                FTrie.ReadsAs(base, word)) {
                entry = word;
            }
        });
        return entry;
    }

    const TTrie& FTrie;
    mutable std::unordered_map<std::u16string, int32_t, THash, std::equal_to<>> FEntries;
    mutable std::vector<uint64_t> FPrefixes;
    mutable std::vector<uint64_t> FStarts;
};

// The link of one spelling, or none (an empty Entries).
TFormLink LinkOf(QStringView spelling, const TTrie& trie, const TBaseForms& baseForms,
                 const TListIndex& list) {
    TFormLink link{int32_t(spelling.size()), {}, {}, false};
    static const std::vector<QString> kNone;
    const std::vector<QString>& bases =
        list.MayBeBase(spelling) ? baseForms.Bases(spelling) : kNone;
    for (const QString& base : bases) {
        const int32_t entry = list.Entry(Lowered(base));
        if (entry >= 0 &&
            std::find(link.Entries.begin(), link.Entries.end(), entry) == link.Entries.end()) {
            link.Title +=
                link.Entries.empty() ? base : QString::fromUtf16(kBaseFormTitleSeparator) + base;
            link.Entries.push_back(entry);
        }
    }
    if (!link.Entries.empty() || spelling.size() < 5) {
        return link;
    }
    const std::vector<int32_t> parts =
        baseForms.Compounds().Split(Lowered(spelling), baseForms, list, spelling);
    if (parts.size() >= 2) {
        link.Compound = true;
        link.Entries = parts;
        for (const int32_t part : parts) {
            link.Title += link.Title.isEmpty()
                              ? trie.Word(part)
                              : QString::fromUtf16(kCompoundTitleSeparator) + trie.Word(part);
        }
    }
    return link;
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
                      std::vector<TFormLink>& words) {
    const trie::TSplitters& splitter = trie::Splitters();
    const char16_t* s = QStringView(text).utf16();
    const qsizetype n = text.size();
    const TListIndex list(trie);
    // Each spelling's index in words, or -1 when it has no link.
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
                TFormLink link = LinkOf(QStringView(s + start, i - start), trie, baseForms, list);
                if (!link.Entries.empty()) {
                    index = int32_t(words.size());
                    words.push_back(std::move(link));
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
