#pragma once

#include <QByteArray>

namespace qv {

// What the text view hands the browser engine for a page: the page's UTF-8 bytes, cut into
// blocks that the engine lays out only when they come near the screen, so that a page of
// megabytes loads in about a second instead of being laid out again and again while it streams
// in. The reader sees, selects and clicks the same text and links. Widget-free.
class TEnginePage {
  public:
    TEnginePage() = delete;

    // The address that Shift+Enter on a word follows: a request for the sentence that holds it.
    static constexpr char kSentenceAddress[] = "file:///sentence";

    // Line breaks per block.
    static constexpr int kLinesPerBlock = 50;

    // The page with a style sheet for the blocks and the focused word, and a script that keeps
    // the word last used, put before it; and its body (everything after the first "<body>") cut
    // after every kLinesPerBlock-th "<br/>" that stands outside a link. The first block is laid
    // out at once, the others when they come near the screen. In the page, qvFocusWord() gives
    // the focus back to the word last clicked, right-clicked or focused; qvSentence() gives the
    // addresses of that word's sentence in reading order and qvMarkWord(i) marks its i-th word
    // (-1: none) with a ring stronger than the focus ring.
    static QByteArray Prepare(const QByteArray& page);
};

}  // namespace qv
