/*
 * Paints the player's current picture centred at its aspect, filling the rest with the window
 * colour. FrameShown and the player's destruction trigger update(), and SendDisplay passes the
 * view's device-pixel size and smoothing to the player on attach, resize and interpolation
 * changes.
 */
#include "player/AVView.h"

#include <QPainter>

#include "player/PictureConverter.h"

namespace player {

TAVView::TAVView(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel itself, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void TAVView::SetPlayer(TAVPlayer* player) {
    if (player == FPlayer) {
        return;
    }
    // Done before FPlayer changes, so the old player's pictures no longer repaint this view.
    disconnect(FFrameConnection);
    disconnect(FDestroyedConnection);
    if (FPlayer) {
        // Nobody shows its pictures here any more.
        FPlayer->SetDisplay({}, true);
    }
    FPlayer = player;
    if (player) {
        FFrameConnection =
            connect(player, &TAVPlayer::FrameShown, this, qOverload<>(&QWidget::update));
        // A player that goes away leaves a black view.
        FDestroyedConnection =
            connect(player, &QObject::destroyed, this, qOverload<>(&QWidget::update));
        SendDisplay();
    }
    update();
}

void TAVView::SetDisableInterpolation(bool value) {
    if (value != FDisableInterpolation) {
        FDisableInterpolation = value;
        SendDisplay();
        update();
    }
}

void TAVView::SendDisplay() {
    if (FPlayer) {
        // At a device pixel ratio of 2, a 400x300 widget reports 800x600.
        FPlayer->SetDisplay(size() * devicePixelRatioF(), !FDisableInterpolation);
    }
}

void TAVView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    SendDisplay();
}

QRect TAVView::PictureRect(const QSize& widget, double aspectRatio) {
    const QSize s = TPictureConverter::FitSize(widget, aspectRatio);
    if (s.isEmpty()) {
        return {};
    }
    // A fitted 800x400 in an 800x600 widget starts at (0,100).
    return QRect((widget.width() - s.width()) / 2, (widget.height() - s.height()) / 2, s.width(),
                 s.height());
}

void TAVView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // FPlayer is a QPointer, so a destroyed player reads as null and the view goes black.
    const TVideoFrame frame = FPlayer ? FPlayer->CurrentFrame() : TVideoFrame{};
    if (frame.Image.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    const QRect target = PictureRect(size(), frame.AspectRatio);
    // Only the bars around the picture need the surround's colour.
    const QRegion bars = QRegion(rect()).subtracted(target);
    for (const QRect& r : bars) {
        painter.fillRect(r, palette().color(QPalette::Window));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !FDisableInterpolation);
    painter.drawImage(target, frame.Image);
    // Repaints of the same picture, as on resize, are not counted.
    if (frame.Serial != FLastSerial) {
        FLastSerial = frame.Serial;
        ++FPaintedFrames;
    }
}

}  // namespace player
