#pragma once

#include <QColor>
#include <QObject>

class QWebEngineView;

namespace qv {

class TColorScheme;

// The text view's page in dark colours while the desktop prefers a dark scheme: a style sheet
// that the engine adopts into every page of the view, so the page's bytes and its DOM stay as the
// conversion wrote them (saved pages, tests and the conversion never see it). The page shown
// follows a change at once. The three link styles keep their underlines (solid, dotted,
// dashed); only the colours change. Main thread only.
class TDarkPage : public QObject {
    Q_OBJECT
  public:
    // The page's colours when dark.
    static constexpr QColor kBackground = QColor(0x18, 0x18, 0x18);
    static constexpr QColor kText = QColor(0xe6, 0xe6, 0xe6);

    // Makes view's pages follow scheme (which must outlive the view); the view owns the result.
    static TDarkPage* Follow(QWebEngineView* view, TColorScheme& scheme);
    // The same with the program's scheme (TColorScheme::Instance).
    static TDarkPage* Follow(QWebEngineView* view);

    bool IsDark() const { return FDark; }

  private:
    TDarkPage(QWebEngineView* view, TColorScheme& scheme);
    void Apply(bool dark);

    QWebEngineView* FView;
    bool FDark = false;
};

}  // namespace qv
