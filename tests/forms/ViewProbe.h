#pragma once
// Reading a shown page back and answering message boxes, for the window tests.

#include <gtest/gtest.h>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

#include "forms/HtmlView.h"
#include "support/TestEnv.h"

namespace quorvel::test {

// Runs a script in the view's page and waits for its result.
inline QVariant RunJs(qv::THtmlView* view, const QString& script) {
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    view->page()->runJavaScript(script, [state](const QVariant& v) {
        state->first = true;
        state->second = v;
    });
    EXPECT_TRUE(quorvel::test::ProcessEventsUntil([&] { return state->first; }, 20000))
        << script.toStdString();
    return state->second;
}

// The page's links as (address as written, text).
inline QList<QPair<QString, QString>> Links(qv::THtmlView* view, const QString& selector = "a") {
    const QJsonArray links =
        QJsonDocument::fromJson(
            RunJs(view, QString("JSON.stringify(Array.from(document.querySelectorAll('%1'))"
                                ".map(a=>[a.getAttribute('href'),a.textContent]))")
                            .arg(selector))
                .toString()
                .toUtf8())
            .array();
    QList<QPair<QString, QString>> result;
    for (const QJsonValue& link : links) {
        result.append({link[0].toString(), link[1].toString()});
    }
    return result;
}

// The text of the page's style sheets.
inline QString Styles(qv::THtmlView* view) {
    return RunJs(view,
                 "Array.from(document.querySelectorAll('style')).map(s=>s.textContent).join('')")
        .toString();
}

// The centre of the index-th element that selector finds, scrolled to the middle of the view,
// in the view's coordinates.
inline QPoint ElementCentre(qv::THtmlView* view, int index, const QString& selector = "a") {
    const QVariantList centre =
        RunJs(view, QString("(function(){var a=document.querySelectorAll('%2')[%1];"
                            "a.scrollIntoView({block:'center'});var r=a.getBoundingClientRect();"
                            "return [r.left+r.width/2,r.top+r.height/2];})()")
                        .arg(index)
                        .arg(selector))
            .toList();
    EXPECT_EQ(centre.size(), 2) << selector.toStdString() << " " << index;
    return centre.size() == 2 ? QPoint(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()))
                              : QPoint(-1, -1);
}

// The widget that takes the view's mouse and keys.
inline QWidget* InputTarget(qv::THtmlView* view) {
    return view->focusProxy() ? view->focusProxy() : view;
}

// A real mouse click on the index-th link of the page.
inline void ClickLink(qv::THtmlView* view, int index) {
    const QPoint at = ElementCentre(view, index);
    ASSERT_NE(at, QPoint(-1, -1));
    QTest::mouseClick(InputTarget(view), Qt::LeftButton, Qt::NoModifier, at);
}

// Reads and closes every message box that opens while it lives.
class TMessageBoxes {
  public:
    TMessageBoxes() {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    Texts << box->text();
                    box->done(QMessageBox::Ok);
                }
            }
        });
        FTimer.start();
    }
    QStringList Texts;

  private:
    QTimer FTimer;
};

}  // namespace quorvel::test
