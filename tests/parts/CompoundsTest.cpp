#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "parts/BaseForms.h"
#include "parts/Compounds.h"
#include "parts/TextUtils.h"
#include "support/TestEnv.h"
#include "support/TrieFixtures.h"

using parts::TBaseForms;
using parts::TTextUtils;
using quorvel::test::MakeTrie;
using quorvel::test::TWords;

namespace {

// Debian's Danish dictionary, or null when hunspell-da is not installed.
const TBaseForms* Danish() {
    static const std::unique_ptr<TBaseForms> forms =
        TBaseForms::Available(TBaseForms::DefaultDictionary())
            ? std::make_unique<TBaseForms>(TBaseForms::DefaultDictionary())
            : nullptr;
    return forms.get();
}

#define REQUIRE_DANISH()                                                                     \
    if (!Danish()) {                                                                         \
        GTEST_SKIP() << "hunspell-da (/usr/share/hunspell/da_DK.aff/.dic) is not installed"; \
    }

// A list of the given words with the ids 1, 2, ... in their order.
TWords Numbered(const QStringList& words) {
    TWords list;
    for (qsizetype i = 0; i < words.size(); ++i) {
        list.push_back({words[i], int32_t(i + 1)});
    }
    return list;
}

// The link the page makes of word alone, or "" when it stays plain.
QString LinkOf(const QString& word, const parts::TTrie& trie) {
    return TTextUtils::ConvertToHtml(word, trie, false, *Danish()) == word
               ? QString()
               : TTextUtils::ConvertToHtml(word, trie, false, *Danish());
}

// The parts a compound link names, "skole+bus", or "" for any other page.
QString PartsOf(const QString& word, const parts::TTrie& trie, const QStringList& words) {
    static const QRegularExpression cp("^<a href=\"file:///([0-9+]+)\" class=\"wh cp\"");
    const auto m = cp.match(LinkOf(word, trie));
    if (!m.hasMatch()) {
        return {};
    }
    QStringList parts;
    for (const QString& id : m.captured(1).split(u'+')) {
        parts << words[id.toInt() - 1];
    }
    return parts.join(u'+');
}

// The compounds of the development table and of the issue that led to this feature, and words
// that read as parts of the list but are no compounds. The list holds every part and the tempting
// pieces of the words that must stay whole, never the whole words.
const QStringList kListWords = {
    u"hund"_qs,   u"skole"_qs,    u"kaffe"_qs,   u"bord"_qs,      u"skole"_qs,     u"bog"_qs,
    u"tegne"_qs,  u"film"_qs,     u"spise"_qs,   u"vand"_qs,      u"glas"_qs,      u"øl"_qs,
    u"is"_qs,     u"tid"_qs,      u"te"_qs,      u"kop"_qs,       u"morgen"_qs,    u"mad"_qs,
    u"aften"_qs,  u"hospital"_qs, u"læge"_qs,    u"sygehus"_qs,   u"bus"_qs,       u"barn"_qs,
    u"vogn"_qs,   u"sprog"_qs,    u"døv"_qs,     u"vin"_qs,       u"rød"_qs,       u"land"_qs,
    u"del"_qs,    u"hockey"_qs,   u"spiller"_qs, u"tegnsprog"_qs, u"tolk"_qs,      u"jul"_qs,
    u"by"_qs,     u"bjørn"_qs,    u"for"_qs,     u"hold"_qs,      u"sand"_qs,      u"hed"_qs,
    u"lig"_qs,    u"dom"_qs,      u"en"_qs,      u"bil"_qs,       u"letter"_qs,    u"lette"_qs,
    u"nat"_qs,    u"ten"_qs,      u"bi"_qs,      u"slag"_qs,      u"an"_qs,        u"sigt"_qs,
    u"kar"_qs,    u"skab"_qs,     u"sommer"_qs,  u"fugl"_qs,      u"til"_qs,       u"bud"_qs,
    u"syg"_qs,    u"fri"_qs,      u"na"_qs,      u"tur"_qs,       u"lag"_qs,       u"plan"_qs,
    u"ter"_qs,    u"per"_qs,      u"erne"_qs,    u"over"_qs,      u"ud"_qs,        u"be"_qs,
    u"kultur"_qs, u"krig"_qs,     u"jord"_qs,    u"bær"_qs,       u"rede"_qs,      u"år"_qs,
    u"sag"_qs,    u"inde"_qs,     u"danne"_qs,   u"se"_qs,        u"interesse"_qs, u"ret"_qs,
};

}  // namespace

