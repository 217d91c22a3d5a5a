/*
 * Created by Follow as a child QObject of the video window, so it is deleted with the window. It
 * applies the scheme's current darkness at once and again on every Changed signal. Each time it
 * sets the view's Window colour and the waiting indicator's WindowText colour to a dark or a light
 * pair.
 */
#include "forms/VideoSurround.h"

#include "core/ColorScheme.h"
#include "forms/AniIndicator.h"
#include "forms/FormVideo.h"
#include "player/AVView.h"

namespace qv {

TVideoSurround* TVideoSurround::Follow(TFormVideo* window, TColorScheme& scheme) {
    return new TVideoSurround(window, scheme);
}

TVideoSurround* TVideoSurround::Follow(TFormVideo* window) {
    return Follow(window, TColorScheme::Instance());
}

TVideoSurround::TVideoSurround(TFormVideo* window, TColorScheme& scheme)
    : QObject(window), FWindow(window) {
    connect(&scheme, &TColorScheme::Changed, this, &TVideoSurround::Apply);
    Apply(scheme.IsDark());
}

void TVideoSurround::Apply(bool dark) {
    // The view paints its bars in its window colour, the indicator its dots in its text colour.
    QWidget* view = FWindow->View();
    QPalette surround = view->palette();
    surround.setColor(QPalette::Window, dark ? kDarkSurround : kLightSurround);
    view->setPalette(surround);
    // Repaints now; a changed palette is not otherwise painted until the next repaint.
    view->update();
    QWidget* indicator = FWindow->AniIndicator();
    QPalette dots = indicator->palette();
    dots.setColor(QPalette::WindowText, dark ? QColor(220, 220, 220) : QColor(70, 70, 70));
    indicator->setPalette(dots);
    indicator->update();
}

}  // namespace qv
