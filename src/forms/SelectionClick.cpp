/*
 * An event filter on one button that turns a middle click into an action. A press or double click
 * sets FPressed and shows the button down. The release clears both and acts only when it follows
 * such a press and falls inside the button. It then hands the selection's text to the callback
 * when a selection is supported, and otherwise clicks the button. The tooltip is chosen once, at
 * install, from the same check.
 */
#include "forms/SelectionClick.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

#include "parts/Clipboard.h"

namespace qv {
namespace {

// The clipboard needs a QGuiApplication, so a plain QCoreApplication, or none, answers false
// without asking it.
bool HasSelection() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::clipboard()->supportsSelection();
}

}  // namespace

TSelectionClick* TSelectionClick::Install(QAbstractButton* button, TShowText showText) {
    return new TSelectionClick(button, std::move(showText));
}

TSelectionClick::TSelectionClick(QAbstractButton* button, TShowText showText)
    : QObject(button), FButton(button), FShowText(std::move(showText)) {
    button->setToolTip(ToolTip(HasSelection()));
    button->installEventFilter(this);
}

QString TSelectionClick::SelectionText() {
    return parts::TClipboard::GetTextFromSelection();
}

QString TSelectionClick::ToolTip(bool withSelection) {
    return withSelection ? QStringLiteral(
                               "Viser teksten fra udklipsholderen.\n"
                               "Midterklik viser i stedet den tekst, du sidst har "
                               "markeret med musen.")
                         : QStringLiteral("Viser teksten fra udklipsholderen.");
}

bool TSelectionClick::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FButton) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::MiddleButton) {
        return false;
    }
    // A double click is taken like a press, so a quick second middle click still gets its release
    // handled.
    if (type != QEvent::MouseButtonRelease) {
        // Pressed down as a left click shows it; the release inside the button counts.
        FPressed = true;
        FButton->setDown(true);
        return true;
    }
    const bool inside = FButton->rect().contains(mouse->position().toPoint());
    const bool pressed = FPressed;
    FPressed = false;
    FButton->setDown(false);
    // A release with no press of its own, or dragged off the button, is swallowed and does
    // nothing, like a left click let go outside.
    if (!pressed || !inside) {
        return true;
    }
    if (HasSelection()) {
        FShowText(SelectionText());
    } else {
        // click() emits the button's clicked signal, so its left-click action runs.
        FButton->click();
    }
    return true;
}

}  // namespace qv
