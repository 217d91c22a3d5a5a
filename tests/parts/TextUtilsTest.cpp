/*
 * Checks TTextUtils::ConvertToHtml, which escapes text, links each whole word a TTrie finds and
 * turns line feeds into <br/>. It is held against fixed pages and against ReferenceConvert, a slow
 * literal rebuild of the same steps. The reference escapes while flagging entity units and
 * searches an ASCII-lowered copy of equal length. It drops finds that touch markup, sorts finds by
 * descending start, and replaces each one only if its units still match ignoring case. Then it
 * rewrites line breaks and optionally wraps the page. Table tests fix single rules; property tests
 * with fixed seeds compare random and long texts, with and without generated replacements.
 */
#include <gtest/gtest.h>

#include "support/RandomText.h"
#include "support/TrieFixtures.h"

#include <QList>
#include <random>
#include <stdexcept>
#include <vector>

#include "ServerConfig.h"
#include "parts/AhoCorasick.h"
#include "parts/TextUtils.h"

using parts::TTextUtils;
using parts::TTrie;
using TWordInText = TTextUtils::TWordInText;

namespace {

// Frame added when addMetaAndBody is true; the placeholder stays in the output as written, as the
// byte-for-byte test shows.
const QString kPrefix = QStringLiteral(
    "<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.wh {  background-color: yellow; "
    "}.txt {  font-size: $$QUORVEL_FONT_SIZE$$%; font-family: Verdana, Arial, Helvetica, "
    "sans-serif;}</style></head><body>");
const QString kSuffix = QStringLiteral("</span></body>");

using quorvel::test::MakeTrie;
using quorvel::test::TWords;

// Default replacement for a find: a link with the word's id and the occurrence's own text.
QString Link(int32_t id, const QString& text) {
    return "<a href=\"file:///" + QString::number(id) + "\" class=\"wh\">" + text + "</a>";
}

// The conversion done literally: escape, search, sort, then remove and insert on the text itself.
bool SameButCase(const QString& a, const QString& b) {
    // Compares unit by unit with QChar::toLower, which confirms that the original units still sit
    // where the find was made; a span already rewritten by an earlier replacement fails. Different
    // lengths never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].toLower() != b[i].toLower()) {
            return false;
        }
    }
    return true;
}

