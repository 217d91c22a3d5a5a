/*
 * Holds chunks of sound bytes, each with the stream time of its first sample, in a deque. FQueued
 * counts the bytes not yet read. Push waits on FCond while that count is at capacity. Read copies
 * across chunks, keeps a read offset inside a partly read chunk, and wakes waiting pushers. Abort
 * releases them with false, and Reset opens the queue again.
 */
#include "player/SampleQueue.h"

#include <algorithm>
#include <cstring>

namespace player {

void TSampleQueue::SetFormat(int bytesPerSecond, int capacityBytes) {
    std::lock_guard lock(FLock);
    // At least 1, because Read divides by it.
    FBytesPerSecond = std::max(1, bytesPerSecond);
    FCapacity = capacityBytes;
}

bool TSampleQueue::Push(std::vector<uint8_t> bytes, double pts) {
    // An empty chunk is accepted at once, without waiting for room.
    if (bytes.empty()) {
        return true;
    }
    std::unique_lock lock(FLock);
    // A chunk is accepted whenever fewer than capacity bytes are queued, so the queue can go over
    // capacity by up to one chunk.
    FCond.wait(lock, [this] { return FAborted || FQueued < FCapacity; });
    if (FAborted) {
        return false;
    }
    FQueued += static_cast<int64_t>(bytes.size());
    FChunks.push_back(TChunk{std::move(bytes), 0, pts});
    return true;
}

void TSampleQueue::SetEnd() {
    std::lock_guard lock(FLock);
    FEnd = true;
}

void TSampleQueue::Abort() {
    {
        std::lock_guard lock(FLock);
        FAborted = true;
    }
    FCond.notify_all();
}

void TSampleQueue::Reset() {
    std::lock_guard lock(FLock);
    FChunks.clear();
    FQueued = 0;
    FEnd = false;
    // Clearing the abort lets the same queue serve the next movie.
    FAborted = false;
}

int TSampleQueue::Read(uint8_t* dst, int len, double& ptsAfter) {
    int done = 0;
    {
        std::lock_guard lock(FLock);
        if (FAborted) {
            return 0;
        }
        while (done < len && !FChunks.empty()) {
            TChunk& c = FChunks.front();
            const size_t n = std::min(static_cast<size_t>(len - done), c.Bytes.size() - c.Offset);
            std::memcpy(dst + done, c.Bytes.data() + c.Offset, n);
            c.Offset += n;
            done += static_cast<int>(n);
            FQueued -= static_cast<int64_t>(n);
            // With a chunk at pts 1.0 and 48000 Hz stereo (192000 bytes/s), 19200 bytes read gives
            // ptsAfter = 1.1.
            ptsAfter = c.Pts + static_cast<double>(c.Offset) / FBytesPerSecond;
            if (c.Offset == c.Bytes.size()) {
                FChunks.pop_front();
            }
        }
    }
    // Pushers are woken only when room was freed.
    if (done > 0) {
        FCond.notify_all();
    }
    return done;
}

bool TSampleQueue::IsDrained() const {
    std::lock_guard lock(FLock);
    return FEnd && FChunks.empty();
}

}  // namespace player
