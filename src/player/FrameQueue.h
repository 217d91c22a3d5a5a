#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "player/VideoFrame.h"

namespace player {

// A small ring of decoded pictures between the video decoder and the presenter. Push blocks
// while full; the decoder marks the end of the stream with SetEnd. Every call is thread-safe and
// raises nothing but std::bad_alloc from Push.
class TFrameQueue {
  public:
    explicit TFrameQueue(int capacity) : FCapacity(capacity) {}

    // False once aborted (the frame is dropped).
    bool Push(TVideoFrame frame);
    void SetEnd();
    void Abort();

    // Waits at most timeoutSec for a picture or the end; true when a picture is queued.
    bool WaitFront(double timeoutSec);
    // The first, or second, queued picture; false when there is none.
    bool Front(TVideoFrame& frame) const;
    bool Second(TVideoFrame& frame) const;
    void Pop();

    bool IsEmpty() const;
    // The end is marked and every picture taken.
    bool IsDrained() const;
    bool IsAborted() const;

  private:
    const size_t FCapacity;
    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TVideoFrame> FFrames;
    bool FEnd = false;
    bool FAborted = false;
};

}  // namespace player
