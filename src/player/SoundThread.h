#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace player {

class TAudioOutput;
class TDecoder;
class TPacketQueue;

// The body of a movie's sound thread: decodes its audio stream, resamples it to the output
// device's form, in slow motion stretches it in time through TTempo with its pitch kept, and
// queues it into the output, with silence first when the sound starts after the picture. Runs
// on one thread; the output's queue is ended when it returns.
class TSoundThread {
  public:
    // startTime: the movie's start (stream time), from which slow motion stretches by 1 / speed.
    TSoundThread(TDecoder& decoder, TPacketQueue& packets, TAudioOutput& sound,
                 const std::atomic<bool>& abort, double startTime, double speed);
    TSoundThread(const TSoundThread&) = delete;
    TSoundThread& operator=(const TSoundThread&) = delete;

    // Returns at the end of the stream, its sound all queued, or once aborted.
    void Run();

  private:
    // Queues sound whose last sample ends at playback time endPts; false once aborted.
    bool Queue(std::vector<uint8_t> bytes, int samples, double endPts);

    TDecoder& FDecoder;
    TPacketQueue& FPackets;
    TAudioOutput& FSound;
    const std::atomic<bool>& FAbort;
    const double FStartTime;
    const double FSpeed;
    // Silence goes before the first sound only.
    bool FStarted = false;
};

}  // namespace player
