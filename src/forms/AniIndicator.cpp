/*
 * Draws a ring of kDots dots around the centre; each timer tick advances FSteps and repaints, and
 * the timer runs only while enabled and visible, rechecked on enable changes, show and hide.
 */
#include "forms/AniIndicator.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace qv {

TAniIndicator::TAniIndicator(QWidget* parent) : QWidget(parent) {
    resize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Light dots for the black video view; the window's surround may set others.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(pal);
    FTimer.setInterval(kStepMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        ++FSteps;
        update();
    });
}

void TAniIndicator::SetEnabled(bool value) {
    FEnabled = value;
    UpdateTimer();
    update();
}

void TAniIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void TAniIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

void TAniIndicator::UpdateTimer() {
    // A hidden indicator costs nothing.
    if (FEnabled && isVisible()) {
        FTimer.start();
    } else {
        FTimer.stop();
    }
}

void TAniIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double radius = side * 0.36;
    const double dot = side * 0.07;
    const QPointF centre = QRectF(rect()).center();
    for (int i = 0; i < kDots; ++i) {
        // The dot at the head is brightest, those behind it fade out.
        const int behind = ((FSteps - i) % kDots + kDots) % kDots;
        // With 12 dots the head gets alpha 255 and the dot 11 behind gets 255 - 2200/12 = 72;
        // disabled, every dot gets 90.
        const int alpha = FEnabled ? 255 - behind * 200 / kDots : 90;
        // Dot 0 sits at the top; with y growing downward, rising angles go clockwise.
        const double angle = 2 * std::numbers::pi * i / kDots - std::numbers::pi / 2;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        painter.setPen(Qt::NoPen);
        QColor colour = palette().color(QPalette::WindowText);
        colour.setAlpha(alpha);
        painter.setBrush(colour);
        painter.drawEllipse(at, dot, dot);
    }
}

}  // namespace qv
