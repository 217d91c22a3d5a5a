/*
 * Stores the running clock as a drift from monotonic wall time, so Get is drift plus now. Pausing
 * freezes the value in FPts, and resuming recomputes the drift from it.
 */
#include "player/Clock.h"

#include <chrono>
#include <limits>

namespace player {

double TClock::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double TClock::GetLocked(double now) const {
    if (!FSet) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return FPaused ? FPts : FDrift + now;
}

double TClock::Get() const {
    const double now = Now();
    std::lock_guard lock(FLock);
    return GetLocked(now);
}

bool TClock::IsSet() const {
    std::lock_guard lock(FLock);
    return FSet;
}

void TClock::Set(double pts) {
    SetAt(pts, Now());
}

void TClock::SetAt(double pts, double time) {
    std::lock_guard lock(FLock);
    FPts = pts;
    // SetAt(5.0, 100.0) gives a drift of -95, so at wall time 102 Get returns 7.0.
    FDrift = pts - time;
    FSet = true;
}

void TClock::Reset() {
    std::lock_guard lock(FLock);
    FSet = false;
    FPaused = false;
}

void TClock::SetPaused(bool paused) {
    const double now = Now();
    std::lock_guard lock(FLock);
    if (paused == FPaused) {
        return;
    }
    // An unset clock only records the pause state.
    if (FSet) {
        if (paused) {
            FPts = FDrift + now;
        } else {
            FDrift = FPts - now;
        }
    }
    FPaused = paused;
}

}  // namespace player