TEST(CompoundsTest, CompoundsLinkToTheirParts) {
    REQUIRE_DANISH();
    const auto trie = MakeTrie(Numbered(kListWords));
    const QList<QPair<QString, QString>> compounds = {
        // The development table.
        {u"hundeskole"_qs, u"hund+skole"_qs},
        {u"kaffebord"_qs, u"kaffe+bord"_qs},
        {u"skolebog"_qs, u"skole+bog"_qs},
        {u"tegnefilm"_qs, u"tegne+film"_qs},
        {u"spisebordet"_qs, u"spise+bord"_qs},
        {u"vandglas"_qs, u"vand+glas"_qs},
        {u"ølglas"_qs, u"øl+glas"_qs},
        {u"istid"_qs, u"is+tid"_qs},
        {u"tekop"_qs, u"te+kop"_qs},
        {u"morgenmad"_qs, u"morgen+mad"_qs},
        {u"aftensmad"_qs, u"aften+mad"_qs},
        {u"hospitalslæge"_qs, u"hospital+læge"_qs},
        {u"sygehusbussen"_qs, u"sygehus+bus"_qs},
        {u"barnevognen"_qs, u"barn+vogn"_qs},
        {u"sprogskole"_qs, u"sprog+skole"_qs},
        {u"døvebørn"_qs, u"døv+barn"_qs},
        {u"vinglas"_qs, u"vin+glas"_qs},
        {u"rødvinen"_qs, u"rød+vin"_qs},
        {u"landsdel"_qs, u"land+del"_qs},
        {u"ishockeyspiller"_qs, u"is+hockey+spiller"_qs},
        // The examples.
        {u"skolebussen"_qs, u"skole+bus"_qs},
        {u"tegnsprogstolken"_qs, u"tegnsprog+tolk"_qs},
        {u"kaffekoppen"_qs, u"kaffe+kop"_qs},
        {u"juleaften"_qs, u"jul+aften"_qs},
        {u"bybussen"_qs, u"by+bus"_qs},
        {u"isbjørn"_qs, u"is+bjørn"_qs},
        {u"kulturkrigen"_qs, u"kultur+krig"_qs},
        // Capitals at a sentence start.
        {u"Skolebussen"_qs, u"skole+bus"_qs},
    };
    for (const auto& [word, parts] : compounds) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_EQ(PartsOf(word, *trie, kListWords), parts);
    }
}

TEST(CompoundsTest, WordsThatAreNoCompoundsStayWhole) {
    REQUIRE_DANISH();
    const auto trie = MakeTrie(Numbered(kListWords));
    // The development table's words that must not split, and the issue's.
    const QStringList whole = {
        u"forhold"_qs,
        u"sandhed"_qs,
        u"tidlig"_qs,
        u"barndom"_qs,
        u"isen"_qs,
        u"billetter"_qs,
        u"natten"_qs,
        u"bierne"_qs,
        u"kopper"_qs,
        u"forslag"_qs,
        u"ansigt"_qs,
        u"kartoffel"_qs,
        u"landskab"_qs,
        u"sommerfugl"_qs,
        u"tilbud"_qs,
        u"sygdom"_qs,
        u"frihed"_qs,
        u"natur"_qs,
        u"bilag"_qs,
        u"planter"_qs,
        u"jordbær"_qs,
        u"overtid"_qs,
        u"udland"_qs,
        u"betale"_qs,
        // Found on real text: a numeral, a loan word, a derivation, verb forms.
        u"hundrede"_qs,
        u"årsag"_qs,
        u"veninde"_qs,
        u"danser"_qs,
        u"interesseret"_qs,
    };
    for (const QString& word : whole) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_FALSE(LinkOf(word, *trie).contains(u"class=\"wh cp\""_qs))
            << LinkOf(word, *trie).toStdString();
    }
    // A word whose base is listed is a base-form link, never split ("isen" is "is").
    EXPECT_TRUE(LinkOf(u"isen"_qs, *trie).contains(u"class=\"wh bf\" title=\"is\""_qs));
}

