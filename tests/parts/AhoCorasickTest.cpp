/*
 * Tests parts::TTrie and its nodes: node bookkeeping, the Find and FindWholeWords tables, the case
 * switches, rebuilding after more adds, ReadsAs, and the dash and splitter classes. The last two
 * tests compare searches with simple reference searches on random text. Reports are (stored word,
 * data, start) tuples in callback order; they come ordered by end position, and longest first at
 * each end. Any Add needs a Build before the next search. MapUnit and NaiveFind restate the
 * matching rules the trie must follow.
 */
#include <gtest/gtest.h>

#include "support/RandomText.h"
#include "support/TrieFixtures.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <random>
#include <tuple>
#include <vector>

#include "parts/AhoCorasick.h"

using parts::TFindCallback;
using parts::TTrie;
using parts::TTrieNode;

namespace {

using TReport = std::tuple<QString, int32_t, int32_t>;
using TReports = std::vector<TReport>;
using quorvel::test::MakeTrie;
using quorvel::test::TWords;

// Collects every callback in order; wholeWords chooses the static FindWholeWords over Find on the
// same built trie.
TReports RunFind(const TTrie& trie, const QString& text, bool wholeWords) {
    TReports out;
    const TFindCallback cb = [&](const QString& w, int32_t d, int32_t p) {
        out.emplace_back(w, d, p);
    };
    if (wholeWords) {
        TTrie::FindWholeWords(trie, text, cb);
    } else {
        trie.Find(text, cb);
    }
    return out;
}

// The words of the examples: Åben 7, hus 12, åben dialog 8, dialog 9.
const TWords kDanish = {{u"Åben"_qs, 7}, {"hus", 12}, {u"åben dialog"_qs, 8}, {"dialog", 9}};

struct TFindCase {
    const char* Name;
    TWords Words;
    QString Text;
    TReports Find;
    TReports Whole;
};

}  // namespace

// A root has a null letter and no parent, fail link, data or children. A node made with a parent
// becomes its child only through set_child.
TEST(TrieNodeTest, NodesKeepLetterParentDataAndFail) {
    TTrieNode root;
    EXPECT_EQ(root.Letter(), QChar(0));
    EXPECT_EQ(root.Parent(), nullptr);
    EXPECT_EQ(root.Fail(), nullptr);
    EXPECT_EQ(root.Data(), nullptr);
    EXPECT_EQ(root.get_child(u'a'), nullptr);
    EXPECT_EQ(root.ChildrenPairs().begin(), root.ChildrenPairs().end());

    auto a = std::make_unique<TTrieNode>(QChar(u'a'), &root);
    TTrieNode* aRaw = a.get();
    EXPECT_EQ(root.get_child(u'a'), nullptr) << "creating a node does not enter it";
    root.set_child(u'a', std::move(a));
    root.set_child(u'ø', std::make_unique<TTrieNode>(QChar(u'ø'), &root));
    EXPECT_EQ(root.get_child(u'a'), aRaw);
    EXPECT_EQ(aRaw->Parent(), &root);
    EXPECT_EQ(aRaw->ToString(), "a");
    EXPECT_EQ(root.get_child(u'ø')->ToString(), u"ø"_qs);

    QSet<QChar> letters;
    for (const auto& [letter, child] : root.ChildrenPairs()) {
        EXPECT_EQ(child->Letter(), letter);
        letters.insert(letter);
    }
    EXPECT_EQ(letters, (QSet<QChar>{u'a', u'ø'}));

    aRaw->SetFail(&root);
    EXPECT_EQ(aRaw->Fail(), &root);
    // Data is a shared tuple whose Value2 is the number the word was added with.
    aRaw->SetData(std::make_shared<vonk::TTuple<QString, int32_t>>("a", 5));
    EXPECT_EQ(aRaw->Data()->Value2(), 5);
}

