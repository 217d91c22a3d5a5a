#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <memory>
#include <random>
#include <stdexcept>

#include "parts/BaseForms.h"
#include "parts/TextUtils.h"
#include "support/TestEnv.h"
#include "support/TrieFixtures.h"

using parts::TBaseForms;
using parts::TTextUtils;
using quorvel::test::MakeTrie;
using quorvel::test::TWords;

namespace {

// Debian's Danish dictionary, loaded once for all tests (it takes a few hundred milliseconds).
const TBaseForms& Danish() {
    static const TBaseForms forms(TBaseForms::DefaultDictionary());
    return forms;
}

QString Link(int32_t id, const QString& text) {
    return "<a href=\"file:///" + QString::number(id) + "\" class=\"wh\">" + text + "</a>";
}

QString BaseLink(int32_t id, const QString& base, const QString& text) {
    return "<a href=\"file:///" + QString::number(id) + "\" class=\"wh bf\" title=\"" + base +
           "\">" + text + "</a>";
}

// The page with every base-form and compound link replaced by its text and the rules for them
// removed.
QString WithoutBaseForms(QString page) {
    page.replace(QRegularExpression("<a [^>]*class=\"wh (bf|cp)\"[^>]*>([^<]*)</a>"), "\\2");
    return page.replace(".bf {  text-decoration: underline dotted; }", "")
        .replace(".cp {  text-decoration: underline dashed; }", "");
}

// The text the reader sees: tags removed, entities and line breaks given back.
QString Stripped(QString body) {
    body.replace("<br/>", "\n");
    body.remove(QRegularExpression("</?a[^>]*>"));
    return body.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
}

// Every link opens after the last one closed and is closed before the next one.
bool LinksClosed(const QString& body) {
    qsizetype open = 0;
    qsizetype opened = 0;
    static const QRegularExpression tag("<a |</a>");
    for (auto it = tag.globalMatch(body); it.hasNext();) {
        open += it.next().captured() == "</a>" ? -1 : 1;
        opened = std::max(opened, open);
        if (open < 0 || open > 1) {
            return false;
        }
    }
    return open == 0 && opened <= 1;
}

}  // namespace

