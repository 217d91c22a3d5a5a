#include "parts/Compounds.h"

#include <QFile>
#include <algorithm>
#include <array>

#include "parts/BaseForms.h"

namespace parts {

namespace {

// How a word joins as a first part, from its suffix flags in hunspell-da's .aff.
enum : uint16_t {
    kBare = 1 << 0,            // 31: the word itself
    kS = 1 << 1,               // 29: + "s"
    kE = 1 << 2,               // 30: + "e"
    kDropE = 1 << 3,           // 55: its final "e" dropped
    kDropES = 1 << 4,          // 56: its final "e" dropped, + "s"
    kDoubleE = 1 << 5,         // 61: its last consonant doubled, + "e"
    kEr = 1 << 6,              // 60: + "er"
    kDoubleEr = 1 << 7,        // 68: its last consonant doubled, + "er"
    kFirstPartEntry = 1 << 8,  // 81: an entry that exists only as a first part ("børne-")
};

uint16_t JointOfFlag(int flag) {
    switch (flag) {
        case 31:
            return kBare;
        case 29:
            return kS;
        case 30:
            return kE;
        case 55:
            return kDropE;
        case 56:
            return kDropES;
        case 61:
            return kDoubleE;
        case 60:
            return kEr;
        case 68:
            return kDoubleEr;
        case 81:
            return kFirstPartEntry;
        default:
            return 0;
    }
}

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
uint64_t Step(uint64_t h, char16_t u) {
    return (h ^ u) * 0x100000001b3ull;
}
// The key of a word's running hash: never 0, which marks a free slot.
uint64_t Key(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h | 1;
}

// Prefixes, particles and words too small in meaning to stand as a part of a compound.
constexpr const char16_t* kNoParts[] = {
    u"af",   u"al",     u"alle", u"alt",  u"an",    u"at",     u"bag", u"be",    u"bi",  u"da",
    u"de",   u"den",    u"der",  u"det",  u"du",    u"efter",  u"ej",  u"eller", u"en",  u"er",
    u"et",   u"for",    u"fore", u"fra",  u"frem",  u"ge",     u"gen", u"han",   u"hen", u"her",
    u"hjem", u"hjemme", u"hun",  u"hvor", u"i",     u"ikke",   u"ind", u"ingen", u"jeg", u"lige",
    u"man",  u"med",    u"men",  u"mere", u"mest",  u"mis",    u"mod", u"ned",   u"nu",  u"og",
    u"om",   u"op",     u"over", u"på",   u"sam",   u"sammen", u"sig", u"som",   u"så",  u"til",
    u"to",   u"u",      u"ud",   u"und",  u"under", u"ur",     u"van", u"ved",   u"vi",
};
// Derivational suffixes that are words as well ("skab" a cupboard, "hed" a heath): never the
// last part right after a bare first part ("landskab", "frihed", "sygdom").
constexpr const char16_t* kSuffixes[] = {u"skab", u"hed", u"dom",   u"else", u"sel", u"lig",
                                         u"bar",  u"som", u"agtig", u"isk",  u"ning"};
// Words that pass every rule but are no compounds to a reader.
constexpr const char16_t* kWhole[] = {
    u"sommerfugl", u"jordbær",  u"mælkebøtte", u"kartoffel", u"landskab", u"ansigt",
    u"forslag",    u"mandag",   u"tirsdag",    u"onsdag",    u"torsdag",  u"fredag",
    u"lørdag",     u"søndag",   u"ægteskab",   u"kærlighed", u"tilbud",   u"sygdom",
    u"alderdom",   u"bilag",    u"natur",      u"helvede",   u"edderkop", u"hindbær",
    u"blåbær",     u"kirsebær", u"jordemoder", u"vindue",    u"kvinde",   u"sæbe",
};

template <std::size_t N>
bool OneOf(QStringView word, const char16_t* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char16_t* w) { return word == QStringView(w); });
}