// Quicksort into descending WordPos0, so later starts are replaced first and the positions of
// earlier finds stay valid. Finds with the same start get no defined order, and the "same start"
// table case relies on the order this scheme gives.
void ReferenceSort(QList<TWordInText>& list, qsizetype lo, qsizetype hi) {
    auto compare = [](const TWordInText& a, const TWordInText& b) {
        // Positive when b starts later, which puts b first: starts 4 and 8 come out as 8, 4.
        return b.WordPos0 - a.WordPos0;
    };
    while (lo < hi) {
        // Two elements are ordered directly, without partitioning.
        if (hi - lo == 1) {
            if (compare(list[lo], list[hi]) > 0) {
                list.swapItemsAt(lo, hi);
            }
            return;
        }
        const TWordInText pivot = list[lo + (hi - lo) / 2];
        qsizetype i = lo;
        qsizetype j = hi;
        do {
            while (compare(list[i], pivot) < 0) {
                ++i;
            }
            while (compare(list[j], pivot) > 0) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    list.swapItemsAt(i, j);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing into the smaller side and looping on the larger one keeps the recursion depth
        // logarithmic.
        if (j - lo > hi - i) {
            if (i < hi) {
                ReferenceSort(list, i, hi);
            }
            hi = j;
        } else {
            if (lo < j) {
                ReferenceSort(list, lo, j);
            }
            lo = i;
        }
    }
}

// The escape as literal replacements; markup[i] tells whether unit i of the result belongs to an
// entity the escape wrote.
QString ReferenceEscape(const QString& src, QList<bool>& markup) {
    QString r;
    for (const QChar c : src) {
        const QString piece = c == u'&'   ? QString("&amp;")
                              : c == u'<' ? QString("&lt;")
                              : c == u'>' ? QString("&gt;")
                                          : QString(c);
        r += piece;
        // One flag per unit of the piece: every unit of an entity is true, and a copied unit is
        // false. For example "a<" gives "a&lt;" with flags false, true, true, true, true.
        markup.append(QList<bool>(piece.size(), piece.size() > 1));
    }
    return r;
}

// A find that covers a unit of an entity was found in the page's markup, not in the user's text.
bool InMarkup(const QList<bool>& markup, const TWordInText& e) {
    // Any flagged unit in the find's span rejects it. So "lt" inside an escaped "<" is never
    // linked, while a user-typed "&lt;" escapes to "&amp;lt;", whose "lt" units are unflagged and
    // get linked.
    for (qsizetype i = e.WordPos0; i < e.WordPos0 + e.WordText.size(); ++i) {
        if (markup[i]) {
            return true;
        }
    }
    return false;
}

QString ReferenceConvert(const QString& src, const TTrie& trie, bool addMetaAndBody,
                         const TTextUtils::TGenerateLocaleUrl& generate = {}) {
    QList<bool> markup;
    QString r = ReferenceEscape(src, markup);
    QString s = r;
    for (QChar& c : s) {
        // Only ASCII capitals are lowered, one unit for one, so every position found in s indexes
        // r directly.
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + 32);
        }
    }
    QList<TWordInText> list;
    TTrie::FindWholeWords(trie, s, [&](const QString& w, int32_t id, int32_t pos) {
        const TWordInText e = TWordInText::Create(w, id, pos);
        if (!InMarkup(markup, e)) {
            list.append(e);
        }
    });
    // Sorting needs at least two finds; ReferenceSort takes inclusive bounds.
    if (list.size() >= 2) {
        ReferenceSort(list, 0, list.size() - 1);
    }
    for (const TWordInText& e : list) {
        const QString o = r.mid(e.WordPos0, e.WordText.size());
        // Drops a find whose span a later-starting replacement already changed. For "god morgen",
        // with "morgen" linked first, the span at 0 reads "god <a hre", so the phrase is skipped.
        if (!SameButCase(o, e.WordText)) {
            continue;
        }
        r.remove(e.WordPos0, e.WordText.size());
        // An empty generator means the default link; generated text is inserted as is, without
        // escaping.
        r.insert(e.WordPos0, generate ? generate(e, o) : Link(e.WordId, o));
    }
    // Line breaks are rewritten after insertion, so CR and LF inside replacements count too. CRLF
    // is replaced first so it gives a single <br/>, and a lone CR stays.
    r.replace("\r\n", "<br/>");
    r.replace("\n", "<br/>");
    return addMetaAndBody ? kPrefix + r + kSuffix : r;
}

}  // namespace

TEST(TextUtilsTest, WorkedExampleByteForByte) {
    auto trie = MakeTrie({{u"Åben"_qs, 7}, {"hus", 12}});
    const QString src = u"Døren er ÅBEN.\r\nHUS & have"_qs;
    const QString body =
        u"Døren er "_qs + Link(7, u"ÅBEN"_qs) + ".<br/>" + Link(12, "HUS") + " &amp; have";
    EXPECT_EQ(TTextUtils::ConvertToHtml(src, *trie, false), body);
    // The expected page is given as UTF-8 bytes, which checks the encoded output too; the literal
    // is split after a hex escape so the letters that follow are not read as more hex digits.
    const std::string page =
        "<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.wh {  background-color: "
        "yellow; }.txt {  font-size: $$QUORVEL_FONT_SIZE$$%; font-family: Verdana, Arial, "
        "Helvetica, sans-serif;}</style></head><body>D\xC3\xB8ren er <a href=\"file:///7\" "
        "class=\"wh\">\xC3\x85"
        "BEN</a>.<br/><a href=\"file:///12\" class=\"wh\">HUS</a> "
        "&amp; have</span></body>";
    EXPECT_EQ(TTextUtils::ConvertToHtml(src, *trie, true).toUtf8().toStdString(), page);
}

