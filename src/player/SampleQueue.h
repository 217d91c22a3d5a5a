#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace player {

// Resampled sound in the output device's format, between the audio decoder and the device
// callback. Push blocks while the queue holds its capacity; Read never blocks. Every call is
// thread-safe; Push raises std::bad_alloc, the others nothing.
class TSampleQueue {
  public:
    void SetFormat(int bytesPerSecond, int capacityBytes);

    // pts: stream time of the first sample, in seconds. False once aborted.
    bool Push(std::vector<uint8_t> bytes, double pts);
    void SetEnd();
    void Abort();
    // Empty and open again, for the next movie.
    void Reset();

    // Copies up to len bytes into dst and returns how many; ptsAfter gets the stream time of the
    // next sample not yet read (unchanged when nothing was read).
    int Read(uint8_t* dst, int len, double& ptsAfter);
    // The end is marked and every sample read.
    bool IsDrained() const;

  private:
    struct TChunk {
        std::vector<uint8_t> Bytes;
        size_t Offset = 0;
        double Pts = 0;
    };

    mutable std::mutex FLock;
    std::condition_variable FCond;
    std::deque<TChunk> FChunks;
    int64_t FQueued = 0;
    int FBytesPerSecond = 1;
    int64_t FCapacity = 0;
    bool FEnd = false;
    bool FAborted = false;
};

}  // namespace player