// A second set_child for a letter already present throws runtime_error, naming the letter in
// UTF-8. The first child stays, and the count stays at one.
TEST(TrieNodeTest, SecondChildForOneLetterIsRefusedAndChangesNothing) {
    struct TCase {
        QChar Letter;
        std::string Message;
    };
    const TCase cases[] = {
        {u'x', "Can't add node \"x\" to the dictionary second time"},
        {u'ø', "Can't add node \"\xC3\xB8\" to the dictionary second time"},
    };
    for (const TCase& c : cases) {
        TTrieNode root;
        auto first = std::make_unique<TTrieNode>(c.Letter, &root);
        TTrieNode* firstRaw = first.get();
        root.set_child(c.Letter, std::move(first));
        try {
            root.set_child(c.Letter, std::make_unique<TTrieNode>(c.Letter, &root));
            ADD_FAILURE() << "a second child for one letter must be refused";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
        EXPECT_EQ(root.get_child(c.Letter), firstRaw);
        int count = 0;
        for (const auto& pair : root.ChildrenPairs()) {
            (void)pair;
            ++count;
        }
        EXPECT_EQ(count, 1);
    }
}

// Adds a chain of a million nodes and more than 55,000 children of the root; c stops before the
// surrogate range. The text "aaaaaaaaaa" followed by "éz" holds only the stored "éz", at position
// 10, with data 0xE9.
TEST(TrieNodeTest, VeryDeepAndWideTreesAreFreedWithoutRecursion) {
    // A recursive destructor would overflow the stack on a word this long.
    QString word(1'000'000, u'a');
    word[500'000] = u'b';
    TTrie trie(true, true);
    trie.Add(word, 1);
    for (char16_t c = 1; c < 0xD800; ++c) {
        trie.Add(QString(QChar(c)) + QChar(u'z'), c);
    }
    trie.Build();
    TReports found = RunFind(trie, QString(word.left(10)) + u"\u00E9z"_qs, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], TReport(u"\u00E9z"_qs, 0xE9, 10));
}

// Traces the report order. For "aaa" with a, aa and aaa stored, the reports are a at 0 (end 1),
// then aa at 0 and a at 1 (end 2), then aaa, aa and a (end 3). White space in the text maps to a
// space, and U+2010 to U+2015 map to a hyphen-minus. U+200B and U+2212 do not, so they never
// match. Stored dashes, tabs or no-break spaces never match, because text units are mapped before
// they are compared.
TEST(TrieTest, FindAndWholeWordsTable) {
    const TFindCase cases[] = {
        {"stored lower-cased, found in any case",
         kDanish,
         u"ÅBEN"_qs,
         {{u"åben"_qs, 7, 0}},
         {{u"åben"_qs, 7, 0}}},
        {"empty text", kDanish, "", {}, {}},
        {"empty word is never reported", {{"", 1}, {"a", 2}}, "a", {{"a", 2, 0}}, {{"a", 2, 0}}},
        {"shorter first by end, longest first at one end",
         kDanish,
         u"åben dialog"_qs,
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}},
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}}},
        {"overlapping words are both found, neither whole",
         {{"ab", 1}, {"bc", 2}},
         "abc",
         {{"ab", 1, 0}, {"bc", 2, 1}},
         {}},
        {"nested words all reported",
         {{"a", 1}, {"aa", 2}, {"aaa", 3}},
         "aaa",
         {{"a", 1, 0}, {"aa", 2, 0}, {"a", 1, 1}, {"aaa", 3, 0}, {"aa", 2, 1}, {"a", 1, 2}},
         {{"aaa", 3, 0}}},
        {"no-break space matches the space",
         kDanish,
         u"åben\u00A0dialog"_qs,
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}},
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}}},
        {"line feed matches the space",
         kDanish,
         u"åben\ndialog"_qs,
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}},
         {{u"åben"_qs, 7, 0}, {u"åben dialog"_qs, 8, 0}, {"dialog", 9, 5}}},
        {"CR LF is two white spaces",
         kDanish,
         u"åben\r\ndialog"_qs,
         {{u"åben"_qs, 7, 0}, {"dialog", 9, 6}},
         {{u"åben"_qs, 7, 0}, {"dialog", 9, 6}}},
        {"other white space: tab, U+0085, U+2028, U+3000",
         {{"a b", 1}},
         u"a\tb a\u0085b a\u2028b a\u3000b a\u200Bb"_qs,
         {{"a b", 1, 0}, {"a b", 1, 4}, {"a b", 1, 8}, {"a b", 1, 12}},
         {{"a b", 1, 0}, {"a b", 1, 4}, {"a b", 1, 8}, {"a b", 1, 12}}},
        {"dashes match a hyphen-minus",
         {{"e-mail", 3}},
         u"e\u2013mail e\u2010mail e\u2015mail e-mail e\u2212mail"_qs,
         {{"e-mail", 3, 0}, {"e-mail", 3, 7}, {"e-mail", 3, 14}, {"e-mail", 3, 21}},
         {{"e-mail", 3, 0}, {"e-mail", 3, 7}, {"e-mail", 3, 14}, {"e-mail", 3, 21}}},
        {"stored dash, tab or no-break space never matches",
         {{u"e\u2013mail"_qs, 1}, {"a\tb", 2}, {u"c\u00A0d"_qs, 3}},
         u"e\u2013mail e-mail a\tb a b c\u00A0d c d"_qs,
         {},
         {}},
        {"whole words: splitters around or the text's ends",
         {{"hus", 12}},
         u"hus (hus) hus-båd hus_ hus. «hus» ‘hus’ hus"_qs,
         {{"hus", 12, 0},
          {"hus", 12, 5},
          {"hus", 12, 10},
          {"hus", 12, 18},
          {"hus", 12, 23},
          {"hus", 12, 29},
          {"hus", 12, 35},
          {"hus", 12, 40}},
         {{"hus", 12, 0},
          {"hus", 12, 5},
          {"hus", 12, 10},
          {"hus", 12, 18},
          {"hus", 12, 23},
          {"hus", 12, 29},
          {"hus", 12, 35},
          {"hus", 12, 40}}},
        {"not whole: letters, digits, symbols around",
         {{"hus", 12}},
         "husk hus2 hus+ hus= hus$ 2hus hus^ |hus",
         {{"hus", 12, 0},
          {"hus", 12, 5},
          {"hus", 12, 10},
          {"hus", 12, 15},
          {"hus", 12, 20},
          {"hus", 12, 26},
          {"hus", 12, 30},
          {"hus", 12, 36}},
         {}},
        {"neighbours are read from the text unchanged",
         {{"b", 1}},
         u"a\u2013b\u00ADc\u00E9b"_qs,
         {{"b", 1, 2}, {"b", 1, 6}},
         {{"b", 1, 2}}},
        {"a letter whose lowering is longer than one unit stays",
         {{u"İstanbul"_qs, 4}},
         u"İSTANBUL istanbul"_qs,
         {{u"İstanbul"_qs, 4, 0}},
         {{u"İstanbul"_qs, 4, 0}}},
        {"surrogate halves are letters of their own",
         {{u"\U0001F600"_qs, 1}, {u"\xD83D"_qs, 2}},
         u"x\U0001F600\U0001F601"_qs,
         {{u"\xD83D"_qs, 2, 1}, {u"\U0001F600"_qs, 1, 1}, {u"\xD83D"_qs, 2, 3}},
         {}},
    };
    // Find and FindWholeWords run on the same trie, so each Whole list is a subset of its Find
    // list.
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto trie = MakeTrie(c.Words);
        EXPECT_EQ(RunFind(*trie, c.Text, false), c.Find);
        EXPECT_EQ(RunFind(*trie, c.Text, true), c.Whole);
    }
}