TEST(TextUtilsTest, ConversionTable) {
    struct TCase {
        const char* Name;
        TWords Words;
        QString Src;
        QString Body;
    };
    const TWords aaben = {{u"åben"_qs, 7}, {u"åben dialog"_qs, 8}};
    const TCase cases[] = {
        {"empty text", aaben, "", ""},
        {"same start: the first after the sort wins", aaben, u"åben dialog"_qs,
         Link(7, u"åben"_qs) + " dialog"},
        {"four finds, two at one start",
         {{"ligegyldige", 1}, {u"åben"_qs, 7}, {u"åben dialog"_qs, 8}},
         u"There are some known words: 1) ligegyldige 2) åben 3) åben dialog"_qs,
         "There are some known words: 1) " + Link(1, "ligegyldige") + " 2) " + Link(7, u"åben"_qs) +
             " 3) " + Link(8, u"åben dialog"_qs)},
        {"of overlapping words the later start is linked",
         {{"god morgen", 3}, {"morgen", 4}},
         "god morgen",
         "god " + Link(4, "morgen")},
        {"entities are splitters around a word",
         {{"hus", 12}},
         "<hus>",
         "&lt;" + Link(12, "hus") + "&gt;"},
        {"symbols are no splitters", {{"hus", 12}}, "hus= hus+", "hus= hus+"},
        {"quotes pass unchanged",
         {{"hus", 12}},
         "\"hus\" 'hus'",
         "\"" + Link(12, "hus") + "\" '" + Link(12, "hus") + "'"},
        {"a phrase found across a line feed is not linked",
         {{u"åben dialog"_qs, 8}},
         u"åben\ndialog"_qs,
         u"åben<br/>dialog"_qs},
        {"lone CR stays, LF CR keeps the CR", {}, "a\rb\n\rc\r\n\r", "a\rb<br/>\rc<br/>\r"},
        {"words holding an entity character are never linked",
         {{"a&b", 1}, {"<i>", 2}, {"x>y", 3}},
         "a&b <i> x>y",
         "a&amp;b &lt;i&gt; x&gt;y"},
        {"link text keeps the text's own case",
         {{"hus", -12}},
         u"HUS Hus"_qs,
         Link(-12, "HUS") + " " + Link(-12, "Hus")},
        {"a dash in the text is found but not linked",
         {{"e-mail", 5}},
         u"e\u2013mail e-mail"_qs,
         u"e\u2013mail "_qs + Link(5, "e-mail")},
        {"lowering that is not one unit is left alone",
         {{u"İstanbul"_qs, 4}},
         u"İSTANBUL"_qs,
         Link(4, u"İSTANBUL"_qs)},
    };
    // The general rewrite must write the same page when its replacement is the default link,
    // and the literal one for a replacement of its own.
    const TTextUtils::TGenerateLocaleUrl defaultLink = [](const TWordInText& w, const QString& o) {
        return Link(w.WordId, o);
    };
    // Includes WordPos0 and upper-cases the occurrence, so a replacement at the wrong place or
    // with the wrong text changes the page.
    const TTextUtils::TGenerateLocaleUrl bracketed = [](const TWordInText& w, const QString& o) {
        return "[" + QString::number(w.WordPos0) + ":" + o.toUpper() + "]";
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto trie = MakeTrie(c.Words);
        const QString body = TTextUtils::ConvertToHtml(c.Src, *trie, false);
        EXPECT_EQ(body, c.Body);
        // Each case is checked against both the fixed body and the reference, so the table also
        // checks the reference itself.
        EXPECT_EQ(body, ReferenceConvert(c.Src, *trie, false));
        EXPECT_EQ(TTextUtils::ConvertToHtml(c.Src, *trie, true), kPrefix + c.Body + kSuffix);
        // Passing the default link as a generator must give the same page as passing none.
        EXPECT_EQ(TTextUtils::ConvertToHtml(c.Src, *trie, false, defaultLink), c.Body);
        EXPECT_EQ(TTextUtils::ConvertToHtml(c.Src, *trie, true, bracketed),
                  ReferenceConvert(c.Src, *trie, true, bracketed));
    }
}

