#pragma once

#include <QWidget>

class QSlider;

namespace qv {

// A horizontal track bar whose value is a single-precision number between a minimum and a
// maximum. Changed() fires only when the value becomes a different one, whether the user moved
// the bar or code set it. Main thread only.
class TTrackBar : public QWidget {
    Q_OBJECT
  public:
    explicit TTrackBar(QWidget* parent = nullptr);

    float Min() const { return FMin; }
    float Max() const { return FMax; }
    // The value is clamped into the new range (which may fire Changed()).
    void SetRange(float min, float max);
    float Value() const { return FValue; }
    // Clamped to the range; Changed() follows when the value differs from the current one.
    void SetValue(float value);

    QSlider* Slider() const { return FSlider; }

  signals:
    void Changed();

  private:
    void SliderMoved(int position);
    void SyncSlider();

    QSlider* FSlider;
    float FMin = 0;
    float FMax = 10;
    float FValue = 0;
    bool FSyncing = false;
};

}  // namespace qv
