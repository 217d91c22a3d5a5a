#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qv {

class TFormVideo;
class THtmlView;

// A sentence of the text view's page played in one video window: which words it holds, found by
// the page (TEnginePage's qvSentence), and the page's mark on the word whose sign plays.
// Main thread only.
class TSentencePlay {
  public:
    // The sentence's words, each as the ids a click on it plays (a compound's parts, an
    // inflected form's likeliest base word), and each word's place among the sentence's links.
    struct TSentence {
        QList<QStringList> Words;
        QList<int> Links;
        // Every id of every word, in order.
        QStringList Ids() const;
    };

    TSentencePlay() = delete;

    // The words among the links' addresses as written ("file:///31+32"), in their order; a link
    // whose address names no word is left out. prefix: what a word's address begins with.
    static TSentence FromAddresses(const QStringList& addresses, const QString& prefix);
    // Asks the page of view for the sentence of its word last used (clicked, right-clicked or
    // focused) and calls done with it once the page has answered, unless it holds no word.
    static void Find(THtmlView* view, const QString& prefix,
                     std::function<void(const TSentence&)> done);
    // While window plays sentence, the page of view marks the word whose sign plays and scrolls
    // it into view; the mark goes when the window closes.
    static void Follow(THtmlView* view, TFormVideo& window, const TSentence& sentence);
    // Moves window to where it covers least of view on view's screen (beside it when there is
    // room), so that the reader can follow the sentence; the marked word is kept in the middle
    // of the page, which a window over the page's top or bottom leaves free.
    static void PlaceAside(QWidget& window, const QWidget& view);
};

}  // namespace qv
