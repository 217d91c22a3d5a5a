#include "player/AVView.h"

#include <QPainter>
#include <cmath>

namespace player {

TAVView::TAVView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
}

void TAVView::SetPlayer(TAVPlayer* player) {
    if (player == FPlayer) {
        return;
    }
    disconnect(FFrameConnection);
    disconnect(FDestroyedConnection);
    FPlayer = player;
    if (player) {
        FFrameConnection =
            connect(player, &TAVPlayer::FrameShown, this, qOverload<>(&QWidget::update));
        // A player that goes away leaves a black view.
        FDestroyedConnection =
            connect(player, &QObject::destroyed, this, qOverload<>(&QWidget::update));
    }
    update();
}

void TAVView::SetDisableInterpolation(bool value) {
    if (value != FDisableInterpolation) {
        FDisableInterpolation = value;
        update();
    }
}

QRect TAVView::PictureRect(const QSize& widget, double aspectRatio) {
    if (widget.isEmpty() || !(aspectRatio > 0)) {
        return {};
    }
    int w = widget.width();
    int h = static_cast<int>(std::lround(w / aspectRatio));
    if (h > widget.height()) {
        h = widget.height();
        w = static_cast<int>(std::lround(h * aspectRatio));
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return QRect((widget.width() - w) / 2, (widget.height() - h) / 2, w, h);
}

void TAVView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TVideoFrame frame = FPlayer ? FPlayer->CurrentFrame() : TVideoFrame{};
    if (frame.Image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = PictureRect(size(), frame.AspectRatio);
    // Only the bars around the picture need black.
    const QRegion bars = QRegion(rect()).subtracted(target);
    for (const QRect& r : bars) {
        painter.fillRect(r, Qt::black);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !FDisableInterpolation);
    painter.drawImage(target, frame.Image);
    if (frame.Serial != FLastSerial) {
        FLastSerial = frame.Serial;
        ++FPaintedFrames;
    }
}

}  // namespace player