// Stored words that spell part of an entity ("amp", "lt", "gt") are linked where the user wrote
// them and never inside the entities of "&", "<" and ">", which stay whole.
TEST(TextUtilsTest, WordsAreFoundInTheUsersTextNeverInsideEntities) {
    struct TCase {
        const char* Name;
        QString Src;
        QString Body;
    };
    const TCase cases[] = {
        {"an ampersand alone", "a & b", "a &amp; b"},
        {"the word beside an ampersand", "amp & amp", Link(1, "amp") + " &amp; " + Link(1, "amp")},
        {"angle brackets around a word", "<lt> >gt<",
         "&lt;" + Link(2, "lt") + "&gt; &gt;" + Link(3, "gt") + "&lt;"},
        {"an entity the user typed", "&amp; &lt;",
         "&amp;" + Link(1, "amp") + "; &amp;" + Link(2, "lt") + ";"},
        {"brackets alone", "< > <> &&", "&lt; &gt; &lt;&gt; &amp;&amp;"},
        {"overlapping words beside an ampersand", "amp lt & gt",
         Link(1, "amp") + " " + Link(2, "lt") + " &amp; " + Link(3, "gt")},
        {"words between entities", "<amp lt>",
         "&lt;" + Link(1, "amp") + " " + Link(2, "lt") + "&gt;"},
    };
    const auto trie = MakeTrie({{"amp", 1}, {"lt", 2}, {"gt", 3}, {"amp lt", 4}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TTextUtils::ConvertToHtml(c.Src, *trie, false), c.Body);
        EXPECT_EQ(TTextUtils::ConvertToHtml(
                      c.Src, *trie, false,
                      [](const TWordInText& w, const QString& o) { return Link(w.WordId, o); }),
                  c.Body);
        // The reference must agree too, which checks its markup flags on these entity cases.
        EXPECT_EQ(ReferenceConvert(c.Src, *trie, false), c.Body);
    }
}

TEST(TextUtilsTest, GeneratedReplacementStandsInPlaceAndGoesThroughLineBreaks) {
    auto trie = MakeTrie({{"hus", 12}, {"god morgen", 3}, {"morgen", 4}});
    std::vector<std::tuple<QString, int32_t, int32_t, QString>> calls;
    const QString body = TTextUtils::ConvertToHtml(
        "HUS\ngod morgen", *trie, false, [&](const TWordInText& w, const QString& occurrence) {
            calls.emplace_back(w.WordText, w.WordId, w.WordPos0, occurrence);
            return occurrence + "\r\n" + QString::number(w.WordId) + "\r";
        });
    // The replacement keeps "morgen" readable, so the phrase is replaced around it; a CR at the
    // end of a replacement pairs with the LF after it.
    EXPECT_EQ(body, "HUS<br/>12<br/>god morgen<br/>3\r<br/>4\r");
    // Calls come in descending start order: morgen at 8, then god morgen at 4, then hus at 0. The
    // phrase still matches because morgen's replacement begins with "morgen" and the phrase spans
    // only 10 units.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_tuple(QString("morgen"), 4, 8, QString("morgen")));
    EXPECT_EQ(calls[1], std::make_tuple(QString("god morgen"), 3, 4, QString("god morgen")));
    EXPECT_EQ(calls[2], std::make_tuple(QString("hus"), 12, 0, QString("HUS")));
}

TEST(TextUtilsTest, GeneratorFailureReachesTheCaller) {
    auto trie = MakeTrie({{"hus", 12}});
    EXPECT_THROW(TTextUtils::ConvertToHtml("hus", *trie, true,
                                           [](const TWordInText&, const QString&) -> QString {
                                               throw std::runtime_error("no address");
                                           }),
                 std::runtime_error);
}

