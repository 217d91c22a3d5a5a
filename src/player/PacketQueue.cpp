/*
 * Holds one stream's packets as separately allocated AVPackets in a deque, and tracks their total
 * bytes and duration under the lock so the demuxer can judge fullness. Put moves the caller's data
 * into a fresh packet; Get moves it back out and frees the empty shell outside the lock. The
 * destructor frees whatever was never taken.
 */
#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace player {

namespace {
// A stream with this much queued can wait for the demuxer.
constexpr int kEnoughPackets = 25;
constexpr double kEnoughSeconds = 1.0;
}  // namespace

TPacketQueue::~TPacketQueue() {
    for (AVPacket* p : FPackets) {
        av_packet_free(&p);
    }
}

bool TPacketQueue::Put(AVPacket* pkt) {
    AVPacket* own = av_packet_alloc();
    if (!own) {
        return false;
    }
    // The data is moved before the lock is taken, so pkt is left blank even when the queue refuses
    // it.
    av_packet_move_ref(own, pkt);
    {
        std::lock_guard lock(FLock);
        if (!FAborted) {
            FBytes += own->size;
            // Duration is in the stream's time-base units; a packet of unknown duration adds 0.
            FDuration += own->duration;
            FPackets.push_back(own);
            own = nullptr;
        }
    }
    FCond.notify_one();
    if (own) {
        av_packet_free(&own);
        return false;
    }
    return true;
}

void TPacketQueue::PutEnd() {
    {
        std::lock_guard lock(FLock);
        FEnd = true;
    }
    FCond.notify_one();
}

TPacketQueue::TGetResult TPacketQueue::Get(AVPacket* pkt) {
    std::unique_lock lock(FLock);
    FCond.wait(lock, [this] { return FAborted || !FPackets.empty() || FEnd; });
    if (FAborted) {
        return grAborted;
    }
    if (FPackets.empty()) {
        return grEnd;
    }
    AVPacket* own = FPackets.front();
    FPackets.pop_front();
    FBytes -= own->size;
    FDuration -= own->duration;
    // The lock is released early: the popped packet is no longer shared, so the move and free need
    // no lock.
    lock.unlock();
    av_packet_move_ref(pkt, own);
    av_packet_free(&own);
    return grPacket;
}

void TPacketQueue::Abort() {
    {
        std::lock_guard lock(FLock);
        FAborted = true;
    }
    FCond.notify_all();
}

int TPacketQueue::Count() const {
    std::lock_guard lock(FLock);
    return static_cast<int>(FPackets.size());
}

int64_t TPacketQueue::Bytes() const {
    std::lock_guard lock(FLock);
    return FBytes;
}

bool TPacketQueue::HasEnough(double timeBase) const {
    std::lock_guard lock(FLock);
    if (FAborted || FEnd) {
        return true;
    }
    // For example, 30 packets totalling 1200 units at a time base of 0.001 span 1.2 s, which is
    // enough. With an unknown total duration of 0, the count alone decides. An ended or aborted
    // queue always counts as enough, so the demuxer never waits on it.
    return static_cast<int>(FPackets.size()) > kEnoughPackets &&
           (FDuration == 0 || FDuration * timeBase > kEnoughSeconds);
}

}  // namespace player