// Lower alone stores "hus" and matches only lower-case text. Case-insensitive search always lowers
// the stored words too, as AutoTransformTrieWordsToLowCase shows.
TEST(TrieTest, CaseSwitchesDecideWhatIsStoredAndMatched) {
    struct TCase {
        bool Lower;
        bool Ci;
        QString Text;
        TReports Expected;
    };
    const TCase cases[] = {
        {false, false, "Hus hus HUS", {{"Hus", 1, 0}}},
        {true, false, "Hus hus HUS", {{"hus", 1, 4}}},
        {false, true, "Hus hus HUS", {{"hus", 1, 0}, {"hus", 1, 4}, {"hus", 1, 8}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Lower << c.Ci);
        auto trie = MakeTrie({{"Hus", 1}}, c.Lower, c.Ci);
        EXPECT_EQ(trie->CaseInsensitiveSearch(), c.Ci);
        EXPECT_EQ(trie->AutoTransformTrieWordsToLowCase(), c.Lower || c.Ci);
        EXPECT_EQ(RunFind(*trie, c.Text, false), c.Expected);
    }
}

// "HUS" added again replaces the pair of "hus" and frees the old one: a search that still read the
// old word would be a use-after-free that only AddressSanitizer reports (the freed text often
// still reads "hus"), so this test catches that only in the sanitizer build.
TEST(TrieTest, BuildAgainAfterMoreAddsSeesEveryWord) {
    TTrie trie(true, true);
    for (const auto& [w, d] : kDanish) {
        trie.Add(w, d);
    }
    trie.Build();
    EXPECT_EQ(RunFind(trie, "hus", false), (TReports{{"hus", 12, 0}}));

    trie.Add("HUS", 13);
    trie.Add("ben", 20);
    trie.Add(u"åbent hus"_qs, 21);
    EXPECT_THROW(trie.Find("hus", [](const QString&, int32_t, int32_t) {}), std::logic_error);
    EXPECT_THROW(TTrie::FindWholeWords(trie, "hus", {}), std::logic_error);
    trie.Build();
    EXPECT_EQ(
        RunFind(trie, u"Åbent hus"_qs, false),
        (TReports{{u"åben"_qs, 7, 0}, {"ben", 20, 1}, {u"åbent hus"_qs, 21, 0}, {"hus", 13, 6}}));
    // A second Build with no adds between must give the same result.
    trie.Build();
    EXPECT_EQ(RunFind(trie, "hus", false), (TReports{{"hus", 13, 0}}));
}

// Searching before any Build throws, but after it an empty callback is accepted.
TEST(TrieTest, NeverBuiltTrieRefusesToSearchButEmptyCallbackIsFine) {
    TTrie trie(true, true);
    EXPECT_THROW(trie.Find("a", [](const QString&, int32_t, int32_t) {}), std::logic_error);
    trie.Build();
    EXPECT_NO_THROW(trie.Find("a", {}));
    EXPECT_TRUE(RunFind(trie, "a", false).empty());
}

// A found word is linked only where the text reads as it: equal but for letter case.
TEST(TrieTest, ReadsAsIsEqualButForLetterCase) {
    struct TCase {
        QString Word;
        QString Text;
        bool Reads;
    };
    const TCase cases[] = {
        {"hus", "hus", true},
        {"hus", "HuS", true},
        {u"åben dialog"_qs, u"ÅBEN Dialog"_qs, true},
        {u"İstanbul"_qs, u"İSTANBUL"_qs, true},
        {"hus", "hu", false},
        {"hus", "husk", false},
        {u"åben dialog"_qs, u"åben\ndialog"_qs, false},
        {u"åben dialog"_qs, u"åben\u00A0dialog"_qs, false},
        {"e-mail", u"e\u2013mail"_qs, false},
        {"a&b", "a&amp;b", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        auto trie = MakeTrie({{c.Word, 1}, {"x", 2}});
        int32_t index = -1;
        // The index of a word is found by its data, 1, so the test does not depend on the order in
        // which words are numbered.
        for (int32_t i = 0; i < trie->WordCount(); ++i) {
            index = trie->WordData(i) == 1 ? i : index;
        }
        ASSERT_GE(index, 0);
        EXPECT_EQ(trie->ReadsAs(c.Text, index), c.Reads);
    }
}

// Within Latin-1 the splitters are exactly these ranges, and no unit is a dash. For example, 0x24
// "$" is not a splitter, which is why "hus$" was not whole above.
TEST(TrieTest, DashAndSplitterClassesCoverLatin1Exactly) {
    // U+0000..U+00FF splitters, as ranges.
    const std::pair<int, int> ranges[] = {{0x00, 0x23}, {0x25, 0x2A}, {0x2C, 0x2F}, {0x3A, 0x3A},
                                          {0x3B, 0x3B}, {0x3F, 0x3F}, {0x40, 0x40}, {0x5B, 0x5D},
                                          {0x5F, 0x5F}, {0x7B, 0x7B}, {0x7D, 0x7D}, {0x7F, 0xA1},
                                          {0xA7, 0xA7}, {0xAB, 0xAB}, {0xAD, 0xAD}, {0xB6, 0xB6},
                                          {0xB7, 0xB7}, {0xBB, 0xBB}, {0xBF, 0xBF}};
    for (int u = 0; u <= 0xFF; ++u) {
        bool expected = false;
        for (const auto& [first, last] : ranges) {
            expected = expected || (u >= first && u <= last);
        }
        EXPECT_EQ(TTrie::isSplitter(QChar(char16_t(u))), expected) << "U+" << std::hex << u;
        EXPECT_FALSE(TTrie::isDash(QChar(char16_t(u)))) << "U+" << std::hex << u;
    }
    struct TCase {
        char16_t Unit;
        bool Dash;
        bool Splitter;
    };
    // U+2010, U+2013 and U+2015 are dashes and splitters both. U+2212 and U+200B are neither, and
    // surrogate halves are not splitters.
    const TCase above[] = {
        {0x2010, true, true},   {0x2013, true, true},   {0x2015, true, true},
        {0x2016, false, true},  {0x200F, false, false}, {0x2018, false, true},
        {0x300C, false, true},  {0x2028, false, true},  {0x2029, false, true},
        {0x3000, false, true},  {0x1680, false, true},  {0x200B, false, false},
        {0x20AC, false, false}, {0x2212, false, false}, {0x0100, false, false},
        {0xD83D, false, false}, {0xDE00, false, false}, {0x0301, false, false},
        {0x0660, false, false}, {0xFF0C, false, true},
    };
    for (const TCase& c : above) {
        EXPECT_EQ(TTrie::isDash(QChar(c.Unit)), c.Dash) << "U+" << std::hex << int(c.Unit);
        EXPECT_EQ(TTrie::isSplitter(QChar(c.Unit)), c.Splitter) << "U+" << std::hex << int(c.Unit);
    }
}

// ---- Checks against straightforward definitions on random inputs ----

namespace {

// The reference mapping of one text unit, lowered first when searching case-insensitively. The
// units 9 to 13, space, U+0085 and U+00A0 become a space, and so do Unicode space, line and
// paragraph separators above Latin-1. U+2010 to U+2015 become "-". So U+2014 maps to "-", and
// U+200B stays as it is.
char16_t MapUnit(char16_t u, bool ci) {
    if (ci) {
        u = QChar(u).toLower().unicode();
    }
    const bool white = (u >= 9 && u <= 13) || u == 0x20 || u == 0x85 || u == 0xA0 ||
                       (u > 0xFF && (QChar(u).category() == QChar::Separator_Space ||
                                     QChar(u).category() == QChar::Separator_Line ||
                                     QChar(u).category() == QChar::Separator_Paragraph));
    if (white) {
        return u' ';
    }
    if (u >= 0x2010 && u <= 0x2015) {
        return u'-';
    }
    return u;
}

// Every stored word that ends at each position, longest first.
TReports NaiveFind(const QMap<QString, int32_t>& stored, const QString& text, bool ci) {
    std::vector<std::pair<QString, int32_t>> byLength;
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (!it.key().isEmpty()) {
            byLength.emplace_back(it.key(), it.value());
        }
    }
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    TReports out;
    for (qsizetype end = 1; end <= text.size(); ++end) {
        for (const auto& [w, d] : byLength) {
            const qsizetype start = end - w.size();
            if (start < 0) {
                continue;
            }
            bool same = true;
            for (qsizetype k = 0; k < w.size() && same; ++k) {
                same = MapUnit(text[start + k].unicode(), ci) == w[k].unicode();
            }
            if (same) {
                out.emplace_back(w, d, int32_t(start));
            }
        }
    }
    return out;
}

// Lowers unit by unit, so the length never changes, as NaiveFind's start arithmetic needs.
QString Lowered(const QString& s) {
    QString out = s;
    for (QChar& c : out) {
        c = c.toLower();
    }
    return out;
}

// The prefix each node spells, and the longest proper suffix of it that is also a node.
void CheckFailLinks(const TTrie& trie) {
    QHash<const TTrieNode*, QString> prefix;
    QHash<QString, const TTrieNode*> byPrefix;
    std::vector<const TTrieNode*> pending{&trie.Root()};
    prefix.insert(&trie.Root(), QString());
    byPrefix.insert(QString(), &trie.Root());
    while (!pending.empty()) {
        const TTrieNode* n = pending.back();
        pending.pop_back();
        for (const auto& [letter, child] : n->ChildrenPairs()) {
            ASSERT_EQ(child->Parent(), n);
            prefix.insert(child, prefix.value(n) + letter);
            byPrefix.insert(prefix.value(child), child);
            pending.push_back(child);
        }
    }
    EXPECT_EQ(trie.Root().Fail(), &trie.Root());
    for (auto it = prefix.begin(); it != prefix.end(); ++it) {
        if (it.key() == &trie.Root()) {
            continue;
        }
        const TTrieNode* expected = &trie.Root();
        for (qsizetype cut = 1; cut < it.value().size(); ++cut) {
            if (const TTrieNode* n = byPrefix.value(it.value().mid(cut))) {
                expected = n;
                break;
            }
        }
        ASSERT_EQ(it.key()->Fail(), expected) << it.value().toStdString();
    }
}

}  // namespace

TEST(TriePropertyTest, FindAndWholeWordsEqualStraightforwardSearch) {
    // A fixed seed makes each failing text reproducible.
    std::mt19937 rng(20261212);
    const QString wordUnits = u"abAB -\u2013\t\u00A0åÅ"_qs;
    const QString textUnits = u"abAB -.\u2013\u2014\t\n\r\u00A0åÅ2"_qs;
    // The arguments come as (from, max, min) but are passed to RandomText as (min, max).
    auto pick = [&](const QString& from, int maxLen, int minLen) {
        return quorvel::test::RandomText(rng, from, minLen, maxLen);
    };
    for (int round = 0; round < 1500; ++round) {
        // Two rounds in three search case-insensitively; lowering is on for those and for even
        // rounds.
        const bool ci = round % 3 != 0;
        const bool lower = ci || round % 2 == 0;
        TTrie trie(lower, ci);
        QMap<QString, int32_t> stored;
        auto addSome = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const QString w = pick(wordUnits, 5, 0);
                const int32_t d = std::uniform_int_distribution<int32_t>(-5, 1000)(rng);
                trie.Add(w, d);
                // Kept in stored form, and a repeated key takes the newer data, just as a rebuilt
                // trie does.
                stored.insert(lower ? Lowered(w) : w, d);
            }
        };
        addSome(std::uniform_int_distribution<int>(0, 8)(rng));
        // The second phase adds one to four words to a built trie and builds again, covering a
        // rebuild after more adds.
        for (int phase = 0; phase < 2; ++phase) {
            trie.Build();
            CheckFailLinks(trie);
            for (int t = 0; t < 4; ++t) {
                const QString text = pick(textUnits, 40, 0);
                const TReports expected = NaiveFind(stored, text, ci);
                ASSERT_EQ(RunFind(trie, text, false), expected) << text.toStdString();
                TReports whole;
                for (const auto& [w, d, p] : expected) {
                    const qsizetype end = p + w.size();
                    // A report is whole when both neighbours, read from the raw text, are
                    // splitters or lie past an end.
                    if ((p == 0 || TTrie::isSplitter(text[p - 1])) &&
                        (end >= text.size() || TTrie::isSplitter(text[end]))) {
                        whole.emplace_back(w, d, p);
                    }
                }
                ASSERT_EQ(RunFind(trie, text, true), whole) << text.toStdString();
            }
            addSome(std::uniform_int_distribution<int>(1, 4)(rng));
        }
    }
}

