#pragma once

#include <QTimer>
#include <QWidget>

namespace qv {

// A small spinning activity indicator: a ring of dots whose bright spot turns while it is
// enabled. GUI thread only. Its background is transparent, so it can sit over another widget.
class TAniIndicator : public QWidget {
    Q_OBJECT
  public:
    // The design size of the indicator.
    static constexpr int kSize = 50;
    static constexpr int kStepMs = 80;
    static constexpr int kDots = 12;

    explicit TAniIndicator(QWidget* parent = nullptr);

    // Enabled: the animation runs (while the widget is also visible); disabled: it stands still.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // True while the dots actually turn.
    bool IsSpinning() const { return FTimer.isActive(); }
    // Steps turned so far; for tests and benchmarks.
    int Steps() const { return FSteps; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void UpdateTimer();

    bool FEnabled = false;
    int FSteps = 0;
    QTimer FTimer;
};

}  // namespace qv
