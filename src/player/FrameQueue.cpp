/*
 * Implements a bounded, blocking queue of decoded pictures with one mutex and one condition
 * variable shared by the producer and the consumer. Push waits for room. The consumer looks ahead
 * with WaitFront, Front and Second, and removes pictures with Pop, which wakes a blocked Push.
 * SetEnd and Abort only set a flag and wake every waiter.
 */
#include "player/FrameQueue.h"

#include <chrono>

namespace player {

bool TFrameQueue::Push(TVideoFrame frame) {
    {
        std::unique_lock lock(FLock);
        // The predicate is rechecked after every wakeup. Without Abort waking this wait, a
        // producer blocked on a full queue would never return.
        FCond.wait(lock, [this] { return FAborted || FFrames.size() < FCapacity; });
        if (FAborted) {
            return false;
        }
        FFrames.push_back(std::move(frame));
    }
    // notify_all is needed because the same condition variable carries both the producer's wait
    // for room and the consumer's wait for a picture.
    FCond.notify_all();
    return true;
}

void TFrameQueue::SetEnd() {
    {
        std::lock_guard lock(FLock);
        FEnd = true;
    }
    FCond.notify_all();
}

void TFrameQueue::Abort() {
    {
        std::lock_guard lock(FLock);
        FAborted = true;
    }
    FCond.notify_all();
}

bool TFrameQueue::WaitFront(double timeoutSec) {
    std::unique_lock lock(FLock);
    FCond.wait_for(lock, std::chrono::duration<double>(timeoutSec),
                   [this] { return FAborted || FEnd || !FFrames.empty(); });
    // False after a timeout, at the end with nothing queued, or once aborted even when pictures
    // remain.
    return !FAborted && !FFrames.empty();
}

bool TFrameQueue::Front(TVideoFrame& frame) const {
    std::lock_guard lock(FLock);
    if (FFrames.empty()) {
        return false;
    }
    frame = FFrames.front();
    return true;
}

bool TFrameQueue::Second(TVideoFrame& frame) const {
    std::lock_guard lock(FLock);
    if (FFrames.size() < 2) {
        return false;
    }
    frame = FFrames[1];
    return true;
}

void TFrameQueue::Pop() {
    {
        std::lock_guard lock(FLock);
        if (!FFrames.empty()) {
            FFrames.pop_front();
        }
    }
    FCond.notify_all();
}

bool TFrameQueue::IsEmpty() const {
    std::lock_guard lock(FLock);
    return FFrames.empty();
}

bool TFrameQueue::IsDrained() const {
    std::lock_guard lock(FLock);
    return FEnd && FFrames.empty();
}

bool TFrameQueue::IsAborted() const {
    std::lock_guard lock(FLock);
    return FAborted;
}

}  // namespace player
