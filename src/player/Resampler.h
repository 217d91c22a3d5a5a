#pragma once

#include <cstdint>
#include <vector>

#include "player/AvDeleter.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace player {

// Converts decoded sound to the output device's form: signed 16-bit interleaved samples at a
// fixed rate and channel count. Follows changes of the input's format from frame to frame.
// Used by one thread at a time.
class TResampler {
  public:
    TResampler(int channels, int rate);
    TResampler(const TResampler&) = delete;
    TResampler& operator=(const TResampler&) = delete;
    ~TResampler();

    // Converts the frame's samples into `out` (replaced) and returns how many output samples it
    // holds; 0 when there is nothing to play or the frame's format cannot be converted. Raises
    // std::bad_alloc.
    int Convert(const AVFrame* frame, std::vector<uint8_t>& out);
    // Samples still held back, at the end of the stream; as Convert.
    int Flush(std::vector<uint8_t>& out);
    // Seconds of output held back; 0 when nothing has been converted.
    double Delay() const;
    int Rate() const { return FRate; }

  private:
    // Rebuilds the converter when the frame's format differs from the last one's.
    void Follow(const AVFrame* frame);
    int Run(const uint8_t** data, int count, std::vector<uint8_t>& out);

    const int FRate;
    const int FFrameBytes;
    AVChannelLayout FOutLayout{};
    AVChannelLayout FInLayout{};
    int FInRate = 0;
    int FInFormat = -1;
    TAvPtr<SwrContext> FSwr;
};

}  // namespace player