TEST(TextUtilsTest, VideoAddressAndFoundWordRecord) {
    // The id goes into the path unencoded: a space stays a space.
    EXPECT_EQ(TTextUtils::GetUrlByLocalUrl("12"), QString(qv::kServerUrl) + "/video/12.mp4");
    EXPECT_EQ(TTextUtils::GetUrlByLocalUrl("a b"), QString(qv::kServerUrl) + "/video/a b.mp4");
    // Create stores text, id and start as given, a negative id included.
    const TWordInText w = TWordInText::Create(u"åben"_qs, -7, 42);
    EXPECT_EQ(w.WordText, u"åben"_qs);
    EXPECT_EQ(w.WordId, -7);
    EXPECT_EQ(w.WordPos0, 42);
}

TEST(TextUtilsPropertyTest, FastConversionEqualsLiteralSteps) {
    // A fixed seed makes every failing round reproducible from its number.
    std::mt19937 rng(5);
    // Small alphabets make random words and texts collide often; the text alphabet adds entity
    // characters, CR, LF, a no-break space, an en dash and Å.
    const QString wordUnits = u"abAB -&å"_qs;
    const QString textUnits = u"abAB -.&<>\u2013\n\r\u00A0åÅ"_qs;
    auto pick = [&](const QString& from, int minLen, int maxLen) {
        return quorvel::test::RandomText(rng, from, minLen, maxLen);
    };
    // Replacements that keep, grow, shrink or drop the occurrence, some with line breaks.
    const std::vector<TTextUtils::TGenerateLocaleUrl> generators = {
        {},
        [](const TWordInText&, const QString& o) { return o; },
        [](const TWordInText& w, const QString& o) { return o.toUpper() + w.WordText; },
        [](const TWordInText&, const QString& o) { return o.left(1); },
        [](const TWordInText&, const QString&) { return QString(); },
        [](const TWordInText& w, const QString& o) {
            return "\n" + o + (w.WordId % 2 ? "\r" : "\r\n");
        },
        [](const TWordInText& w, const QString&) { return w.WordText + " a"; },
    };
    int linkedSomething = 0;
    for (int round = 0; round < 4000; ++round) {
        // Every fourth round builds the trie with its second flag off, the others with it on.
        const bool ci = round % 4 != 0;
        TTrie trie(true, ci);
        const int words = std::uniform_int_distribution<int>(1, 6)(rng);
        for (int i = 0; i < words; ++i) {
            trie.Add(pick(wordUnits, 1, 4), std::uniform_int_distribution<int>(-3, 30)(rng));
        }
        trie.Build();
        const QString src = pick(textUnits, 0, 30);
        // Seven generators and a frame every fifth round are coprime cycles, so each pairing comes
        // up once every 35 rounds.
        const auto& generate = generators[std::size_t(round) % generators.size()];
        const bool frame = round % 5 == 0;
        int replaced = 0;
        // counted wraps the generator only to count calls and stays empty when generate is, so the
        // default link path runs too; the reference gets the unwrapped generator.
        TTextUtils::TGenerateLocaleUrl counted;
        if (generate) {
            counted = [&](const TWordInText& w, const QString& o) {
                ++replaced;
                return generate(w, o);
            };
        }
        const QString fast = TTextUtils::ConvertToHtml(src, trie, frame, counted);
        ASSERT_EQ(fast, ReferenceConvert(src, trie, frame, generate))
            << "round " << round << " text " << src.toStdString();
        // A round counts if a generator ran or a default link appears, which guards against random
        // inputs that never link anything.
        linkedSomething += (replaced > 0 || fast.contains("<a href")) ? 1 : 0;
    }
    EXPECT_GT(linkedSomething, 1000) << "the random inputs must link words often";
}

