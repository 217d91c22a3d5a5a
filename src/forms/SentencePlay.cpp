#include "forms/SentencePlay.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include "forms/FormVideo.h"
#include "forms/HtmlView.h"
#include "forms/WordAddress.h"

namespace qv {
namespace {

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
        QPointer<THtmlView> alive(view);
        view->page()->runJavaScript(QStringLiteral("window.qvSentence?window.qvSentence():[]"),
                                    [alive, prefix, done](const QVariant& result) {
                                        if (!alive) {
                                            return;
                                        }
                                        const TSentence sentence =
                                            FromAddresses(result.toStringList(), prefix);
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

}  // namespace qv
