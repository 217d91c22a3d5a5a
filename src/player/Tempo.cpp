/*
 * Plays sound slower while keeping its pitch. It runs an abuffer → atempo → abuffersink graph from
 * libavfilter, built and checked in the constructor. Process copies the samples into a new frame
 * (Feed), sends it to the source, and Drain collects every frame the sink has ready. Flush feeds
 * trailing silence and the end of stream, drains the rest, and cuts the total output to the
 * sound's length divided by the speed. FSamplesIn, FSoundSamples and FSamplesOut count samples
 * fed, real sound and samples given out; Flush relies on them.
 */
#include "player/Tempo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace player {

namespace {

// The message adds libavutil's text for the error code to what failed.
[[noreturn]] void Fail(const char* what, int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    throw std::runtime_error(std::string("Slow motion sound: ") + what + " (" + buf + ")");
}

void Check(int code, const char* what) {
    if (code < 0) {
        Fail(what, code);
    }
}

}  // namespace

TTempo::TTempo(int channels, int rate, double speed)
    : FChannels(channels),
      FRate(rate),
      FFrameBytes(channels * 2),
      FSpeed(speed),
      FGraph(avfilter_graph_alloc()),
      FOut(av_frame_alloc()) {
    if (!FGraph || !FOut) {
        throw std::bad_alloc();
    }
    // The filter is cheap: no thread pool for it.
    FGraph->nb_threads = 1;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // abuffer takes the channel layout by name, so the default layout is written out as text.
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    av_channel_layout_uninit(&layout);

    // For 2 channels at 48000 Hz the arguments read
    // "time_base=1/48000:sample_rate=48000:sample_fmt=s16:channel_layout=stereo".
    const std::string sourceArgs = "time_base=1/" + std::to_string(rate) +
                                   ":sample_rate=" + std::to_string(rate) +
                                   ":sample_fmt=s16:channel_layout=" + layoutName;
    const std::string tempoArgs = "tempo=" + std::to_string(speed);
    // The filter contexts belong to the graph, so the raw pointers need no freeing of their own.
    AVFilterContext* tempo = nullptr;
    Check(avfilter_graph_create_filter(&FSource, avfilter_get_by_name("abuffer"), "in",
                                       sourceArgs.c_str(), nullptr, FGraph.get()),
          "abuffer");
    Check(avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo",
                                       tempoArgs.c_str(), nullptr, FGraph.get()),
          "atempo");
    Check(avfilter_graph_create_filter(&FSink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                       nullptr, FGraph.get()),
          "abuffersink");
    Check(avfilter_link(FSource, 0, tempo, 0), "link");
    Check(avfilter_link(tempo, 0, FSink, 0), "link");
    Check(avfilter_graph_config(FGraph.get(), nullptr), "configure");
    // atempo takes 16-bit samples as they are; anything else would need a conversion inside.
    if (av_buffersink_get_format(FSink) != AV_SAMPLE_FMT_S16 ||
        av_buffersink_get_sample_rate(FSink) != rate ||
        av_buffersink_get_channels(FSink) != channels) {
        Fail("unexpected output form", AVERROR(EINVAL));
    }
}

TTempo::~TTempo() = default;

void TTempo::Send(AVFrame* frame) {
    Check(av_buffersrc_add_frame(FSource, frame), "feeding");
}

int TTempo::Process(const std::vector<uint8_t>& in, int samples, std::vector<uint8_t>& out) {
    out.clear();
    if (samples <= 0) {
        return 0;
    }
    Feed(in.data(), samples);
    // Only real sound is counted here; the silence Flush feeds is not.
    FSoundSamples += samples;
    return Drain(out);
}

void TTempo::Feed(const uint8_t* in, int samples) {
    const TAvPtr<AVFrame> frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = FRate;
    av_channel_layout_default(&frame->ch_layout, FChannels);
    frame->nb_samples = samples;
    // With time base 1/rate, pts is the number of samples fed so far, silence included.
    frame->pts = FSamplesIn;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    // A null input means silence.
    if (in) {
        std::memcpy(frame->data[0], in, static_cast<size_t>(samples) * FFrameBytes);
    } else {
        std::memset(frame->data[0], 0, static_cast<size_t>(samples) * FFrameBytes);
    }
    FSamplesIn += samples;
    Send(frame.get());
}

int TTempo::Flush(std::vector<uint8_t>& out) {
    out.clear();
    // atempo keeps half a window (about 20 ms) back even at the end of the stream: a tenth of a
    // second of silence after the sound pushes all of it out, and what comes out past the
    // sound's stretched length is cut off again.
    if (FSoundSamples > 0) {
        Feed(nullptr, FRate / 10);
    }
    // A null frame ends the stream, so atempo gives out what it still holds.
    Send(nullptr);
    const int64_t before = FSamplesOut;
    Drain(out);
    // With 48000 samples of sound at speed 0.5, wanted is 96000. If 90000 came out before and the
    // drain adds 9600, keep = clamp(6000, 0, 9600) = 6000, so the output is cut to 6000 samples.
    const int64_t wanted = std::llround(static_cast<double>(FSoundSamples) / FSpeed);
    const int64_t keep = std::clamp<int64_t>(wanted - before, 0, FSamplesOut - before);
    out.resize(static_cast<size_t>(keep) * FFrameBytes);
    FSamplesOut = before + keep;
    return static_cast<int>(keep);
}

int TTempo::Drain(std::vector<uint8_t>& out) {
    int added = 0;
    for (;;) {
        const int r = av_buffersink_get_frame(FSink, FOut.get());
        // EAGAIN means the filter needs more input; EOF comes only after the end was sent. Neither
        // is an error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return added;
        }
        Check(r, "reading");
        const size_t bytes = static_cast<size_t>(FOut->nb_samples) * FFrameBytes;
        const size_t at = out.size();
        out.resize(at + bytes);
        std::memcpy(out.data() + at, FOut->data[0], bytes);
        added += FOut->nb_samples;
        FSamplesOut += FOut->nb_samples;
        // The frame is unreferenced so FOut can be reused for the next read.
        av_frame_unref(FOut.get());
    }
}

}  // namespace player
