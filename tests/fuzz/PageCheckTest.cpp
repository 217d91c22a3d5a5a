/*
 * Checks quorvel::fuzz::PageFaults, which compares a page of HTML with the text it was made from
 * and returns a fault message, or an empty string when the page is right. Each case holds a page,
 * its source text, the frame flag, and a piece of the expected message. The callback passed in
 * refuses any link whose text is "b" with "refused". The "link refused" case therefore shows that
 * a refusal from the callback reaches the result.
 */
#include <gtest/gtest.h>

#include "checks/PageCheck.h"

using quorvel::fuzz::PageFaults;

namespace {

// The opening tag of a well-formed word link for id 1.
const QString kOpen1 = QStringLiteral("<a href=\"file:///1\" class=\"wh\">");

struct TPageCase {
    const char* Name;
    QString Page;
    QString Text;
    bool Frame;
    // Matched as a substring, so a case pins one fault without fixing the whole message.
    const char* Fault;  // a part of the expected fault; "" when the page is right
};

// The fuzz target's page check must catch each way a page can be broken, or the conversion
// fuzzer could pass broken pages.
TEST(PageCheckTest, FindsEachBrokenPromise) {
    // text is the source, and escaped is its tail after "a ", as the page must write it. Cases
    // place "a" either inside a link or before it, so the page still reads the whole text.
    const QString text = QStringLiteral("a & b<c>");
    const QString escaped = QStringLiteral("&amp; b&lt;c&gt;");
    const TPageCase cases[] = {
        {"right", kOpen1 + "a</a> " + escaped, text, false, ""},
        {"right with CR LF", "x<br/>" + kOpen1 + "y</a>", "x\r\ny", false, ""},
        {"right with CR CR LF", "x\r<br/>y", "x\r\r\ny", false, ""},
        {"right, a link ends with the CR of a pair", kOpen1 + "x\r</a><br/>y", "x\r\ny", false, ""},
        {"a CR lost", "x<br/>y", "x\r\r\ny", false, "differs"},
        {"bare ampersand", "a & b&lt;c&gt;", text, false, "unescaped \"&\""},
        {"bare less-than", "a &amp; b<c&gt;", text, false, "unescaped \"<\""},
        {"bare greater-than", "a &amp; b&lt;c>", text, false, "unescaped \">\""},
        {"link not closed", kOpen1 + "a " + escaped, text, false, "not closed"},
        {"link in a link", kOpen1 + "a " + kOpen1 + "b</a></a>", "a b", false, "inside a link"},
        {"close without open", "a</a> " + escaped, text, false, "not open"},
        {"line break in a link", kOpen1 + "x<br/>y</a>", "x\ny", false, "line break inside"},
        {"empty link", kOpen1 + "</a>x", "x", false, "empty link"},
        {"text lost", "a &amp; b&lt;c", text, false, "differs"},
        {"text added", "a b", "a", false, "differs"},
        {"frame missing", "a " + escaped, text, true, "frame"},
        {"link refused", kOpen1 + "b</a>", "b", false, "refused"},
    };
    for (const TPageCase& c : cases) {
        const QString fault =
            PageFaults(c.Page, c.Text, c.Frame,
                       [](int32_t, QStringView occurrence, qsizetype, QStringView) -> QString {
                           // Only the link text is looked at; any other link is accepted by
                           // returning an empty string.
                           return occurrence == u"b" ? "refused" : QString();
                       });
        // An empty Fault needs an empty result exactly, so any message at all fails a right page.
        if (*c.Fault == 0) {
            EXPECT_EQ(fault.toStdString(), "") << c.Name;
        } else {
            EXPECT_TRUE(fault.contains(QString::fromUtf8(c.Fault)))
                << c.Name << ": " << fault.toStdString();
        }
    }
}

}  // namespace
