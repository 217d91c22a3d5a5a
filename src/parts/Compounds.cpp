#include "parts/Compounds.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <string_view>

#include "parts/BaseForms.h"

namespace parts {

namespace {

using namespace std::string_view_literals;

// Compounds of more parts are rare, and each part more multiplies the search.
constexpr int kMostParts = 3;
constexpr qsizetype kLongestWord = 40;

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
constexpr std::u16string_view kNoParts[] = {
    u"af"sv,      u"al"sv,    u"alle"sv, u"alt"sv,  u"an"sv,    u"at"sv,  u"bag"sv,    u"be"sv,
    u"bi"sv,      u"da"sv,    u"de"sv,   u"den"sv,  u"der"sv,   u"det"sv, u"du"sv,     u"efter"sv,
    u"ej"sv,      u"eller"sv, u"en"sv,   u"er"sv,   u"et"sv,    u"for"sv, u"fore"sv,   u"fra"sv,
    u"frem"sv,    u"ge"sv,    u"gen"sv,  u"han"sv,  u"hen"sv,   u"her"sv, u"hjemme"sv, u"hun"sv,
    u"hvor"sv,    u"i"sv,     u"ikke"sv, u"ind"sv,  u"ingen"sv, u"jeg"sv, u"lige"sv,   u"man"sv,
    u"med"sv,     u"men"sv,   u"mere"sv, u"mest"sv, u"mis"sv,   u"mod"sv, u"ned"sv,    u"nu"sv,
    u"og"sv,      u"om"sv,    u"op"sv,   u"over"sv, u"på"sv,    u"sam"sv, u"sammen"sv, u"selv"sv,
    u"tilbage"sv, u"sig"sv,   u"som"sv,  u"så"sv,   u"til"sv,   u"to"sv,  u"u"sv,      u"ud"sv,
    u"und"sv,     u"under"sv, u"ur"sv,   u"van"sv,  u"ved"sv,   u"vi"sv,
};
// Derivational suffixes that are words as well ("skab" a cupboard, "hed" a heath): never the
// last part right after a bare first part ("landskab", "frihed", "sygdom").
constexpr std::u16string_view kSuffixes[] = {u"skab"sv, u"hed"sv,  u"dom"sv,  u"else"sv,  u"sel"sv,
                                             u"lig"sv,  u"bar"sv,  u"som"sv,  u"agtig"sv, u"isk"sv,
                                             u"vis"sv,  u"ning"sv, u"lige"sv, u"inde"sv};
// Words that pass every rule but are no compounds to a reader.
constexpr std::u16string_view kWhole[] = {
    u"sommerfugl"sv, u"jordbær"sv,  u"mælkebøtte"sv, u"kartoffel"sv, u"landskab"sv, u"ansigt"sv,
    u"forslag"sv,    u"mandag"sv,   u"tirsdag"sv,    u"onsdag"sv,    u"torsdag"sv,  u"fredag"sv,
    u"lørdag"sv,     u"søndag"sv,   u"ægteskab"sv,   u"kærlighed"sv, u"tilbud"sv,   u"sygdom"sv,
    u"alderdom"sv,   u"bilag"sv,    u"natur"sv,      u"helvede"sv,   u"edderkop"sv, u"hindbær"sv,
    u"blåbær"sv,     u"kirsebær"sv, u"jordemoder"sv, u"vindue"sv,    u"kvinde"sv,   u"sæbe"sv,
    u"hundrede"sv,   u"årsag"sv,
};

template <std::size_t N>
bool OneOf(QStringView word, const std::u16string_view (&words)[N]) {
    const std::u16string_view w(word.utf16(), std::size_t(word.size()));
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

bool IsLetters(QStringView word) {
    return !word.isEmpty() &&
           std::all_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

TCompounds::TCompounds(const QString& dicFile) {
    QFile file(dicFile);
    if (dicFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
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
    QStringView Written;
    // The whole word's readings, looked up only once a split is in sight: most long words have
    // none, and Hunspell's analysis of a long word is its dearest lookup.
    const TBaseForms::TWord* Whole = nullptr;
    bool Refused = false;  // the whole word is a verb's form or a name: no split at all

    struct TPart {
        int32_t Entry;
        qsizetype Length;  // of the part's word, linking letters not counted
        qsizetype Span;    // of the part in the word, linking letters counted
        bool Bare;         // joined without linking letters
        bool Relaxed;      // a linking "s" the dictionary does not give this word
    };
    std::vector<TPart> Parts;
    std::vector<int32_t> Best;
    std::array<int, 4> BestScore{};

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
    int32_t FirstEntry(QStringView root) const {
        if (OneOf(root, kNoParts)) {
            return -1;
        }
        const int32_t entry = List.Entry(root);
        // Through its base only a word in "-e" ("døve" -> "døv") or an irregular plural
        // ("børn" -> "barn"), which keeps the lookups few.
        if (entry >= 0 || !List.MayStart(root) ||
            (!root.endsWith(u'e') && !TBaseForms::IsIrregularPlural(root))) {
            return entry;
        }
        const TBaseForms::TWord& word = Forms.Lookup(root);
        for (std::size_t k = 0; k < word.Bases.size(); ++k) {
            if (word.Readings[k] < TBaseForms::TReading::NounOrAdjectiveForm &&
                word.Readings[k] != TBaseForms::TReading::ListedForm) {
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
        if (Whole && !HunspellsLastPart(last)) {
            return;
        }
        const TBaseForms::TWord& form = Forms.Lookup(last);
        for (std::size_t k = 0; k < form.Bases.size(); ++k) {
            // A last part is a noun or adjective, not a verb's form.
            const TBaseForms::TReading reading = form.Readings[k];
            if (reading == TBaseForms::TReading::VerbForm ||
                reading < TBaseForms::TReading::Entry) {
                continue;
            }
            const QString base = form.Bases[k].toLower();
            if (OneOf(QStringView(base), kNoParts) ||
                (Parts.back().Bare && OneOf(QStringView(base), kSuffixes))) {
                continue;
            }
            const int32_t entry = List.Entry(base);
            if (entry < 0) {
                continue;
            }
            if (!Whole && !LookUpWhole()) {
                return;
            }
            if (!HunspellsLastPart(last)) {
                return;
            }
            if (GivesBack(pos, base)) {
                Parts.push_back({entry, last.size(), last.size(), false, false});
                Consider();
                Parts.pop_back();
                return;
            }
        }
    }

    // The whole word's readings; false when it is a verb's form ("interesseret", "danser") or a
    // name ("Brøndby"), which never split.
    bool LookUpWhole() {
        Whole = &Forms.Lookup(Word);
        const std::vector<QString>& written = Forms.Bases(Written);
        Refused = Whole->Verb || std::any_of(written.begin(), written.end(), [](const QString& b) {
                      return !b.isEmpty() && b.front().isUpper();
                  });
        return !Refused;
    }

    // Of a compound that Hunspell builds, its own last part.
    bool HunspellsLastPart(QStringView last) const {
        return Whole->LastParts.empty() ||
               std::find(Whole->LastParts.begin(), Whole->LastParts.end(), last) !=
                   Whole->LastParts.end();
    }

    // A word of the dictionary splits only as its base reads: its front and the last part's base
    // give back one of its bases.
    bool GivesBack(qsizetype pos, const QString& base) const {
        if (!Whole->Listed) {
            return true;
        }
        const QStringView front = Word.first(pos);
        return std::any_of(Whole->Bases.begin(), Whole->Bases.end(), [&](const QString& w) {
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
        // Of two readings of the same letters, the one with a linking letter ("havn-e-" before
        // the verb "havne-"), as such joints belong to nouns.
        const std::array<int, 4> score = {-relaxed, shortest, int(Parts.front().Span),
                                          -int(Parts.front().Bare)};
        if (Best.empty() || score > BestScore) {
            BestScore = score;
            Best.clear();
            for (const TPart& p : Parts) {
                Best.push_back(p.Entry);
            }
        }
    }

    // The first parts that Word[pos, end) can be, worked out once per place.
    const std::vector<TPart>& FirstParts(qsizetype pos, qsizetype end) {
        const std::size_t at = std::size_t(pos * (Word.size() + 1) + end);
        if (Known.empty()) {
            Known.resize(std::size_t((Word.size() + 1) * (Word.size() + 1)));
            Segments.resize(Known.size());
        }
        if (Known[at]) {
            return Segments[at];
        }
        Known[at] = true;
        if (Hashes.size() <= std::size_t(pos) || Hashes[std::size_t(pos)].empty()) {
            Hashes.resize(std::size_t(Word.size()));
            std::vector<uint64_t>& hashes = Hashes[std::size_t(pos)];
            hashes.resize(std::size_t(Word.size() - pos + 1));
            hashes[0] = kFnvBasis;
            for (qsizetype i = pos; i < Word.size(); ++i) {
                hashes[std::size_t(i - pos + 1)] =
                    Step(hashes[std::size_t(i - pos)], Word[i].unicode());
            }
        }
        Joints(pos, end, Hashes[std::size_t(pos)],
               [&](qsizetype rootLength, bool plusE, bool bare, bool relaxed) {
                   const int32_t entry =
                       plusE ? FirstEntry(Word.mid(pos, rootLength).toString() + u'e')
                             : FirstEntry(Word.mid(pos, rootLength));
                   if (entry >= 0) {
                       Segments[at].push_back({entry, rootLength, end - pos, bare, relaxed});
                   }
               });
        return Segments[at];
    }

    void From(qsizetype pos, int partsLeft) {
        if (Refused) {
            return;
        }
        if (partsLeft == 1) {
            Last(pos);
            return;
        }
        for (qsizetype end = pos + 2; end <= Word.size() - 2 * (partsLeft - 1); ++end) {
            for (const TPart& part : FirstParts(pos, end)) {
                Parts.push_back(part);
                From(end, partsLeft - 1);
                Parts.pop_back();
            }
        }
    }

    std::vector<char> Known;
    std::vector<std::vector<TPart>> Segments;
    std::vector<std::vector<uint64_t>> Hashes;
};

std::vector<int32_t> TCompounds::Split(QStringView word, const TBaseForms& forms, const TList& list,
                                       QStringView written) const {
    if (word.size() < 5 || word.size() > kLongestWord || FWords == 0 || OneOf(word, kWhole)) {
        return {};
    }
    TSearch search{*this,   forms, list, word, written.isEmpty() ? word : written,
                   nullptr, false, {},   {},   {},
                   {},      {},    {}};
    // Readings already at hand are read first: a verb's form or a name then costs no search.
    if (forms.Known(word) && forms.Known(search.Written) && !search.LookUpWhole()) {
        return {};
    }
    for (int parts = 2; parts <= kMostParts && search.Best.empty() && !search.Refused; ++parts) {
        search.From(0, parts);
    }
    return search.Best;
}

}  // namespace parts
