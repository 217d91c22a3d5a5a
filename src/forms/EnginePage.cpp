#include "forms/EnginePage.h"

namespace qv {
namespace {

// A block off screen is laid out only when it comes near; until then it counts as about 50
// lines high. A word reached by the keyboard gets a dark ring, apart from its yellow, that
// grows with the text; the body's padding keeps the ring of a word at the page's edge in view
// at the largest text size. The page remembers the word last clicked, opened by a right-click or
// focused (qvFocusWord gives it the focus back once its video window has closed) and scrolls a
// focused word into view again once its block has its real height.
// A sentence: qvSentence() gives the addresses of the words of the sentence that holds the word
// last used, in reading order, and qvMarkWord(i) marks its i-th word with a stronger ring (and
// scrolls it into view), -1 none. Shift+Enter on a word asks for its sentence by following
// TEnginePage::kSentenceAddress. Sentences are looked for within the word's paragraph (between
// empty lines): one ends at "!", "?", "…" and at a "." that closing quotes or brackets, then a
// space or the line's end, follow (so "3.5" goes on); a line without any of these is a sentence of
// its own.
constexpr char kHead[] =
    "<style>.b{content-visibility:auto;contain-intrinsic-size:auto 60em}"
    "a.wh:focus-visible{outline:max(3px,.1em) solid #1a237e;outline-offset:max(1px,.03em);"
    "border-radius:2px}"
    "a.wh.qvp{outline:max(4px,.14em) solid #c2185b;outline-offset:max(1px,.03em);"
    "border-radius:2px}body{padding:6px}</style>"
    "<script>(function(){var w=null;"
    "function word(t){return t&&t.closest?t.closest('a.wh'):null;}"
    "function keep(e){var a=word(e.target);if(a){w=a;}}"
    "addEventListener('click',keep,true);addEventListener('contextmenu',keep,true);"
    "addEventListener('focusin',function(e){var a=word(e.target);if(!a){return;}w=a;"
    "requestAnimationFrame(function(){if(document.activeElement===a){"
    "a.scrollIntoView({block:'nearest'});}});});"
    "window.qvFocusWord=function(){if(w&&w.isConnected){w.focus();}"
    "return document.activeElement===w;};"
    "addEventListener('keydown',function(e){if(e.key!=='Enter'||!e.shiftKey||e.ctrlKey||"
    "e.altKey||e.metaKey){return;}var a=word(e.target);if(!a){return;}"
    "e.preventDefault();e.stopPropagation();w=a;var l=document.createElement('a');"
    "l.href='file:///sentence';l.click();},true);"
    "var S=[],m=null,W='\\ue000';"
    "function piece(n){return n.nodeType===3?n.data:n.tagName==='BR'?'\\n':W;}"
    "function walker(){return document.createTreeWalker(document.body,5,{acceptNode:"
    "function(n){if(n.nodeType===3){return n.parentNode.closest('a.wh')?3:1;}"
    "return n.matches('a.wh,br')?1:3;}});}"
    // The nodes from the anchor to the paragraph's edge, one way.
    "function side(a,back){var t=walker(),n,r=[],ws=false,k=0;t.currentNode=a;"
    "while(k++<20000&&(n=back?t.previousNode():t.nextNode())){var p=piece(n);"
    "if(p==='\\n'){if(ws){break;}ws=true;}else if(/\\S/.test(p)){ws=false;}r.push(n);}"
    "return r;}"
    "function ends(l,i){var c=l[i];return c==='!'||c==='?'||c==='\\u2026'||(c==='.'&&"
    "/^[\"'\\u201d\\u2019\\u00bb)\\]]*(\\s|$)/.test(l.slice(i+1)));}"
    "window.qvSentence=function(){S=[];var a=w;if(!a||!a.isConnected){return S;}"
    "var nodes=side(a,true).reverse().concat([a],side(a,false)),s='',ws=[];"
    "nodes.forEach(function(n){var p=piece(n);if(p===W){ws.push(n);}s+=p;});"
    "var cur=[],hit=null;function flush(){if(cur.indexOf(a)>=0){hit=cur;}cur=[];}"
    "var k=0;s.split('\\n').forEach(function(l){if(!/\\S/.test(l)){flush();return;}"
    "var marked=false;for(var i=0;i<l.length;i++){if(ends(l,i)){marked=true;}}"
    "if(!marked){flush();}"
    "for(var j=0;j<l.length;j++){if(l[j]===W){cur.push(ws[k++]);}else if(ends(l,j)){flush();}}"
    "if(!marked){flush();}});flush();"
    "S=hit||[];return S.map(function(e){return e.getAttribute('href');});};"
    "window.qvMarkWord=function(i){if(m){m.classList.remove('qvp');m=null;}var e=S[i];"
    "if(!e||!e.isConnected){return false;}m=e;e.classList.add('qvp');"
    "e.scrollIntoView({block:'center'});requestAnimationFrame(function(){"
    "if(m===e){e.scrollIntoView({block:'center'});}});return true;};"
    "})();</script>";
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
