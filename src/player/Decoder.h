#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "player/AvDeleter.h"

struct AVFormatContext;
struct AVStream;

namespace player {

class TPacketQueue;

// The decoder of one stream of an open file and the loop that feeds it: packets from the
// demuxer's queue in, decoded frames out to a handler. The video and the audio thread each run
// one. The file must outlive the decoder.
class TDecoder {
  public:
    // Called for each decoded frame on the decoding thread; the frame is unreferenced after it
    // returns. False stops decoding (the output queue was aborted). May raise std::bad_alloc.
    using TFrameHandler = std::function<bool(AVFrame* frame)>;

    // Opens a decoder for stream `index` and lets the demuxer read that stream; null when the
    // stream's codec cannot be decoded here.
    static std::unique_ptr<TDecoder> Open(AVFormatContext* format, int index);

    int Index() const { return FIndex; }
    AVStream* Stream() const;
    AVCodecContext* Codec() const { return FCodec.get(); }
    // Seconds per unit of the stream's timestamps.
    double TimeBase() const { return FTimeBase; }

    // Runs on the calling thread until the stream's end has been decoded (true), or the queue
    // is aborted, `abort` is set, the handler returns false or raises (false). Raises nothing.
    bool Run(TPacketQueue& packets, const std::atomic<bool>& abort, const TFrameHandler& onFrame);

    // The frame's time in seconds: its own timestamp, else `predicted`.
    double FrameTime(const AVFrame* frame, double predicted) const;
    // Width over height of a picture as it is meant to be seen (sample aspect applied).
    double PictureAspect(const AVFrame* frame) const;

  private:
    TDecoder(AVFormatContext* format, int index, TAvPtr<AVCodecContext> codec);

    AVFormatContext* const FFormat;
    const int FIndex;
    const TAvPtr<AVCodecContext> FCodec;
    const double FTimeBase;
};

}  // namespace player