bool IsLetters(QStringView word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

TCompounds::TCompounds(const QString& dicFile) {
    QFile file(dicFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray dic = file.readAll();
    struct TRoot {
        uint64_t Key;
        uint16_t Mask;
    };
    std::vector<TRoot> roots;
    qsizetype at = dic.indexOf('\n') + 1;  // the first line is the count
    while (at > 0 && at < dic.size()) {
        qsizetype end = dic.indexOf('\n', at);
        if (end < 0) {
            end = dic.size();
        }
        const QByteArrayView line(dic.constData() + at, end - at);
        at = end + 1;
        const qsizetype slash = line.indexOf('/');
        if (slash <= 0) {
            continue;
        }
        uint16_t mask = 0;
        int flag = 0;
        for (qsizetype i = slash + 1; i <= line.size(); ++i) {
            const char c = i < line.size() ? line[i] : ' ';
            if (c >= '0' && c <= '9') {
                flag = flag * 10 + (c - '0');
                continue;
            }
            mask |= JointOfFlag(flag);
            flag = 0;
            if (c != ',') {
                break;
            }
        }
        if (mask == 0) {
            continue;
        }
        QString word = QString::fromUtf8(line.first(slash));
        if (mask & kFirstPartEntry) {
            if (!word.endsWith(u'-')) {
                continue;
            }
            word.chop(1);
        }
        if (!IsLetters(word) || word != word.toLower()) {
            continue;
        }
        uint64_t h = kFnvBasis;
        for (const QChar c : word) {
            h = Step(h, c.unicode());
        }
        roots.push_back({Key(h), mask});
    }
    std::size_t slotCount = 16;
    while (slotCount < roots.size() * 2) {
        slotCount *= 2;
    }
    FKeys.assign(slotCount, 0);
    FMasks.assign(slotCount, 0);
    for (const TRoot& root : roots) {
        std::size_t slot = root.Key & (slotCount - 1);
        while (FKeys[slot] != 0 && FKeys[slot] != root.Key) {
            slot = (slot + 1) & (slotCount - 1);
        }
        FWords += FKeys[slot] == 0;
        FKeys[slot] = root.Key;
        FMasks[slot] |= root.Mask;
    }
}

std::size_t TCompounds::Bytes() const {
    return FKeys.capacity() * sizeof(uint64_t) + FMasks.capacity() * sizeof(uint16_t);
}

uint16_t TCompounds::MaskOf(uint64_t hash) const {
    if (FKeys.empty()) {
        return 0;
    }
    const uint64_t key = Key(hash);
    const std::size_t slotCount = FKeys.size();
    for (std::size_t slot = key & (slotCount - 1); FKeys[slot] != 0;
         slot = (slot + 1) & (slotCount - 1)) {
        if (FKeys[slot] == key) {
            return FMasks[slot];
        }
    }
    return 0;
}

// One search for the splits of one word into a given number of parts.
struct TCompounds::TSearch {
    const TCompounds& Lexicon;
    const TBaseForms& Forms;
    const TList& List;
    QStringView Word;
    const TBaseForms::TWord& Whole;

    struct TPart {
        int32_t Entry;
        qsizetype Length;  // of the part's word, linking letters not counted
        bool Bare;         // joined without linking letters
        bool Relaxed;      // a linking "s" the dictionary does not give this word
    };
    std::vector<TPart> Parts;
    std::vector<int32_t> Best;
    std::array<int, 3> BestScore{};

    // The ways Word[pos, end) stands as a first part: calls onRoot(root length, "e" appended,
    // bare, relaxed) for each word of the lexicon it can come from.
    template <typename F>
    void Joints(qsizetype pos, qsizetype end, const std::vector<uint64_t>& hashes,
                F&& onRoot) const {
        const qsizetype m = end - pos;
        const QStringView s = Word.mid(pos, m);
        auto mask = [&](qsizetype length, bool plusE) {
            return length < 2 ? uint16_t(0)
                              : Lexicon.MaskOf(plusE ? Step(hashes[std::size_t(length)], u'e')
                                                     : hashes[std::size_t(length)]);
        };
        const uint16_t itself = mask(m, false);
        if (itself & (kBare | kFirstPartEntry)) {
            onRoot(m, false, true, false);
        }
        if (s.back() == u's') {
            const uint16_t root = mask(m - 1, false);
            if (root & kS) {
                onRoot(m - 1, false, false, false);
            } else if (root & kBare) {
                onRoot(m - 1, false, false, true);
            }
            if (mask(m - 1, true) & kDropES) {
                onRoot(m - 1, true, false, false);
            }
        }
        if (s.back() == u'e') {
            if (mask(m - 1, false) & kE) {
                onRoot(m - 1, false, false, false);
            }
            if (m >= 4 && s[m - 2] == s[m - 3] && (mask(m - 2, false) & kDoubleE)) {
                onRoot(m - 2, false, false, false);
            }
        }
        if (mask(m, true) & kDropE) {
            onRoot(m, true, false, false);
        }
        if (m >= 4 && s.endsWith(u"er")) {
            if (mask(m - 2, false) & kEr) {
                onRoot(m - 2, false, false, false);
            }
            if (m >= 5 && s[m - 3] == s[m - 4] && (mask(m - 3, false) & kDoubleEr)) {
                onRoot(m - 3, false, false, false);
            }
        }
    }

    // The list entry of a first part's word: the word itself, or its base ("døve" -> "døv",
    // "børn" -> "barn").
    int32_t FirstEntry(const QString& root) const {
        if (OneOf(QStringView(root), kNoParts)) {
            return -1;
        }
        const int32_t entry = List.Entry(root);
        if (entry >= 0 || !List.MayStart(root)) {
            return entry;
        }
        const TBaseForms::TWord& word = Forms.Lookup(root);
        for (std::size_t k = 0; k < word.Bases.size(); ++k) {
            if (word.Readings[k] < TBaseForms::TReading::NounOrAdjectiveForm) {
                continue;
            }
            const int32_t e = List.Entry(word.Bases[k].toLower());
            if (e >= 0 && !OneOf(QStringView(word.Bases[k]), kNoParts)) {
                return e;
            }
        }
        return -1;
    }

    void Last(qsizetype pos) {
        const QStringView last = Word.mid(pos);
        if (last.size() < 2 || !List.MayStart(last)) {
            return;
        }
        // Of a compound that Hunspell builds, its own last part.
        if (!Whole.LastParts.empty() && std::find(Whole.LastParts.begin(), Whole.LastParts.end(),
                                                  last) == Whole.LastParts.end()) {
            return;
        }
        const TBaseForms::TWord& form = Forms.Lookup(last);
        for (std::size_t k = 0; k < form.Bases.size(); ++k) {
            // A last part is a noun or adjective, not a verb's form.
            const TBaseForms::TReading reading = form.Readings[k];
            if (reading != TBaseForms::TReading::Entry &&
                reading < TBaseForms::TReading::NounOrAdjectiveForm) {
                continue;
            }
            const QString base = form.Bases[k].toLower();
            if (OneOf(QStringView(base), kNoParts) ||
                (Parts.back().Bare && OneOf(QStringView(base), kSuffixes)) ||
                !GivesBack(pos, base)) {
                continue;
            }
            const int32_t entry = List.Entry(base);
            if (entry >= 0) {
                Parts.push_back({entry, last.size(), false, false});
                Consider();
                Parts.pop_back();
                return;
            }
        }
    }

    // A word of the dictionary splits only as its base reads: its front and the last part's base
    // give back one of its bases.
    bool GivesBack(qsizetype pos, const QString& base) const {
        if (!Whole.Listed) {
            return true;
        }
        const QStringView front = Word.first(pos);
        return std::any_of(Whole.Bases.begin(), Whole.Bases.end(), [&](const QString& w) {
            return w.size() == front.size() + base.size() &&
                   QStringView(w).startsWith(front, Qt::CaseInsensitive) &&
                   QStringView(w).endsWith(base, Qt::CaseInsensitive);
        });
    }

    void Consider() {
        int shortest = int(Word.size());
        int relaxed = 0;
        int twoLetter = 0;
        for (const TPart& p : Parts) {
            shortest = std::min(shortest, int(p.Length));
            relaxed += p.Relaxed;
            twoLetter += p.Length < 3;
        }
        if (twoLetter > 1 || (twoLetter == 1 && Word.size() < 5)) {
            return;
        }
        const std::array<int, 3> score = {-relaxed, shortest, int(Parts.front().Length)};
        if (Best.empty() || score > BestScore) {
            BestScore = score;
            Best.clear();
            for (const TPart& p : Parts) {
                Best.push_back(p.Entry);
            }
        }
    }

    void From(qsizetype pos, int partsLeft) {
        if (partsLeft == 1) {
            Last(pos);
            return;
        }
        std::vector<uint64_t> hashes(std::size_t(Word.size() - pos + 1));
        hashes[0] = kFnvBasis;
        for (qsizetype i = pos; i < Word.size(); ++i) {
            hashes[std::size_t(i - pos + 1)] =
                Step(hashes[std::size_t(i - pos)], Word[i].unicode());
        }
        for (qsizetype end = pos + 2; end <= Word.size() - 2 * (partsLeft - 1); ++end) {
            Joints(pos, end, hashes,
                   [&](qsizetype rootLength, bool plusE, bool bare, bool relaxed) {
                       QString root = Word.mid(pos, rootLength).toString();
                       if (plusE) {
                           root += u'e';
                       }
                       const int32_t entry = FirstEntry(root);
                       if (entry < 0) {
                           return;
                       }
                       Parts.push_back({entry, rootLength, bare, relaxed});
                       From(end, partsLeft - 1);
                       Parts.pop_back();
                   });
        }
    }
};

std::vector<int32_t> TCompounds::Split(QStringView word, const TBaseForms& forms,
                                       const TList& list) const {
    if (word.size() < 5 || FWords == 0 || OneOf(word, kWhole)) {
        return {};
    }
    // A verb's form is no compound to a reader ("interesseret", "danser").
    const TBaseForms::TWord& whole = forms.Lookup(word);
    if (whole.Verb) {
        return {};
    }
    TSearch search{*this, forms, list, word, whole, {}, {}, {}};
    for (int parts = 2; parts <= 4 && search.Best.empty(); ++parts) {
        search.From(0, parts);
    }
    return search.Best;
}

}  // namespace parts
