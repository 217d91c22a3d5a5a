#pragma once

#include <cstdint>
#include <vector>

#include "player/AvDeleter.h"

struct AVFilterContext;

namespace player {

// Stretches sound in time with its pitch kept (libavfilter's atempo), for slow motion. Takes
// and gives the output device's form: signed 16-bit interleaved samples at one rate and channel
// count. Used by one thread at a time.
class TTempo {
  public:
    // The shortest speed one atempo takes; slower would need a chain of them.
    static constexpr double kMinSpeed = 0.5;

    // The sound comes out 1 / speed times as long; speed from kMinSpeed to 1. Raises
    // std::runtime_error when the filter cannot be built.
    TTempo(int channels, int rate, double speed);
    TTempo(const TTempo&) = delete;
    TTempo& operator=(const TTempo&) = delete;
    ~TTempo();

    // Takes `samples` samples of `in` and puts into `out` (replaced) what the filter has ready;
    // returns how many samples that is. The filter holds back a window of sound (a few tens of
    // ms) until Flush. Raises std::bad_alloc, std::runtime_error on a filter error.
    int Process(const std::vector<uint8_t>& in, int samples, std::vector<uint8_t>& out);
    // Everything still held back, at the end of the stream; as Process. All that came out then
    // is 1 / speed times as long as what went in.
    int Flush(std::vector<uint8_t>& out);

  private:
    // Appends every frame the filter has ready to out; returns how many samples were added.
    int Drain(std::vector<uint8_t>& out);
    void Send(AVFrame* frame);
    // Feeds samples of in to the filter.
    void Feed(const uint8_t* in, int samples);

    const int FChannels;
    const int FRate;
    const int FFrameBytes;
    const double FSpeed;
    TAvPtr<AVFilterGraph> FGraph;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
    TAvPtr<AVFrame> FOut;
    // Samples fed (silence included) and taken of the sound proper, and samples given out.
    int64_t FSamplesIn = 0;
    int64_t FSoundSamples = 0;
    int64_t FSamplesOut = 0;
};

}  // namespace player