// Texts of a few thousand units, where most links are written as whole blocks (short gaps, short
// words) and the rest exactly (long gaps and words, line breaks right before a link, the text's
// end): the page must still be the literal one.
TEST(TextUtilsPropertyTest, PagesOfManyLinksEqualLiteralSteps) {
    // Ids include the smallest and largest int32, the smallest written as -2147483647 - 1 because
    // 2147483648 alone is not an int, so links carry the widest numbers.
    const auto trie = MakeTrie({{u"hus"_qs, 12},
                                {u"åben dialog"_qs, 8},
                                {u"åben"_qs, 7},
                                {u"a"_qs, -2147483647 - 1},
                                {u"ordbogsredaktionssekretær"_qs, 2147483647},
                                {u"god morgen"_qs, 3},
                                {u"morgen"_qs, 400000},
                                {u"sekretærassisten"_qs, 16},
                                {u"sekretærassistent"_qs, 17}});
    // Near misses such as husk beside hus and sekretærassisten beside sekretærassistent, plus
    // forms in other case, test the whole-word rules.
    const QStringList words = {u"hus"_qs,
                               u"HUS"_qs,
                               u"åben"_qs,
                               u"dialog"_qs,
                               u"a"_qs,
                               u"morgen"_qs,
                               u"god"_qs,
                               u"ordbogsredaktionssekretær"_qs,
                               u"husk"_qs,
                               u"Åben"_qs,
                               u"sekretærassisten"_qs,
                               u"Sekretærassistent"_qs};
    // An empty gap lets words run together; other gaps bring entities, CR, LF and LF CR next to
    // words.
    const QStringList gaps = {u" "_qs,      u""_qs,           u"\r\n"_qs, u"\n"_qs,
                              u"\r"_qs,     u", "_qs,         u"&"_qs,    u" < "_qs,
                              u"\u00A0"_qs, u"       .  "_qs, u"\n\r"_qs};
    std::mt19937 rng(7);
    auto pick = [&](const QStringList& from) {
        return from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
    };
    for (int round = 0; round < 12; ++round) {
        QString src;
        while (src.size() < 4000) {
            src += pick(words) + pick(gaps);
        }
        const bool frame = round % 2 == 0;
        const QString page = TTextUtils::ConvertToHtml(src, *trie, frame);
        // More than 200 links show the text really exercises the linking path.
        ASSERT_GT(page.count(u"class=\"wh\""_qs), 200);
        ASSERT_EQ(page, ReferenceConvert(src, *trie, frame)) << "round " << round;
    }
}

// A long text dense in "&", "<", ">", CR and LF, with words that spell parts of the entities:
// the page, with the default links and with generated replacements, is the literal one.
TEST(TextUtilsPropertyTest, LongTextDenseInMarkupAndLineBreaksEqualsLiteralSteps) {
    const auto trie = MakeTrie(
        {{"amp", 1}, {"lt", 2}, {"gt", 3}, {"amp lt", 4}, {"br", 5}, {u"åben"_qs, 7}, {"hus", 12}});
    // Pieces glue into entity text the user typed, such as amp followed by ;, and into CR LF pairs
    // across pieces.
    const QStringList pieces = {"&",  "<",  ">",   "\r",  "\n", "\r\n", "amp",      "lt",
                                "gt", "BR", "HUS", "hus", " ",  ";",    u"Åben"_qs, "a"};
    std::mt19937 rng(3);
    QString text;
    while (text.size() < 30000) {
        text += pieces[std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(rng)];
    }
    const TTextUtils::TGenerateLocaleUrl generate = [](const TWordInText& w, const QString& o) {
        // The replacement opens with CR and closes with LF or an unescaped <, so CR LF pairs form
        // across its edges and markup enters the page after escaping.
        return "\r" + o + (w.WordId % 2 ? "\n" : "<");
    };
    for (const bool frame : {false, true}) {
        const QString page = TTextUtils::ConvertToHtml(text, *trie, frame);
        ASSERT_GT(page.count(u"class=\"wh\""_qs), 1000);
        // More than 1000 &lt; confirm the text is dense in escaped markup.
        ASSERT_GT(page.count(u"&lt;"_qs), 1000);
        ASSERT_EQ(page, ReferenceConvert(text, *trie, frame)) << "frame " << frame;
        ASSERT_EQ(TTextUtils::ConvertToHtml(text, *trie, frame, generate),
                  ReferenceConvert(text, *trie, frame, generate))
            << "frame " << frame;
    }
}
