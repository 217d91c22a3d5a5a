#pragma once

#include <QObject>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qv {

class TTrackBar;

// The text view's two control panels: the wide one on top and the narrow one that takes over
// when the window is kNarrowWidth pixels wide or less. Builds their controls at the design's
// places as children of the window; the window connects them. The wide panel keeps the three
// boxes in its top row while they fit there and otherwise grows a row or two below its
// controls. Main thread only.
class TViewPanels : public QObject {
    Q_OBJECT
  public:
    static constexpr int kNarrowWidth = 280;
    static constexpr float kMinTextSize = 10;
    static constexpr float kMaxTextSize = 500;

    // Both panels and their controls, children of window.
    explicit TViewPanels(QWidget* window);

    // The wide panel above the given outer width, else the narrow one; exactly one shows.
    void ShowForWidth(int outerWidth);
    // Tab goes from first through the wide panel's controls, then the narrow one's.
    void ChainTabOrder(QWidget* first);
    // The wide panel's boxes right of "Bøjede former" when the three fit there; otherwise the
    // panel grows and they stand in rows below its controls. Done again at every resize of it.
    void PlaceWideSwitches();

    QWidget* PanelMain;
    QLabel* lbTextSize;
    TTrackBar* tbTextSize;
    QLabel* lbFontSize;
    QPushButton* btReset;
    QPushButton* btInsertText;
    QCheckBox* cbInflectedForms;
    QCheckBox* cbSlowMotion;
    QCheckBox* cbMirror;

    QWidget* PanelNarrowWidth;
    QPushButton* Button2;
    QLabel* Label1;
    QLabel* lbFontSizeNarrow;
    TTrackBar* tbTextSizeNarrow;
    QPushButton* btReset100Narrow;
    QCheckBox* cbInflectedFormsNarrow;
    QCheckBox* cbSlowMotionNarrow;
    QCheckBox* cbMirrorNarrow;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateMainPanel(QWidget* window);
    void CreateNarrowPanel(QWidget* window);
};

}  // namespace qv
