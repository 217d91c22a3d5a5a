#pragma once

#include <QSize>
#include <atomic>
#include <functional>
#include <mutex>

#include "player/PlaybackStats.h"
#include "player/VideoFrame.h"

namespace player {

class TFrameQueue;

// The picture side of a movie on screen: its presenter thread shows each decoded picture when
// the master clock reaches it and drops one whose successor is already due; it keeps the
// picture now current, the mirror and display settings the decoder converts for, and the
// figures of the play. Any thread may read and set; Run is the presenter thread's body.
class TPresenter {
  public:
    // What the presenter asks of the movie that runs it (from the presenter thread).
    class IHost {
      public:
        // The time that pictures are shown against (playback time; NaN: not known yet).
        virtual double MasterClock() const = 0;
        // The sound's own clock when the picture is timed to it, for the figures; else NaN.
        virtual double AudioClock() const = 0;
        // Sleeps up to seconds; false once the movie stops.
        virtual bool Wait(double seconds) = 0;
        // While the movie is paused, waits until it is not (or stops); true when it waited.
        virtual bool WaitWhilePaused() = 0;
        // The first picture is about to be shown at pts, and has been shown.
        virtual void FirstPicture(double pts) = 0;
        virtual void FirstPictureShown() = 0;

      protected:
        ~IHost() = default;
    };
    // Called on the presenter thread each time a new picture becomes current.
    using TFrameCallback = std::function<void()>;

    TPresenter(TFrameQueue& frames, const std::atomic<bool>& abort, IHost& host,
               TFrameCallback onFrame, bool mirror);
    TPresenter(const TPresenter&) = delete;
    TPresenter& operator=(const TPresenter&) = delete;

    // The presenter thread: returns once aborted, or once the last picture has been up for its
    // duration.
    void Run();
    // Every picture has been shown (or dropped).
    bool IsDone() const { return FDone; }

    // The view's size in device pixels and whether it smooths pictures, for the decoder.
    void SetDisplay(const QSize& size, bool smooth);
    void Display(QSize& size, bool& smooth) const;
    // Flips every picture left to right from now on, the current one included.
    void SetMirror(bool mirror);
    // Flips frame when it is not the way the mirror setting asks (the decoder's thread too).
    void MatchMirror(TVideoFrame& frame) const;

    TVideoFrame CurrentFrame() const;
    // The figures so far (all but the speed).
    TPlaybackStats Stats() const;
    void SetSoundForm(int rate, int channels);
    // A decoded picture at pts that the clock has passed: counted as dropped, unless it would
    // be the first picture shown. True when it is to be dropped.
    bool DropLate(double pts, double duration, double clock);

  private:
    void Show(TVideoFrame frame);

    TFrameQueue& FFrames;
    const std::atomic<bool>& FAbort;
    IHost& FHost;
    const TFrameCallback FOnFrame;
    // For the first picture's delay.
    const double FCreated;
    std::atomic<bool> FDone{false};

    mutable std::mutex FLock;
    QSize FDisplaySize;
    bool FSmooth = true;
    // Changed under FLock, so the current picture and the setting always agree.
    std::atomic<bool> FMirror{false};
    TVideoFrame FCurrent;
    TPlaybackStats FStats;
    double FAvOffsetSum = 0;
};

}  // namespace player
