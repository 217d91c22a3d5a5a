/*
 * Tests for TEnginePage::Prepare. When a page has a body, Prepare puts a style that starts with
 * ".b{content-visibility:auto;" in front of it and wraps the body in blocks. The first block is a
 * plain div, and each later block opens as a div of class "b" after every fiftieth line break,
 * moved past any link that is still open. WithoutBlocks undoes this, so each test can check that
 * the rest of the page comes back byte for byte. A page without a body is returned whole after the
 * style.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>

#include "forms/EnginePage.h"

using qv::TEnginePage;

namespace {

const QByteArray kPrefix =
    "<head> <meta charset=\"utf-8\"><span class=\"txt\"><style>.x{}</style>"
    "</head><body>";
const QByteArray kSuffix = "</span></body>";

// The page as it was before the blocks were put in.
QByteArray WithoutBlocks(QByteArray prepared) {
    // Drops the style put in front. For example, "<style>…</style><head>…<body><div>A</div><div
    // class="b">B</div></span></body>" loses everything before "<head>", then the cut and the
    // first "<div>" go, and finally the last "</div>", which leaves
    // "<head>…<body>AB</span></body>".
    const qsizetype head = prepared.indexOf("<head>");
    prepared.remove(0, head);
    prepared.replace("</div><div class=\"b\">", "");
    // This is only sound because the body and kPrefix hold no divs of their own.
    prepared.replace("<body><div>", "<body>");
    const qsizetype last = prepared.lastIndexOf("</div>");
    if (last >= 0) {
        prepared.remove(last, 6);
    }
    return prepared;
}

// Each line ends in one "<br/>", the break that Prepare counts; by default each line holds one
// link.
QByteArray Lines(int count,
                 const QByteArray& line = "et <a href=\"file:///1\" class=\"wh\">hus</a>") {
    QByteArray body;
    for (int i = 0; i < count; ++i) {
        body += line + "<br/>";
    }
    return body;
}

TEST(EnginePageTest, CutsTheBodyEveryFiftyLinesAndKeepsEverythingElse) {
    struct TCase {
        const char* Name;
        QByteArray Body;
        int Blocks;
    };
    // 50 lines give two blocks, so the cut follows the fiftieth break even when nothing comes
    // after it. 120 lines give cuts after breaks 50 and 100, which makes three blocks.
    const QList<TCase> cases = {
        {"empty", "", 1},
        {"49 lines", Lines(49), 1},
        {"50 lines", Lines(50), 2},
        {"120 lines", Lines(120), 3},
        {"one long line", QByteArray(100000, 'x'), 1},
    };
    for (const TCase& c : cases) {
        const QByteArray page = kPrefix + c.Body + kSuffix;
        const QByteArray prepared = TEnginePage::Prepare(page);
        // One is added for the first block, which opens as a plain div with no class.
        EXPECT_EQ(prepared.count("<div class=\"b\">") + 1, c.Blocks) << c.Name;
        EXPECT_TRUE(prepared.startsWith("<style>.b{content-visibility:auto;")) << c.Name;
        EXPECT_TRUE(prepared.contains("<body><div>")) << "the first block is laid out at once";
        EXPECT_TRUE(prepared.endsWith("</div>" + kSuffix)) << c.Name;
        EXPECT_EQ(WithoutBlocks(prepared), page) << c.Name;
    }
}

TEST(EnginePageTest, NeverCutsInsideALink) {
    // The 50th line break stands inside a link (a word that holds a line feed).
    QByteArray body = Lines(49) + "<a href=\"file:///2\" class=\"wh\">to<br/>ord</a> x<br/>";
    body += Lines(10);
    const QByteArray page = kPrefix + body + kSuffix;
    const QByteArray prepared = TEnginePage::Prepare(page);
    const qsizetype cut = prepared.indexOf("</div><div class=\"b\">");
    ASSERT_GT(cut, 0);
    EXPECT_TRUE(prepared.left(cut).endsWith("</a> x<br/>")) << "the next break outside the link";
    EXPECT_EQ(WithoutBlocks(prepared), page);
}

TEST(EnginePageTest, APageWithoutBodyIsHandedOnWhole) {
    // With no "<body>", even 60 breaks leave the page unsplit.
    for (const QByteArray& page : {QByteArray(), QByteArray("<p>a<br/>b</p>"), Lines(60)}) {
        const QByteArray prepared = TEnginePage::Prepare(page);
        EXPECT_TRUE(prepared.endsWith(page));
        EXPECT_FALSE(prepared.contains("<div"));
    }
}

TEST(EnginePageTest, RandomPagesComeBackWhole) {
    // The fixed seed makes any failing page appear again on each run.
    QRandomGenerator random(7);
    const QList<QByteArray> pieces = {
        "<br/>",   "<a href=\"file:///3\" class=\"wh\">", "</a>", "ord ", "&amp;", "<br/><br/>",
        "\xc3\xa6"};
    for (int round = 0; round < 200; ++round) {
        QByteArray body;
        // This gives up to 399 pieces; each "<br/><br/>" adds two breaks, so some pages pass the
        // fiftieth break.
        const int n = random.bounded(400);
        bool inLink = false;
        for (int i = 0; i < n; ++i) {
            QByteArray piece = pieces[random.bounded(pieces.size())];
            // Links open and close in turn, as the conversion writes them.
            if (piece.startsWith("<a ")) {
                // An opening tag drawn while a link is open becomes its closing tag, so links
                // never nest.
                piece = inLink ? "</a>" : piece;
                inLink = !inLink;
            } else if (piece == "</a>") {
                // A "</a>" drawn outside a link becomes text, so no link is closed without being
                // opened.
                piece = inLink ? piece : "x";
                inLink = false;
            }
            body += piece;
        }
        if (inLink) {
            body += "</a>";
        }
        const QByteArray page = kPrefix + body + kSuffix;
        const QByteArray prepared = TEnginePage::Prepare(page);
        ASSERT_EQ(WithoutBlocks(prepared), page) << body.toStdString();
        // Every cut lies outside a link.
        qsizetype at = 0;
        while ((at = prepared.indexOf("</div><div class=\"b\">", at)) >= 0) {
            const QByteArray before = prepared.left(at);
            // If no link was opened before the cut, both values are -1 and equal; otherwise the
            // last link must have closed after it opened.
            EXPECT_LE(before.lastIndexOf("<a "), before.lastIndexOf("</a>"));
            // The search moves past this cut to find the next one.
            ++at;
        }
    }
}

}  // namespace
