#pragma once

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFilterGraph;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace player {

// Frees an FFmpeg object with the library's own function, so that a std::unique_ptr can own it.
// A format context is closed as an opened input (which also frees one that was never opened).
struct TAvDeleter {
    void operator()(AVFormatContext* p) const;
    void operator()(AVCodecContext* p) const;
    void operator()(AVFilterGraph* p) const;
    void operator()(AVFrame* p) const;
    void operator()(AVPacket* p) const;
    void operator()(SwsContext* p) const;
    void operator()(SwrContext* p) const;
};

template <class T>
using TAvPtr = std::unique_ptr<T, TAvDeleter>;

}  // namespace player