TEST(BaseFormsTest, DanishFormsLinkToTheirBaseWordsEntry) {
    const TWords list = {{"butik", 1},   {u"købe"_qs, 2},       {u"træ"_qs, 3},
                         {u"rød"_qs, 4}, {u"gå"_qs, 5},         {"sige", 6},
                         {"onsdag", 7},  {u"læge"_qs, 8},       {"avis", 10},
                         {"avisen", 11}, {"synge", 15},         {"svare", 16},
                         {"svar", 17},   {u"røde kors"_qs, 18}, {"kors", 19},
                         {"skrive", 20}, {"cykel", 21},         {u"undersøgelse"_qs, 22}};
    struct TCase {
        const char* Name;
        QString Src;
        QString Body;
    };
    const TCase cases[] = {
        {"definite singular noun", "butikken", BaseLink(1, "butik", "butikken")},
        {"definite plural noun", u"træerne"_qs, BaseLink(3, u"træ"_qs, u"træerne"_qs)},
        {"definite noun in -en", "onsdagen", BaseLink(7, "onsdag", "onsdagen")},
        {"definite noun of a base in -e", u"lægen"_qs, BaseLink(8, u"læge"_qs, u"lægen"_qs)},
        {"past tense", u"købte"_qs, BaseLink(2, u"købe"_qs, u"købte"_qs)},
        {"past participle", u"købt"_qs, BaseLink(2, u"købe"_qs, u"købt"_qs)},
        {"strong participle", "skrevet", BaseLink(20, "skrive", "skrevet")},
        {"adjective in -t", u"rødt"_qs, BaseLink(4, u"rød"_qs, u"rødt"_qs)},
        {"adjective in -e", u"røde"_qs, BaseLink(4, u"rød"_qs, u"røde"_qs)},
        {"irregular past", "gik", BaseLink(5, u"gå"_qs, "gik")},
        // Long forms whose base keeps all but their last six letters, or only their first three.
        {"long form of a base that drops its e", "Cyklernes", BaseLink(21, "cykel", "Cyklernes")},
        {"long genitive plural", u"undersøgelsernes"_qs,
         BaseLink(22, u"undersøgelse"_qs, u"undersøgelsernes"_qs)},
        {"irregular past of sige", "sagde", BaseLink(6, "sige", "sagde")},
        {"of sang and synge only synge is listed", "sang", BaseLink(15, "synge", "sang")},
        {"of svar and svare both are offered, the noun's ending first", "svaret",
         "<a href=\"file:///17,16\" class=\"wh bf\" title=\"svar, svare\">svaret</a>"},
        {"capitals at a sentence start keep the text's case", "Butikken. BUTIKKEN",
         BaseLink(1, "butik", "Butikken") + ". " + BaseLink(1, "butik", "BUTIKKEN")},
        {"a base not in the list stays plain", "fuglene hospitalet", "fuglene hospitalet"},
        {"a listed form stays a whole-word link", "avisen", Link(11, "avisen")},
        {"a base form that is listed is a whole-word link", "avis", Link(10, "avis")},
        {"a form inside a phrase find that lost to a later word stays plain", u"røde kors"_qs,
         u"røde "_qs + Link(19, "kors")},
        {"beside markup and punctuation", u"<butikken>, (købte) & gik!"_qs,
         "&lt;" + BaseLink(1, "butik", "butikken") + "&gt;, (" +
             BaseLink(2, u"købe"_qs, u"købte"_qs) + ") &amp; " + BaseLink(5, u"gå"_qs, "gik") +
             "!"},
        {"words with digits, dashes or apostrophes split there", u"2butikken købte-gik"_qs,
         u"2butikken "_qs + BaseLink(2, u"købe"_qs, u"købte"_qs) + "-" +
             BaseLink(5, u"gå"_qs, "gik")},
        {"line breaks", "gik\r\nsagde\ngik",
         BaseLink(5, u"gå"_qs, "gik") + "<br/>" + BaseLink(6, "sige", "sagde") + "<br/>" +
             BaseLink(5, u"gå"_qs, "gik")},
    };
    const auto trie = MakeTrie(list);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TTextUtils::ConvertToHtml(c.Src, *trie, false, Danish()), c.Body);
        // The page frame carries the rules that underline such links dotted and compounds dashed,
        // when it has such a link.
        const QString page = TTextUtils::ConvertToHtml(c.Src, *trie, true, Danish());
        EXPECT_EQ(
            page.contains(".bf {  text-decoration: underline dotted; }.cp {  text-decoration: "
                          "underline dashed; }.txt {  font-size: $$QUORVEL_FONT_SIZE$$%;"),
            c.Body.contains("class=\"wh bf\""));
        EXPECT_TRUE(page.endsWith(c.Body + "</span></body>"));
        EXPECT_EQ(WithoutBaseForms(page), TTextUtils::ConvertToHtml(c.Src, *trie, true));
    }
}

