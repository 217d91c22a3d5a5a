/*
 * Shows decoded pictures on the presenter thread and keeps what other threads read about them. Run
 * takes each picture from the frame queue and waits until the master clock reaches its pts. It
 * drops the picture when the one after it is already due, and otherwise pops it and passes it to
 * Show. Show records the picture's offset from the sound, flips it to match the mirror setting,
 * and makes it current under FLock. CurrentFrame, Stats and Display read under that same lock. The
 * first picture is shown without waiting, and the host is told just before and just after it.
 */
#include "player/Presenter.h"

#include <algorithm>
#include <cmath>

#include "player/Clock.h"
#include "player/FrameQueue.h"

namespace player {

TPresenter::TPresenter(TFrameQueue& frames, const std::atomic<bool>& abort, IHost& host,
                       TFrameCallback onFrame, bool mirror)
    : FFrames(frames),
      FAbort(abort),
      FHost(host),
      FOnFrame(std::move(onFrame)),
      FCreated(TClock::Now()),
      FMirror(mirror) {}

void TPresenter::SetDisplay(const QSize& size, bool smooth) {
    std::lock_guard lock(FLock);
    FDisplaySize = size;
    FSmooth = smooth;
}

void TPresenter::Display(QSize& size, bool& smooth) const {
    std::lock_guard lock(FLock);
    size = FDisplaySize;
    smooth = FSmooth;
}

void TPresenter::SetMirror(bool mirror) {
    std::lock_guard lock(FLock);
    FMirror = mirror;
    MatchMirror(FCurrent);
}

void TPresenter::MatchMirror(TVideoFrame& frame) const {
    // Read once: the decoding thread calls this without the lock, and a switch in between must
    // not leave a flipped picture marked as unflipped.
    const bool mirror = FMirror;
    if (frame.Mirrored != mirror && !frame.Image.isNull()) {
        frame.Image.mirror(true, false);
        frame.Mirrored = mirror;
    }
}

TVideoFrame TPresenter::CurrentFrame() const {
    std::lock_guard lock(FLock);
    return FCurrent;
}

TPlaybackStats TPresenter::Stats() const {
    std::lock_guard lock(FLock);
    TPlaybackStats s = FStats;
    // The mean is worked out from the running sum only when read. With no samples it is 0 rather
    // than a division by zero.
    s.MeanAvOffset = s.AvOffsetSamples > 0 ? FAvOffsetSum / s.AvOffsetSamples : 0;
    return s;
}

void TPresenter::SetSoundForm(int rate, int channels) {
    std::lock_guard lock(FLock);
    FStats.AudioOpened = true;
    FStats.AudioRate = rate;
    FStats.AudioChannels = channels;
}

bool TPresenter::DropLate(double pts, double duration, double clock) {
    std::lock_guard lock(FLock);
    // Until one picture is up, nothing is dropped, so the view always gets a first picture.
    if (FStats.FramesShown == 0) {
        return false;
    }
    // Dropped only when the whole picture ends before the clock. A clock kNoSyncThreshold or more
    // past pts counts as out of sync, and the picture is kept. With pts 1.0, duration 0.04 and
    // clock 1.1, the picture ends at 1.04 < 1.1, so it is dropped when 0.1 is under the threshold.
    const bool late =
        !std::isnan(clock) && pts + duration < clock && clock - pts < kNoSyncThreshold;
    FStats.FramesDropped += late ? 1 : 0;
    return late;
}

void TPresenter::Show(TVideoFrame frame) {
    {
        std::lock_guard lock(FLock);
        const double audio = FHost.AudioClock();
        if (!std::isnan(audio)) {
            const double offset = std::fabs(frame.Pts - audio);
            // Offsets of kNoSyncThreshold or more are left out of the figures.
            if (offset < kNoSyncThreshold) {
                FAvOffsetSum += offset;
                FStats.MaxAvOffset = std::max(FStats.MaxAvOffset, offset);
                ++FStats.AvOffsetSamples;
            }
        }
        MatchMirror(frame);
        // Each shown picture's Serial is the previous current one's plus one, so a reader can tell
        // a new picture by its Serial.
        frame.Serial = FCurrent.Serial + 1;
        FCurrent = std::move(frame);
        ++FStats.FramesShown;
        if (FStats.FirstFrameDelay < 0) {
            FStats.FirstFrameDelay = TClock::Now() - FCreated;
        }
    }
    // The callback runs after FLock is released, so it may call CurrentFrame or Stats without
    // blocking on the non-recursive mutex.
    if (FOnFrame) {
        FOnFrame();
    }
}

void TPresenter::Run() {
    bool shownAny = false;
    double lastEnd = 0;
    TVideoFrame frame;
    TVideoFrame next;
    while (!FAbort) {
        // Pausing is honoured only after the first picture, so a paused movie still gets its first
        // picture. After a wait the loop starts over, so an abort is checked first.
        if (shownAny && FHost.WaitWhilePaused()) {
            continue;
        }
        // The short timeout keeps the loop checking FAbort while no picture comes.
        if (!FFrames.WaitFront(0.05)) {
            if (FFrames.IsDrained()) {
                // The last picture stays up for its own duration.
                const double left = lastEnd - FHost.MasterClock();
                // Stops when nothing was shown, the clock is unknown, the last picture's time is
                // over, or that time is implausibly far off. Otherwise it sleeps at most kMaxWait
                // and checks again.
                if (!shownAny || std::isnan(left) || left <= 0 || left > kNoSyncThreshold) {
                    FDone = true;
                    break;
                }
                FHost.Wait(std::min(left, kMaxWait));
            }
            continue;
        }
        if (!FFrames.Front(frame)) {
            continue;
        }
        if (shownAny) {
            const double clock = FHost.MasterClock();
            const double early = frame.Pts - clock;
            // A NaN clock, or a picture kNoSyncThreshold or more ahead, is shown at once rather
            // than waited for.
            if (!std::isnan(early) && early > 0 && early < kNoSyncThreshold) {
                FHost.Wait(std::min(early, kMaxWait));
                continue;
            }
            // Due. When the picture after it is due as well, this one is too late to show.
            if (!std::isnan(clock) && FFrames.Second(next) && next.Pts <= clock &&
                clock - next.Pts < kNoSyncThreshold) {
                FFrames.Pop();
                std::lock_guard lock(FLock);
                ++FStats.FramesDropped;
                continue;
            }
        } else {
            FHost.FirstPicture(frame.Pts);
        }
        // Kept for the end of the stream, when the last picture stays up until the clock passes
        // it.
        lastEnd = frame.Pts + frame.Duration;
        FFrames.Pop();
        Show(std::move(frame));
        if (!shownAny) {
            FHost.FirstPictureShown();
        }
        shownAny = true;
    }
}

}  // namespace player
