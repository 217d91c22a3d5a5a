/*
 * Wraps an opened codec context for one stream and runs the send/receive loop that turns queued
 * packets into frames for a handler. Open fills the context from the stream's parameters, opens it
 * and marks the stream to be read. Run then loops until the end, an abort, a handler refusal or an
 * exception.
 */
#include "player/Decoder.h"

#include <exception>

#include "player/PacketQueue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace player {

TDecoder::TDecoder(AVFormatContext* format, int index, TAvPtr<AVCodecContext> codec)
    : FFormat(format),
      FIndex(index),
      FCodec(std::move(codec)),
      FTimeBase(av_q2d(format->streams[index]->time_base)) {}

std::unique_ptr<TDecoder> TDecoder::Open(AVFormatContext* format, int index) {
    AVStream* st = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return nullptr;
    }
    TAvPtr<AVCodecContext> ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        return nullptr;
    }
    // Gives the decoder the units of the stream's timestamps.
    ctx->pkt_timebase = st->time_base;
    if (avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0 ||
        avcodec_open2(ctx.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    // Turns off discarding for this stream, so the demuxer keeps its packets.
    st->discard = AVDISCARD_DEFAULT;
    return std::unique_ptr<TDecoder>(new TDecoder(format, index, std::move(ctx)));
}

AVStream* TDecoder::Stream() const {
    return FFormat->streams[FIndex];
}

bool TDecoder::Run(TPacketQueue& packets, const std::atomic<bool>& abort,
                   const TFrameHandler& onFrame) {
    // Allocated once per Run and reused, each unreferenced after use.
    const TAvPtr<AVPacket> pkt(av_packet_alloc());
    const TAvPtr<AVFrame> frame(av_frame_alloc());
    if (!pkt || !frame) {
        return false;
    }
    try {
        while (!abort) {
            const auto got = packets.Get(pkt.get());
            if (got == TPacketQueue::grAborted) {
                return false;
            }
            // An empty packet drains the decoder at the end of the stream.
            avcodec_send_packet(FCodec.get(), got == TPacketQueue::grEnd ? nullptr : pkt.get());
            av_packet_unref(pkt.get());
            // Takes every frame the packet produced; a negative result means the decoder needs
            // more input or is done.
            while (avcodec_receive_frame(FCodec.get(), frame.get()) >= 0) {
                const bool more = onFrame(frame.get());
                // Unreferenced before the check, so a refusal leaves no frame held.
                av_frame_unref(frame.get());
                if (!more) {
                    return false;
                }
            }
            // After the null packet, the loop above has emptied the decoder.
            if (got == TPacketQueue::grEnd) {
                return true;
            }
        }
    } catch (const std::exception&) {
        // Out of memory for a picture or for samples: the stream ends here.
    }
    return false;
}

double TDecoder::FrameTime(const AVFrame* frame, double predicted) const {
    // A timestamp of 9000 in a 1/90000 time base gives 0.1 s.
    return frame->best_effort_timestamp != AV_NOPTS_VALUE
               ? static_cast<double>(frame->best_effort_timestamp) * FTimeBase
               : predicted;
}

double TDecoder::PictureAspect(const AVFrame* frame) const {
    // FFmpeg takes the frame as non-const but only reads it.
    const AVRational sar =
        av_guess_sample_aspect_ratio(FFormat, Stream(), const_cast<AVFrame*>(frame));
    // A 720x576 picture with sample aspect 16/15 gives 1.25 * 16/15 ≈ 1.333; an unknown sample
    // aspect counts as 1.
    return static_cast<double>(frame->width) / frame->height *
           (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1);
}

}  // namespace player