// The letter of a reader: every inflected word whose base is in the sample list leads there, and
// the page is the one without base forms but for those links.
TEST(BaseFormsTest, SampleListLinksTheInflectedWordsOfALetter) {
    QFile tsv(QString(QUORVEL_SOURCE_DIR) + "/sample/words.tsv");
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    TWords list;
    QHash<QString, int32_t> ids;
    for (const QString& line : QString::fromUtf8(tsv.readAll()).split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() == 2 && !line.startsWith('#')) {
            list.push_back({parts[1], parts[0].toInt()});
            ids.insert(parts[1], parts[0].toInt());
        }
    }
    const auto trie = MakeTrie(list);
    const QString letter = QString::fromUtf8(
        "Kære Ida,\r\nI onsdags gik jeg i butikken og købte et rødt æble. Lægen sagde, at "
        "hospitalet ligger ved stranden, og toget kører hver time. Træerne var grønne, "
        "fuglene sang, og avisen lå på bordet & <svaret> kom i går.\nGod morgen og farvel!");
    const QString body = TTextUtils::ConvertToHtml(letter, *trie, false, Danish());

    EXPECT_TRUE(LinksClosed(body));
    EXPECT_EQ(Stripped(body), QString(letter).replace("\r\n", "\n"));
    EXPECT_EQ(WithoutBaseForms(body), TTextUtils::ConvertToHtml(letter, *trie, false));

    const QList<QPair<QString, QString>> expected = {
        {"gik", u"gå"_qs},          {"butikken", "butik"},     {u"købte"_qs, u"købe"_qs},
        {u"rødt"_qs, u"rød"_qs},    {u"Lægen"_qs, u"læge"_qs}, {"sagde", "sige"},
        {"hospitalet", "hospital"}, {"stranden", "strand"},    {"toget", "tog"},
        {u"Træerne"_qs, u"træ"_qs}, {"fuglene", "fugl"},       {"avisen", "avis"},
        {"svaret", "svar"},         {"sang", "synge"},         {"bordet", "bord"}};
    for (const auto& [form, base] : expected) {
        SCOPED_TRACE(form.toStdString());
        ASSERT_TRUE(ids.contains(base));
        EXPECT_TRUE(body.contains(BaseLink(ids[base], base, form)));
    }
    // Listed words stay whole-word links.
    EXPECT_TRUE(body.contains(Link(ids[u"æble"_qs], u"æble"_qs)));
    EXPECT_TRUE(body.contains(Link(ids["farvel"], "farvel")));
}

// Random texts of listed words, their forms, markup and line breaks: the links stay closed, the
// text comes back whole, and without the base-form links the page is the plain conversion's.
TEST(BaseFormsTest, RandomTextsKeepThePlainPageAndTheirText) {
    const auto trie = MakeTrie(
        {{"hus", 1}, {"butik", 2}, {u"gå"_qs, 3}, {"god morgen", 4}, {u"købe"_qs, 5}, {"huse", 6}});
    const QStringList pieces = {"huset",  "husene",   "butikken",  "gik", "god",
                                "morgen", "morgenen", u"købte"_qs, "Hus", "&",
                                "<",      ">",        " ",         " ",   "\n",
                                "\r\n",   ",",        u"–"_qs,     "x",   u"gået"_qs};
    std::mt19937 rng(15);
    qsizetype baseFormLinks = 0;
    for (int round = 0; round < 200; ++round) {
        QString text;
        for (int i = 0; i < 1 + round % 40; ++i) {
            text += pieces[std::uniform_int_distribution<int>(0, int(pieces.size()) - 1)(rng)];
        }
        SCOPED_TRACE(text.toStdString());
        const QString body = TTextUtils::ConvertToHtml(text, *trie, false, Danish());
        ASSERT_TRUE(LinksClosed(body));
        ASSERT_EQ(Stripped(body), QString(text).replace("\r\n", "\n"));
        ASSERT_EQ(WithoutBaseForms(body), TTextUtils::ConvertToHtml(text, *trie, false));
        baseFormLinks += body.count("class=\"wh bf\"");
    }
    EXPECT_GT(baseFormLinks, 200);
}

// A dictionary of our own: a base form that holds markup characters is escaped in the title.
TEST(BaseFormsTest, TitleIsEscapedAndAMissingDictionaryRaises) {
    const QString dir = quorvel::test::MakeTempDir("dict");
    quorvel::test::WriteFile(dir + "/x.aff", "SET UTF-8\n");
    quorvel::test::WriteFile(dir + "/x.dic", "2\nfoo st:a<b>\nbar st:a\"b\n");
    const TBaseForms forms(dir + "/x");
    // "<" and ">" are no splitters, a double quote is: "a\"b" is no one-word entry.
    const auto trie = MakeTrie({{"a<b>", 9}, {"a\"b", 8}});
    EXPECT_EQ(TTextUtils::ConvertToHtml("foo bar", *trie, false, forms).toStdString(),
              "<a href=\"file:///9\" class=\"wh bf\" title=\"a&lt;b&gt;\">foo</a> bar");

    EXPECT_TRUE(TBaseForms::Available(dir + "/x"));
    EXPECT_FALSE(TBaseForms::Available(dir + "/none"));
    EXPECT_THROW(TBaseForms(dir + "/none"), std::runtime_error);
}
