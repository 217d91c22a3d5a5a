/*
 * Builds the same corpus on every run from one fixed seed: the constructor draws the vocabulary,
 * then the rank distribution, then the word lists, all from one shared generator, so changing any
 * step or its order changes everything drawn after it. Text draws from its own generator seeded by
 * the requested length and only reads the vocabulary, phrases and rank table, which keeps it const
 * and repeatable. MakeTrie turns any of the lists into a built trie whose ids follow the list's
 * order.
 */
#pragma once

// A deterministic Danish-like corpus for the text benchmarks: a vocabulary of made-up words from
// Danish-sounding syllables (with æ, ø, å), text drawn from it with Zipf-like frequencies, with
// sentences, capitals, punctuation and line breaks, and word lists in which about one entry in
// ten is a phrase of two or three words that also occurs in the text.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "parts/AhoCorasick.h"

namespace bench {

// A built trie of words with the ids 1, 2, ... in their order, as the text view builds it.
inline std::unique_ptr<parts::TTrie> MakeTrie(const QStringList& words) {
    auto trie = std::make_unique<parts::TTrie>(true, true);
    // Ids run 1, 2, ... in list order, so id n is list entry n-1; Build runs once, after every
    // Add.
    int32_t id = 1;
    for (const QString& w : words) {
        trie->Add(w, id++);
    }
    trie->Build();
    return trie;
}

class TRandom {
  public:
    explicit TRandom(uint64_t seed) : FState(seed) {}
    // Adds a fixed increment to the state, then mixes it with two xor-shift-multiply rounds and a
    // final xor-shift; the sequence depends only on the seed.
    uint64_t Next() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::size_t Below(std::size_t n) { return std::size_t(Next() % n); }
    // Keeps the top 53 bits, as many as a double's mantissa holds, and scales them into [0, 1); 1
    // itself never comes out.
    double Unit() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }
    bool Chance(double p) { return Unit() < p; }

  private:
    uint64_t FState;
};

class TCorpus {
  public:
    static constexpr std::size_t kVocabulary = 20000;

    // The order is required: MakeLists draws through ZipfIndex, which needs FCdf from MakeZipf and
    // the words from MakeVocabulary.
    TCorpus() : FRandom(0x5175'6F72'7665'6C00ull) {
        MakeVocabulary();
        MakeZipf();
        MakeLists();
    }

    const QStringList& Vocabulary() const { return FVocabulary; }
    // 5 000 or 20 000 entries, about one in ten a phrase; all lower-case.
    const QStringList& Words(std::size_t count) const {
        // Any count up to 5 000 gives the small list and anything larger the big one; they hold 4
        // 500 words plus 500 phrases, and 18 000 words plus 2 000 phrases.
        return count <= 5000 ? FWords5000 : FWords20000;
    }

    // A text of exactly `units` UTF-16 code units; the same for the same length.
    QString Text(qsizetype units) const {
        // Seeded by the length, so a given length always yields the same string and a different
        // length starts from a different seed; the 64 spare units leave room for the last sentence
        // before the cut.
        TRandom rnd(0xC0FFEEull + uint64_t(units));
        QString text;
        text.reserve(units + 64);
        while (text.size() < units) {
            AppendSentence(rnd, text);
        }
        text.truncate(units);
        return text;
    }

