#pragma once

#include <QColor>
#include <QObject>

namespace qv {

class TColorScheme;
class TFormVideo;

// The video window's surround (the bars around the picture, and the whole view until the first
// picture) and its waiting indicator in the colours of the page: dark on a dark desktop, light
// otherwise, following a change while the window is open. Main thread only.
class TVideoSurround : public QObject {
    Q_OBJECT
  public:
    static constexpr QColor kDarkSurround = QColor(0x18, 0x18, 0x18);
    static constexpr QColor kLightSurround = QColor(0xf2, 0xf2, 0xf2);

    // The window owns the result; scheme must outlive it.
    static TVideoSurround* Follow(TFormVideo* window, TColorScheme& scheme);
    // The same with the program's scheme (TColorScheme::Instance).
    static TVideoSurround* Follow(TFormVideo* window);

  private:
    TVideoSurround(TFormVideo* window, TColorScheme& scheme);
    void Apply(bool dark);

    TFormVideo* FWindow;
};

}  // namespace qv
