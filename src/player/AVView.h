#pragma once

#include <QPointer>
#include <QWidget>

#include "player/AVPlayer.h"

namespace player {

// Shows the current picture of its Player, scaled to the widget and keeping the picture's
// aspect; the rest of the widget has its palette's window colour (black unless set). Repaints
// whenever the player shows a new picture.
// The player is told the view's size, so that large pictures come already at the size shown.
class TAVView : public QWidget {
    Q_OBJECT

  public:
    explicit TAVView(QWidget* parent = nullptr);

    // Not owned; may be destroyed before the view.
    TAVPlayer* Player() const { return FPlayer; }
    void SetPlayer(TAVPlayer* player);
    // Scale pictures without smoothing (nearest pixel).
    bool DisableInterpolation() const { return FDisableInterpolation; }
    void SetDisableInterpolation(bool value);

    // Distinct pictures painted so far.
    int PaintedFrames() const { return FPaintedFrames; }
    // Where a picture of the given aspect (width over height) goes in a widget of that size.
    static QRect PictureRect(const QSize& widget, double aspectRatio);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Tells the player the size and smoothing its pictures are shown with.
    void SendDisplay();

    QPointer<TAVPlayer> FPlayer;
    QMetaObject::Connection FFrameConnection;
    QMetaObject::Connection FDestroyedConnection;
    bool FDisableInterpolation = false;
    qint64 FLastSerial = 0;
    int FPaintedFrames = 0;
};

}  // namespace player
