/*
 * Links the text view's page to a video window that plays one sentence. Find asks the page's
 * qvSentence from the event loop, and FromAddresses turns the link addresses it returns into
 * words. Follow connects the window's WordStarted and finished signals to the page's qvMarkWord.
 * PlaceAside moves the window to where it hides least of the view. The view is guarded by a
 * QPointer in Find and by being the connections' context in Follow, so answers or signals after it
 * is gone are dropped.
 */
#include "forms/SentencePlay.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>
#include <algorithm>

#include "forms/FormVideo.h"
#include "forms/HtmlView.h"
#include "forms/WordAddress.h"

namespace qv {
namespace {

// The script tests for qvMarkWord first, so a page without it ignores the call. Follow passes -1
// to clear the mark.
void MarkWord(THtmlView* view, int link) {
    view->page()->runJavaScript(
        QStringLiteral("window.qvMarkWord&&window.qvMarkWord(%1)").arg(link));
}

}  // namespace

QStringList TSentencePlay::TSentence::Ids() const {
    QStringList ids;
    for (const QStringList& word : Words) {
        ids += word;
    }
    return ids;
}

TSentencePlay::TSentence TSentencePlay::FromAddresses(const QStringList& addresses,
                                                      const QString& prefix) {
    TSentence sentence;
    for (int i = 0; i < addresses.size(); ++i) {
        if (!addresses[i].startsWith(prefix, Qt::CaseSensitive)) {
            continue;
        }
        if (const auto address = TWordAddress::Parse(addresses[i].mid(prefix.size()))) {
            sentence.Words << address->Played();
            sentence.Links << i;
        }
    }
    return sentence;
}

void TSentencePlay::Find(THtmlView* view, const QString& prefix,
                         std::function<void(const TSentence&)> done) {
    // Asked from the event loop: a script run from inside the engine's answer to another one
    // (the word's menu comes up in such an answer) gets no answer of its own.
    QTimer::singleShot(0, view, [view, prefix, done = std::move(done)] {
        // The page's answer arrives later and may come after the view has been destroyed.
        QPointer<THtmlView> alive(view);
        view->page()->runJavaScript(QStringLiteral("window.qvSentence?window.qvSentence():[]"),
                                    [alive, prefix, done](const QVariant& result) {
                                        if (!alive) {
                                            return;
                                        }
                                        const TSentence sentence =
                                            FromAddresses(result.toStringList(), prefix);
                                        // A sentence with no word never reaches done.
                                        if (!sentence.Words.isEmpty()) {
                                            done(sentence);
                                        }
                                    });
    });
}

void TSentencePlay::Follow(THtmlView* view, TFormVideo& window, const TSentence& sentence) {
    const QList<int> links = sentence.Links;
    QObject::connect(&window, &TFormVideo::WordStarted, view,
                     [view, links](int word) { MarkWord(view, links.value(word, -1)); });
    QObject::connect(&window, &QDialog::finished, view, [view] { MarkWord(view, -1); });
}

void TSentencePlay::PlaceAside(QWidget& window, const QWidget& view) {
    const QScreen* screen = view.screen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect page = view.frameGeometry();
    const QSize size = window.frameGeometry().size();
    // Beside the view on each side, and the screen's corners; each kept on the screen.
    const QList<QPoint> places = {
        {page.right() + 1, page.top()},
        {page.left() - size.width(), page.top()},
        {page.left(), page.bottom() + 1},
        {page.left(), page.top() - size.height()},
        {area.right() + 1 - size.width(), area.bottom() + 1 - size.height()},
        {area.left(), area.bottom() + 1 - size.height()},
        {area.right() + 1 - size.width(), area.top()},
        {area.left(), area.top()},
    };
    QPoint best = window.frameGeometry().topLeft();
    qint64 bestCover = -1;
    for (QPoint place : places) {
        // The clamps pull each candidate wholly onto the available area. std::clamp needs the
        // window no larger than that area, so that the lower bound is not above the upper.
        // Example: area x 0..1919, view x 0..999, window 600 wide: the right-hand place x = 1000
        // stays under the limit of 1320 and covers nothing of the view.
        place.setX(std::clamp(place.x(), area.left(), area.right() + 1 - size.width()));
        place.setY(std::clamp(place.y(), area.top(), area.bottom() + 1 - size.height()));
        const QRect cover = QRect(place, size) & page;
        const qint64 covered = qint64(cover.width()) * cover.height();
        // Strictly less: on a tie the earlier place wins, so the list order is the preference. It
        // runs right, left, below, above, then the corners. Since bestCover starts at -1, the
        // first candidate always replaces the window's current place.
        if (bestCover < 0 || covered < bestCover) {
            best = place;
            bestCover = covered;
        }
    }
    window.move(best);
}

}  // namespace qv
