#pragma once

#include <mutex>

namespace player {

// A gap between picture and clock larger than this is a broken timestamp, not lateness.
constexpr double kNoSyncThreshold = 10.0;
// Longest sleep of the playing threads, so pause, close and clock corrections are seen quickly.
constexpr double kMaxWait = 0.01;

// Stream time to playback time in slow motion: the movie's start stays, the rest is stretched
// by 1 / speed. Every time past the decoders (pictures, sound, clocks) is playback time.
inline double StretchedTime(double streamTime, double start, double speed) {
    return speed == 1.0 ? streamTime : start + (streamTime - start) / speed;
}

// Which clock the picture is timed to: the sound card's (falls back to the system clock when
// there is no sound) or the system clock alone.
enum TClockType { clAudio, clSystem };

// A playback clock: a stream time in seconds that runs on with the wall clock from the moment
// it was last set, and stands still while paused. Thread-safe; NaN until first set.
class TClock {
  public:
    // Monotonic wall time in seconds.
    static double Now();

    double Get() const;
    bool IsSet() const;
    void Set(double pts);
    // Sets the clock as it stood at wall time `time`.
    void SetAt(double pts, double time);
    // Freezes the clock at its current value, or lets it run on from there.
    void SetPaused(bool paused);
    // Unset and running, as new.
    void Reset();

  private:
    double GetLocked(double now) const;

    mutable std::mutex FLock;
    double FPts;
    double FDrift;
    bool FPaused = false;
    bool FSet = false;
};

}  // namespace player
