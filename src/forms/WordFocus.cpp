#include "forms/WordFocus.h"

#include <QTimer>
#include <QWebEnginePage>

#include "forms/HtmlView.h"

namespace qv {

void TWordFocus::GivePageTheKeyboard() {
    QWidget* now = FWindow->focusWidget();
    if (now && now != FView && !FView->isAncestorOf(now)) {
        return;
    }
    FocusPage();
}

void TWordFocus::RestoreWordFocus() {
    FWindow->activateWindow();
    // A video window that came and went before it was made active can leave the engine without
    // the focus-in of this window: it gets a fresh one, once the activation has been handled.
    QTimer::singleShot(0, FWindow, [this] {
        FocusPage();
        FView->page()->runJavaScript(QStringLiteral("window.qvFocusWord&&window.qvFocusWord()"));
    });
}

void TWordFocus::FocusPage() {
    // Focus given before the engine's input widget existed, or while another window was
    // active, stays with the view itself: it is given afresh.
    FView->clearFocus();
    FView->setFocus(Qt::OtherFocusReason);
}

}  // namespace qv
