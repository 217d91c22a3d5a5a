#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

struct AVPacket;

namespace player {

// Packets of one stream on their way from the demuxer to a decoder. The demuxer decides when the
// queues hold enough (HasEnough); Get blocks until a packet, the end of the stream or Abort.
// Every call is thread-safe; the queue owns the packets it holds and raises nothing.
class TPacketQueue {
  public:
    enum TGetResult { grPacket, grEnd, grAborted };

    TPacketQueue() = default;
    TPacketQueue(const TPacketQueue&) = delete;
    TPacketQueue& operator=(const TPacketQueue&) = delete;
    ~TPacketQueue();

    // Moves the packet's data into the queue (pkt is left blank). False once aborted.
    bool Put(AVPacket* pkt);
    // Marks the end of the stream: Get answers grEnd once the packets before it are taken.
    void PutEnd();
    // Moves the next packet into pkt.
    TGetResult Get(AVPacket* pkt);
    // Wakes every waiter; from now on Put refuses and Get answers grAborted.
    void Abort();

    int Count() const;
    int64_t Bytes() const;
    // Enough queued to keep its decoder busy for a while (count and duration in stream units
    // converted by timeBase seconds per unit).
    bool HasEnough(double timeBase) const;

  private:
    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::deque<AVPacket*> FPackets;
    int64_t FBytes = 0;
    int64_t FDuration = 0;
    bool FEnd = false;
    bool FAborted = false;
};

}  // namespace player