  private:
    void MakeVocabulary() {
        // Repeated entries weight the draw: 4 of the 44 onsets are empty, so about 9 % of
        // syllables start with a vowel; e appears three times among the vowels.
        static const char16_t* const onsets[] = {
            u"",    u"",   u"",   u"",   u"b",  u"d",  u"f",   u"g",  u"h",  u"j",  u"k",
            u"l",   u"m",  u"n",  u"p",  u"r",  u"s",  u"t",   u"v",  u"bl", u"br", u"dr",
            u"fl",  u"fr", u"gl", u"gr", u"kl", u"kn", u"kr",  u"pl", u"pr", u"sk", u"sl",
            u"skr", u"sm", u"sn", u"sp", u"st", u"tr", u"str", u"tv", u"hv", u"sv", u"gn"};
        static const char16_t* const vowels[] = {u"a",  u"e",  u"e",  u"i",  u"o",  u"u",
                                                 u"y",  u"æ",  u"ø",  u"å",  u"a",  u"e",
                                                 u"ej", u"øj", u"av", u"ev", u"ie", u"o"};
        static const char16_t* const codas[] = {
            u"",   u"",   u"",   u"n",  u"r",  u"l",  u"s",   u"t",   u"d",  u"g",  u"k",
            u"m",  u"nd", u"ng", u"rt", u"st", u"lt", u"ld",  u"rn",  u"ns", u"ds", u"ske",
            u"ge", u"de", u"ne", u"re", u"se", u"te", u"lse", u"rne", u"ft", u"kt"};
        std::unordered_set<std::u16string> seen;
        while (FVocabulary.size() < qsizetype(kVocabulary)) {
            const double r = FRandom.Unit();
            // One draw picks the syllable count: 35 % one, 40 % two, 20 % three, 5 % four.
            const int syllables = r < 0.35 ? 1 : r < 0.75 ? 2 : r < 0.95 ? 3 : 4;
            QString w;
            for (int s = 0; s < syllables; ++s) {
                w += QString::fromUtf16(onsets[FRandom.Below(std::size(onsets))]);
                w += QString::fromUtf16(vowels[FRandom.Below(std::size(vowels))]);
                w += QString::fromUtf16(codas[FRandom.Below(std::size(codas))]);
            }
            // One-letter words and repeats are drawn again, so the vocabulary ends with exactly
            // kVocabulary distinct words.
            if (w.size() < 2 || !seen.insert(w.toStdU16String()).second) {
                continue;
            }
            FVocabulary.append(w);
        }
        // Short words are the frequent ones: the rank order is by length.
        std::stable_sort(FVocabulary.begin(), FVocabulary.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
    }

    // Cumulative weights 1/(r+1)^1.05 normalised to end at exactly 1: rank 0 weighs 1 and rank 1
    // about 0.48, so the top word comes about twice as often as the second.
    void MakeZipf() {
        FCdf.resize(kVocabulary);
        double sum = 0;
        for (std::size_t r = 0; r < kVocabulary; ++r) {
            sum += 1.0 / std::pow(double(r + 1), 1.05);
            FCdf[r] = sum;
        }
        for (double& c : FCdf) {
            c /= sum;
        }
    }

    std::size_t ZipfIndex(TRandom& rnd) const {
        const double u = rnd.Unit();
        // Picks the first rank whose cumulative share exceeds u; since u stays below 1 and the
        // last entry is 1, the min only guards the end.
        const auto it = std::upper_bound(FCdf.begin(), FCdf.end(), u);
        return std::min(std::size_t(it - FCdf.begin()), kVocabulary - 1);
    }

    void MakeLists() {
        // A shuffled order of all ranks, so the lists mix frequent and rare words instead of
        // taking the shortest.
        std::vector<std::size_t> order(kVocabulary);
        for (std::size_t i = 0; i < kVocabulary; ++i) {
            order[i] = i;
        }
        for (std::size_t i = kVocabulary - 1; i > 0; --i) {
            std::swap(order[i], order[FRandom.Below(i + 1)]);
        }
        std::unordered_set<std::u16string> seen;
        // Draws until 2 000 distinct phrases: 70 % have two words, the rest three, and taking the
        // first word modulo 3 000 keeps its rank below 3 000.
        while (FPhrases.size() < 2000) {
            const int n = FRandom.Chance(0.7) ? 2 : 3;
            QString p = FVocabulary[qsizetype(ZipfIndex(FRandom) % 3000)];
            for (int k = 1; k < n; ++k) {
                p += u' ' + FVocabulary[qsizetype(ZipfIndex(FRandom))];
            }
            if (seen.insert(p.toStdU16String()).second) {
                FPhrases.append(p);
            }
        }
        // The 5 000 list takes the first 4 500 of the 20 000 list's 18 000 words and its first 500
        // phrases, so it is a subset of the larger list.
        for (std::size_t i = 0; i < 18000; ++i) {
            FWords20000.append(FVocabulary[qsizetype(order[i])]);
            if (i < 4500) {
                FWords5000.append(FVocabulary[qsizetype(order[i])]);
            }
        }
        FWords20000 += FPhrases;
        FWords5000 += FPhrases.mid(0, 500);
    }

    void AppendWord(TRandom& rnd, QString& text, bool capital) const {
        // 3 % of drawn words are a whole listed phrase, so listed phrases occur in the text;
        // capitalising changes only the phrase's first letter.
        QString w = rnd.Chance(0.03) ? FPhrases[qsizetype(rnd.Below(std::size_t(FPhrases.size())))]
                                     : FVocabulary[qsizetype(ZipfIndex(rnd))];
        if (capital) {
            w[0] = w[0].toUpper();
        }
        // The chances nest: 1 % parentheses, then 1 % of the rest guillemets, then 1 % of the rest
        // a hyphenated pair with a second drawn word.
        if (rnd.Chance(0.01)) {
            text += u'(' + w + u')';
        } else if (rnd.Chance(0.01)) {
            text += u'«' + w + u'»';
        } else if (rnd.Chance(0.01)) {
            text += w + u'-' + FVocabulary[qsizetype(ZipfIndex(rnd))];
        } else {
            text += w;
        }
    }

    void AppendSentence(TRandom& rnd, QString& text) const {
        // 4 to 14 words; before each later word, 8 % get a comma and 0.5 % of the rest a spaced
        // ampersand.
        const std::size_t words = 4 + rnd.Below(11);
        for (std::size_t i = 0; i < words; ++i) {
            if (i > 0) {
                if (rnd.Chance(0.08)) {
                    text += u',';
                } else if (rnd.Chance(0.005)) {
                    text += u" &";
                }
                text += u' ';
            }
            AppendWord(rnd, text, i == 0);
        }
        const double end = rnd.Unit();
        text += end < 0.85 ? u'.' : end < 0.93 ? u'?' : u'!';
        const double gap = rnd.Unit();
        // 5 % end in a blank line, 10 % a line feed, 2 % a CR LF pair, the rest a space.
        if (gap < 0.05) {
            text += u"\n\n";
        } else if (gap < 0.15) {
            text += u'\n';
        } else if (gap < 0.17) {
            text += u"\r\n";
        } else {
            text += u' ';
        }
    }

    TRandom FRandom;
    QStringList FVocabulary;
    QStringList FPhrases;
    QStringList FWords5000;
    QStringList FWords20000;
    std::vector<double> FCdf;
};

}  // namespace bench
