#include "forms/EnginePage.h"

namespace qv {
namespace {

// A block off screen is laid out only when it comes near; until then it counts as about 50
// lines high. A word reached by the keyboard gets a dark ring, apart from its yellow, that
// grows with the text; the body's padding keeps the ring of a word at the page's edge in view
// at the largest text size. The page remembers the word last clicked, opened by a right-click or
// focused (qvFocusWord gives it the focus back once its video window has closed) and scrolls a
// focused word into view again once its block has its real height.
constexpr char kHead[] =
    "<style>.b{content-visibility:auto;contain-intrinsic-size:auto 60em}"
    "a.wh:focus-visible{outline:max(3px,.1em) solid #1a237e;outline-offset:max(1px,.03em);"
    "border-radius:2px}body{padding:6px}</style>"
    "<script>(function(){var w=null;"
    "function word(t){return t&&t.closest?t.closest('a.wh'):null;}"
    "function keep(e){var a=word(e.target);if(a){w=a;}}"
    "addEventListener('click',keep,true);addEventListener('contextmenu',keep,true);"
    "addEventListener('focusin',function(e){var a=word(e.target);if(!a){return;}w=a;"
    "requestAnimationFrame(function(){if(document.activeElement===a){"
    "a.scrollIntoView({block:'nearest'});}});});"
    "window.qvFocusWord=function(){if(w&&w.isConnected){w.focus();}"
    "return document.activeElement===w;};})();</script>";
constexpr char kBody[] = "<body>";
// The first block is laid out at once: a skipped block would cost the first words a frame.
constexpr char kFirstBlockOpen[] = "<div>";
constexpr char kBlockBreak[] = "</div><div class=\"b\">";
constexpr char kBlockClose[] = "</div>";
constexpr char kSuffix[] = "</span></body>";
constexpr char kBreak[] = "<br/>";
constexpr char kLinkOpen[] = "<a ";
constexpr char kLinkClose[] = "</a>";

}  // namespace

QByteArray TEnginePage::Prepare(const QByteArray& page) {
    QByteArray out;
    const qsizetype bodyAt = page.indexOf(kBody);
    if (bodyAt < 0) {
        out.reserve(page.size() + qsizetype(sizeof kHead));
        out.append(kHead).append(page);
        return out;
    }
    const qsizetype bodyStart = bodyAt + qsizetype(sizeof kBody) - 1;
    const qsizetype bodyEnd =
        page.endsWith(kSuffix) ? page.size() - qsizetype(sizeof kSuffix) + 1 : page.size();
    const QByteArrayView body(page.constData() + bodyStart, bodyEnd - bodyStart);

    out.reserve(page.size() + qsizetype(sizeof kHead) + 64 +
                body.size() / 1000 * qsizetype(sizeof kBlockBreak));
    out.append(kHead).append(page.constData(), bodyStart).append(kFirstBlockOpen);

    // Only the page's own tags hold "<" (the text is escaped), so links are told by their tags.
    qsizetype from = 0;
    qsizetype copied = 0;
    int lines = 0;
    while (true) {
        const qsizetype br = body.indexOf(QByteArrayView(kBreak), from);
        if (br < 0) {
            break;
        }
        from = br + qsizetype(sizeof kBreak) - 1;
        if (++lines < kLinesPerBlock) {
            continue;
        }
        // Inside a link when its last "<a " comes after its last "</a>".
        const QByteArrayView before = body.first(br).sliced(copied);
        if (before.lastIndexOf(QByteArrayView(kLinkOpen)) >
            before.lastIndexOf(QByteArrayView(kLinkClose))) {
            continue;
        }
        out.append(body.sliced(copied, from - copied)).append(kBlockBreak);
        copied = from;
        lines = 0;
    }
    out.append(body.sliced(copied)).append(kBlockClose);
    out.append(page.constData() + bodyEnd, page.size() - bodyEnd);
    return out;
}

}  // namespace qv