TEST(TriePropertyTest, LargeAlphabetKeepsTablesSmallAndSearchesExact) {
    // 3000 letters of the CJK block, each starting five two-letter words and one phrase.
    TTrie trie(true, true);
    QMap<QString, int32_t> stored;
    // Indices wrap at 3000, so every letter stays within the first 3000 units from U+4E00.
    auto letter = [](int i) { return QChar(char16_t(0x4E00 + i % 3000)); };
    for (int a = 0; a < 3000; ++a) {
        for (int k = 0; k < 5; ++k) {
            // The second letters a*7+k*13 differ for each k at one a. The phrase adds a three-unit
            // word with a space.
            const QString w = QString(letter(a)) + letter(a * 7 + k * 13);
            trie.Add(w, a * 5 + k);
            stored.insert(w, a * 5 + k);
        }
        const QString phrase = QString(letter(a)) + u' ' + letter(a + 1);
        trie.Add(phrase, -a);
        stored.insert(phrase, -a);
    }
    trie.Build();
    // One row per state would take 3000 classes x 4 bytes each.
    EXPECT_LT(trie.SearchTableBytes(), std::size_t(2) << 20);

    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        QString text;
        for (int i = 0; i < 300; ++i) {
            const int r = std::uniform_int_distribution<int>(0, 9)(rng);
            text += r == 0 ? QChar(u' ') : r == 1 ? QChar(u'.') : letter(int(rng() % 3000));
        }
        // Every stored word ending at each position, longest first, by looking the text up.
        TReports expected;
        for (qsizetype end = 1; end <= text.size(); ++end) {
            // Stored words are two or three units long, so looking up every piece of length 3 down
            // to 1 at each end gives all reports, longest first.
            for (qsizetype length = std::min<qsizetype>(3, end); length >= 1; --length) {
                QString piece;
                for (qsizetype k = end - length; k < end; ++k) {
                    piece += QChar(MapUnit(text[k].unicode(), true));
                }
                if (stored.contains(piece)) {
                    expected.emplace_back(piece, stored.value(piece), int32_t(end - length));
                }
            }
        }
        ASSERT_EQ(RunFind(trie, text, false), expected);
    }
}