TEST(CompoundsTest, LikelyBaseWordComesFirst) {
    REQUIRE_DANISH();
    struct TCase {
        QString Word;
        QStringList Listed;  // every base word the dictionary might offer
        QString First;
    };
    const TCase cases[] = {
        {u"vejen"_qs, {u"veje"_qs, u"vej"_qs}, u"vej"_qs},
        {u"havnen"_qs, {u"havne"_qs, u"havn"_qs}, u"havn"_qs},
        {u"hænder"_qs, {u"hænde"_qs, u"hånd"_qs}, u"hånd"_qs},
        {u"tænderne"_qs, {u"tænde"_qs, u"tand"_qs}, u"tand"_qs},
        {u"interesser"_qs, {u"interessere"_qs, u"interesse"_qs}, u"interesse"_qs},
        {u"børn"_qs, {u"barn"_qs}, u"barn"_qs},
        {u"børnene"_qs, {u"barn"_qs}, u"barn"_qs},
        {u"brødre"_qs, {u"bror"_qs}, u"bror"_qs},
        {u"mænds"_qs, {u"mand"_qs}, u"mand"_qs},
        {u"køer"_qs, {u"kø"_qs, u"ko"_qs}, u"ko"_qs},
        {u"bøger"_qs, {u"bøge"_qs, u"bog"_qs}, u"bog"_qs},
        // Compounds the dictionary lists whole, ending in such a plural.
        {u"forretningsmænd"_qs, {u"forretningsmand"_qs}, u"forretningsmand"_qs},
        {u"skolebørn"_qs, {u"skolebarn"_qs}, u"skolebarn"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Word.toStdString());
        const auto trie = MakeTrie(Numbered(c.Listed));
        const QString link = LinkOf(c.Word, *trie);
        static const QRegularExpression bf(
            "^<a href=\"file:///([0-9,]+)\" class=\"wh bf\" title=\"([^\"]*)\">");
        const auto m = bf.match(link);
        ASSERT_TRUE(m.hasMatch()) << link.toStdString();
        const QStringList ids = m.captured(1).split(u',');
        const QStringList titles = m.captured(2).split(u", "_qs);
        ASSERT_EQ(ids.size(), titles.size());
        // The click plays the first; the title names the same words in the same order.
        EXPECT_EQ(c.Listed[ids[0].toInt() - 1], c.First);
        EXPECT_EQ(titles[0], c.First);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(c.Listed[ids[i].toInt() - 1], titles[i]);
        }
    }
}

// The links as the text view reads them: whole-word links as they were, base-form links with
// one or several ids, compound links with their parts; the page without them is the plain page.
TEST(CompoundsTest, PageCarriesTheLinksAsAgreed) {
    REQUIRE_DANISH();
    const auto trie = MakeTrie({{"skole", 7},
                                {"bus", 9},
                                {"vej", 3},
                                {"veje", 4},
                                {"hus", 5},
                                {"butik", 11},
                                {"god dag", 12}});
    const QString text = u"God dag! Skolebussen kører på vejen, <huset> & butikken\r\nskole"_qs;
    const QString body = TTextUtils::ConvertToHtml(text, *trie, false, *Danish());
    EXPECT_EQ(
        body.toStdString(),
        QString(u"<a href=\"file:///12\" class=\"wh\">God dag</a>! "
                "<a href=\"file:///7+9\" class=\"wh cp\" title=\"skole + bus\">Skolebussen</a>"
                " kører på "
                "<a href=\"file:///3,4\" class=\"wh bf\" title=\"vej, veje\">vejen</a>, "
                "&lt;<a href=\"file:///5\" class=\"wh bf\" title=\"hus\">huset</a>&gt; "
                "&amp; <a href=\"file:///11\" class=\"wh bf\" title=\"butik\">butikken</a>"
                "<br/><a href=\"file:///7\" class=\"wh\">skole</a>"_qs)
            .toStdString());
    const QString page = TTextUtils::ConvertToHtml(text, *trie, true, *Danish());
    EXPECT_TRUE(
        page.contains(u".bf {  text-decoration: underline dotted; }.cp {  text-decoration: "
                      "underline dashed; }.txt"_qs));
    // A text without such a word: the plain page, byte for byte.
    const QString plain = u"God dag, skole & <bus>\nkører"_qs;
    EXPECT_EQ(TTextUtils::ConvertToHtml(plain, *trie, true, *Danish()),
              TTextUtils::ConvertToHtml(plain, *trie, true));
}

// A dictionary of our own: several base words of one form, titles holding markup escaped.
TEST(CompoundsTest, SeveralBaseWordsAreEscapedInTheTitle) {
    const QString dir = quorvel::test::MakeTempDir("dict");
    quorvel::test::WriteFile(dir + "/x.aff", "SET UTF-8\n");
    quorvel::test::WriteFile(dir + "/x.dic", "2\nfoo st:a<b\nfoo st:c>d\n");
    const TBaseForms forms(dir + "/x");
    const auto trie = MakeTrie({{"c>d", 8}, {"a<b", 9}});
    EXPECT_EQ(TTextUtils::ConvertToHtml("foo", *trie, false, forms).toStdString(),
              "<a href=\"file:///9,8\" class=\"wh bf\" title=\"a&lt;b, c&gt;d\">foo</a>");
    // Without joint flags nothing splits.
    EXPECT_EQ(forms.Compounds().Words(), 0u);
}

// What the joint flags cost in memory beside the 17 MiB of the dictionary itself.
TEST(CompoundsTest, JointTableIsSmall) {
    REQUIRE_DANISH();
    EXPECT_GT(Danish()->Compounds().Words(), 50000u);
    EXPECT_LT(Danish()->Compounds().Bytes(), 4u << 20);
}
