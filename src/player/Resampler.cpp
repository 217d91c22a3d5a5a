/*
 * Converts decoded audio frames to signed 16-bit interleaved samples at the rate and channel count
 * given at construction. Convert first calls Follow, which rebuilds the libswresample context only
 * when the frame's sample format, rate or layout differs from the last frame's. Run then sizes out
 * for the most samples the converter can give and trims it to what swr_convert wrote. Flush runs
 * the converter with no input to take out what it still holds.
 */
#include "player/Resampler.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace player {

TResampler::TResampler(int channels, int rate) : FRate(rate), FFrameBytes(channels * 2) {
    av_channel_layout_default(&FOutLayout, channels);
}

TResampler::~TResampler() {
    av_channel_layout_uninit(&FInLayout);
    av_channel_layout_uninit(&FOutLayout);
}

void TResampler::Follow(const AVFrame* frame) {
    // This is the usual case: same format as the previous frame, so the existing converter is
    // kept.
    if (FSwr && frame->format == FInFormat && frame->sample_rate == FInRate &&
        av_channel_layout_compare(&frame->ch_layout, &FInLayout) == 0) {
        return;
    }
    av_channel_layout_uninit(&FInLayout);
    // A layout with unspecified order is replaced by the default layout for that many channels
    // before the converter is built.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&FInLayout, frame->ch_layout.nb_channels);
    } else {
        av_channel_layout_copy(&FInLayout, &frame->ch_layout);
    }
    FInRate = frame->sample_rate;
    FInFormat = frame->format;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &FOutLayout, AV_SAMPLE_FMT_S16, FRate, &FInLayout,
                            static_cast<AVSampleFormat>(FInFormat), FInRate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        // On failure FSwr becomes empty, so Convert and Flush give 0 samples. Each later frame
        // tries to build the converter again.
        swr_free(&swr);
    }
    FSwr.reset(swr);
    // The layout compared next time is the frame's own.
    av_channel_layout_uninit(&FInLayout);
    // Storing the frame's own layout, even an unspecified one, lets the comparison above match the
    // next frame of the same kind instead of rebuilding each time.
    av_channel_layout_copy(&FInLayout, &frame->ch_layout);
}

int TResampler::Convert(const AVFrame* frame, std::vector<uint8_t>& out) {
    out.clear();
    Follow(frame);
    return FSwr ? Run(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, out)
                : 0;
}

int TResampler::Flush(std::vector<uint8_t>& out) {
    out.clear();
    return FSwr ? Run(nullptr, 0, out) : 0;
}

double TResampler::Delay() const {
    // The delay is asked for in output samples and divided by the rate. For example, 960 samples
    // at 48000 Hz is 0.02 s.
    return FSwr ? static_cast<double>(swr_get_delay(FSwr.get(), FRate)) / FRate : 0;
}

int TResampler::Run(const uint8_t** data, int count, std::vector<uint8_t>& out) {
    const int room = swr_get_out_samples(FSwr.get(), count);
    if (room <= 0) {
        return 0;
    }
    out.resize(static_cast<size_t>(room) * FFrameBytes);
    uint8_t* dst = out.data();
    const int n = swr_convert(FSwr.get(), &dst, room, data, count);
    // The buffer is cut down to the samples actually written; a negative error code leaves it
    // empty.
    out.resize(static_cast<size_t>(std::max(n, 0)) * FFrameBytes);
    return std::max(n, 0);
}

}  // namespace player
