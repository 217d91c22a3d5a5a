/*
 * Shows a float value on a QSlider that counts hundredths. FMin, FMax and FValue hold the value;
 * SyncSlider copies them onto the slider. A user's move comes back through SliderMoved into
 * SetValue, which clamps the value, ignores an unchanged one and emits Changed. FSyncing stops
 * SyncSlider's own slider updates from coming back as moves.
 */
#include "forms/TrackBar.h"

#include <QHBoxLayout>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// The slider counts hundredths, so code can set values such as 12.5 exactly.
constexpr float kScale = 100.0f;

int ToPosition(float value) {
    return static_cast<int>(std::lround(value * kScale));
}

}  // namespace

TTrackBar::TTrackBar(QWidget* parent) : QWidget(parent), FSlider(new QSlider(Qt::Horizontal)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FSlider);
    setFocusProxy(FSlider);
    // Arrow keys step by 1 (100 positions) and page keys by 10.
    FSlider->setSingleStep(ToPosition(1));
    FSlider->setPageStep(ToPosition(10));
    SyncSlider();
    connect(FSlider, &QSlider::valueChanged, this, &TTrackBar::SliderMoved);
}

void TTrackBar::SetRange(float min, float max) {
    FMin = min;
    // A reversed range collapses onto min: SetRange(5, 2) gives 5..5.
    FMax = std::max(min, max);
    SyncSlider();
    // Re-clamps the current value into the new range, emitting Changed only when it had to move.
    SetValue(FValue);
}

void TTrackBar::SetValue(float value) {
    // NaN is rejected here, since clamp and == cannot order it.
    if (std::isnan(value)) {
        return;
    }
    value = std::clamp(value, FMin, FMax);
    if (value == FValue) {
        return;
    }
    FValue = value;
    SyncSlider();
    emit Changed();
}

void TTrackBar::SliderMoved(int position) {
    if (!FSyncing) {
        // Position 1234 becomes 12.34.
        SetValue(static_cast<float>(position) / kScale);
    }
}

void TTrackBar::SyncSlider() {
    // setRange can move the slider and emit valueChanged; the flag keeps that from overwriting the
    // exact float with the slider's rounding.
    FSyncing = true;
    FSlider->setRange(ToPosition(FMin), ToPosition(FMax));
    FSlider->setValue(ToPosition(FValue));
    FSyncing = false;
}

}  // namespace qv
