#include "player/Movie.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace player {

namespace {

std::atomic<int> g_liveThreads{0};

// The demuxer pauses while the queues together hold this much.
constexpr int64_t kMaxQueuedBytes = 15 * 1024 * 1024;
// A gap between picture and clock larger than this is a broken timestamp, not lateness.
constexpr double kNoSyncThreshold = 10.0;
// Longest sleep of the presenter, so pause, close and clock corrections are seen quickly.
constexpr double kMaxWait = 0.01;
// Output buffer: about 30 callbacks a second, at least 512 samples.
constexpr int kMinAudioSamples = 512;
constexpr int kMaxCallbacksPerSecond = 30;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

[[noreturn]] void FailOpen(const QString& path, const QString& reason) {
    throw std::runtime_error(
        QStringLiteral("Failed to open the file: %1 (%2)").arg(path, reason).toStdString());
}

// Starts body on a new thread counted in g_liveThreads until body returns.
template <class F>
void StartThread(std::thread& thread, F body) {
    ++g_liveThreads;
    try {
        thread = std::thread([body]() mutable {
            body();
            --g_liveThreads;
        });
    } catch (...) {
        --g_liveThreads;
        throw;
    }
}

AVCodecContext* OpenDecoder(AVFormatContext* format, int index) {
    AVStream* st = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) {
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    st->discard = AVDISCARD_DEFAULT;
    return ctx;
}

}  // namespace

TMovie::TMovie(const QString& path, const TOptions& options, TFrameCallback onFrame)
    : FPath(path),
      FOptions(options),
      FOnFrame(std::move(onFrame)),
      FCreated(TClock::Now()),
      FVolume(std::clamp(options.Volume, 0.0, 1.0)) {}

TMovie::~TMovie() {
    Stop();
}

int TMovie::LiveThreads() {
    return g_liveThreads.load();
}

int TMovie::InterruptCallback(void* opaque) {
    return static_cast<TMovie*>(opaque)->FAbort.load() ? 1 : 0;
}

void TMovie::Open() {
    if (FOpened) {
        return;
    }
    FFormat = avformat_alloc_context();
    if (!FFormat) {
        FailOpen(FPath, "out of memory");
    }
    FFormat->interrupt_callback.callback = &TMovie::InterruptCallback;
    FFormat->interrupt_callback.opaque = this;

    const AVInputFormat* inputFormat = nullptr;
    if (!FOptions.InputFormat.isEmpty()) {
        inputFormat = av_find_input_format(FOptions.InputFormat.toUtf8().constData());
        if (!inputFormat) {
            FailOpen(FPath, "unknown input format " + FOptions.InputFormat);
        }
    }
    // avformat_open_input frees the context when it fails.
    int r = avformat_open_input(&FFormat, FPath.toUtf8().constData(), inputFormat, nullptr);
    if (r < 0) {
        FailOpen(FPath, QString::fromStdString(AvError(r)));
    }
    r = avformat_find_stream_info(FFormat, nullptr);
    if (r < 0) {
        FailOpen(FPath, QString::fromStdString(AvError(r)));
    }

    FStartTime = FFormat->start_time != AV_NOPTS_VALUE
                     ? static_cast<double>(FFormat->start_time) / AV_TIME_BASE
                     : 0;
    bool hasAv = false;
    bool wanted = false;
    for (unsigned i = 0; i < FFormat->nb_streams; ++i) {
        AVStream* st = FFormat->streams[i];
        // Subtitles are never drawn; every stream is skipped unless a decoder takes it.
        st->discard = AVDISCARD_ALL;
        const AVMediaType type = st->codecpar->codec_type;
        hasAv = hasAv || type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
        wanted = wanted || (type == AVMEDIA_TYPE_VIDEO && !FOptions.DisableVideo) ||
                 (type == AVMEDIA_TYPE_AUDIO && !FOptions.DisableAudio);
    }
    if (!hasAv) {
        FailOpen(FPath, "no audio or video stream");
    }

    bool anyDecoder = false;
    if (!FOptions.DisableVideo) {
        const int idx = av_find_best_stream(FFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (idx >= 0 && !(FFormat->streams[idx]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            FVideoCodec = OpenDecoder(FFormat, idx);
            if (FVideoCodec) {
                AVStream* st = FFormat->streams[idx];
                FVideoIndex = idx;
                FVideoTimeBase = av_q2d(st->time_base);
                const AVRational rate = av_guess_frame_rate(FFormat, st, nullptr);
                if (rate.num > 0 && rate.den > 0) {
                    FFrameDuration = av_q2d(AVRational{rate.den, rate.num});
                }
            }
            anyDecoder = anyDecoder || FVideoCodec;
        }
    }
    if (!FOptions.DisableAudio) {
        const int idx = av_find_best_stream(FFormat, AVMEDIA_TYPE_AUDIO, -1,
                                            FVideoIndex >= 0 ? FVideoIndex : -1, nullptr, 0);
        if (idx >= 0) {
            FAudioCodec = OpenDecoder(FFormat, idx);
            if (FAudioCodec) {
                FAudioIndex = idx;
                FAudioTimeBase = av_q2d(FFormat->streams[idx]->time_base);
                anyDecoder = true;
                OpenAudioOutput();
            }
        }
    }
    // Streams switched off leave nothing to play, which ends at once; streams that cannot be
    // decoded make the file unplayable.
    if (wanted && !anyDecoder) {
        FailOpen(FPath, "no stream can be decoded");
    }
    FUseAudioClock = FOptions.ClockType == clAudio && FAudioDevice != 0;
    std::lock_guard lock(FStateLock);
    FOpened = true;
}

void TMovie::OpenAudioOutput() {
    const int rate = FAudioCodec->sample_rate;
    const int channels = std::min(2, FAudioCodec->ch_layout.nb_channels);
    bool playable = rate > 0 && channels > 0;
    if (playable) {
        SDL_AudioSpec wanted{};
        wanted.freq = rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = static_cast<Uint8>(channels);
        wanted.samples = static_cast<Uint16>(std::max(
            kMinAudioSamples, 2 << av_log2(static_cast<unsigned>(rate / kMaxCallbacksPerSecond))));
        wanted.callback = &TMovie::AudioCallback;
        wanted.userdata = this;
        FAudioDevice = TSdlAudio::Open(wanted, FAudioSpec);
        playable = FAudioDevice != 0;
    }
    if (!playable) {
        // No sound here: the picture plays alone, timed by the system clock.
        FFormat->streams[FAudioIndex]->discard = AVDISCARD_ALL;
        avcodec_free_context(&FAudioCodec);
        FAudioIndex = -1;
        return;
    }
    FBytesPerSecond = FAudioSpec.freq * FAudioSpec.channels * 2;
    FSamples.SetFormat(FBytesPerSecond,
                       std::max(FBytesPerSecond / 4, 4 * static_cast<int>(FAudioSpec.size)));
    std::lock_guard lock(FFrameLock);
    FStats.AudioOpened = true;
    FStats.AudioRate = FAudioSpec.freq;
    FStats.AudioChannels = FAudioSpec.channels;
}

void TMovie::Start(bool paused) {
    if (FStarted) {
        return;
    }
    FStarted = true;
    SetPaused(paused);
    StartThread(FDemuxThread, [this] { DemuxThread(); });
}

void TMovie::SetPaused(bool paused) {
    std::lock_guard lock(FStateLock);
    FPaused = paused;
    FAudioClock.SetPaused(paused);
    FExtClock.SetPaused(paused);
    if (FOpened && FAudioDevice != 0) {
        SDL_PauseAudioDevice(FAudioDevice, paused ? 1 : 0);
    }
    FStateCond.notify_all();
}

bool TMovie::IsPaused() const {
    std::lock_guard lock(FStateLock);
    return FPaused;
}

void TMovie::SetVolume(double volume) {
    FVolume = std::clamp(volume, 0.0, 1.0);
}

QString TMovie::OpenError() const {
    std::lock_guard lock(FStateLock);
    return FOpenError;
}

TVideoFrame TMovie::CurrentFrame() const {
    std::lock_guard lock(FFrameLock);
    return FCurrent;
}

TPlaybackStats TMovie::Stats() const {
    std::lock_guard lock(FFrameLock);
    TPlaybackStats s = FStats;
    s.MeanAvOffset = s.AvOffsetSamples > 0 ? FAvOffsetSum / s.AvOffsetSamples : 0;
    return s;
}

bool TMovie::AudioFinished() const {
    if (!FAudioDrained) {
        return false;
    }
    // The last samples were handed to the device a callback ago; let one more buffer play.
    const double buffer = static_cast<double>(FAudioSpec.samples) / FAudioSpec.freq;
    return TClock::Now() - FAudioDrainedAt.load() >= buffer;
}

bool TMovie::IsFinished() const {
    if (FAbort || !FDemuxDone) {
        return false;
    }
    if (FVideoIndex >= 0 && !FVideoDone) {
        return false;
    }
    return FAudioIndex < 0 || AudioFinished();
}

void TMovie::Stop() {
    FAbort = true;
    { std::lock_guard lock(FStateLock); }
    FStateCond.notify_all();
    FVideoPackets.Abort();
    FAudioPackets.Abort();
    FFrames.Abort();
    FSamples.Abort();
    // The demuxer starts the other threads, so it is joined first.
    for (std::thread* t : {&FDemuxThread, &FVideoThread, &FAudioThread, &FPresentThread}) {
        if (t->joinable()) {
            t->join();
        }
    }
    TSdlAudio::Close(FAudioDevice);
    FAudioDevice = 0;
    avcodec_free_context(&FVideoCodec);
    avcodec_free_context(&FAudioCodec);
    avformat_close_input(&FFormat);
    sws_freeContext(FSws);
    FSws = nullptr;
    sws_freeContext(FSwsYv12);
    FSwsYv12 = nullptr;
    av_frame_free(&FYv12);
}

bool TMovie::WaitState(double seconds) {
    std::unique_lock lock(FStateLock);
    FStateCond.wait_for(lock, std::chrono::duration<double>(seconds),
                        [this] { return FAbort.load(); });
    return !FAbort;
}

double TMovie::MasterClock() const {
    if (FUseAudioClock) {
        const double a = FAudioClock.Get();
        if (!std::isnan(a)) {
            return a;
        }
    }
    return FExtClock.Get();
}

void TMovie::DemuxThread() {
    if (!FOpened) {
        try {
            Open();
        } catch (const std::exception& e) {
            std::lock_guard lock(FStateLock);
            FOpenError = QString::fromUtf8(e.what());
            return;
        }
    }
    {
        std::lock_guard lock(FStateLock);
        if (FAudioDevice != 0 && !FPaused) {
            SDL_PauseAudioDevice(FAudioDevice, 0);
        }
    }
    try {
        if (FVideoIndex >= 0) {
            StartThread(FVideoThread, [this] { VideoThread(); });
            StartThread(FPresentThread, [this] { PresentThread(); });
        }
        if (FAudioIndex >= 0) {
            StartThread(FAudioThread, [this] { AudioThread(); });
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(FStateLock);
        FOpenError = QString::fromUtf8(e.what());
        return;
    }

    AVPacket* pkt = av_packet_alloc();
    const bool anyStream = FVideoIndex >= 0 || FAudioIndex >= 0;
    while (pkt && anyStream && !FAbort) {
        const bool full = FVideoPackets.Bytes() + FAudioPackets.Bytes() > kMaxQueuedBytes ||
                          ((FVideoIndex < 0 || FVideoPackets.HasEnough(FVideoTimeBase)) &&
                           (FAudioIndex < 0 || FAudioPackets.HasEnough(FAudioTimeBase)));
        if (full) {
            WaitState(kMaxWait);
            continue;
        }
        const int r = av_read_frame(FFormat, pkt);
        if (r == AVERROR(EAGAIN)) {
            WaitState(kMaxWait);
            continue;
        }
        if (r < 0) {
            // The end of the file, or a read error: either way the file ends here.
            break;
        }
        if (pkt->stream_index == FVideoIndex) {
            FVideoPackets.Put(pkt);
        } else if (pkt->stream_index == FAudioIndex) {
            FAudioPackets.Put(pkt);
        } else {
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    FVideoPackets.PutEnd();
    FAudioPackets.PutEnd();
    if (!FAbort) {
        FDemuxDone = true;
    }
}

void TMovie::VideoThread() {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double nextPts = 0;
    bool running = pkt && frame;
    try {
        while (running && !FAbort) {
            const auto got = FVideoPackets.Get(pkt);
            if (got == TPacketQueue::grAborted) {
                break;
            }
            avcodec_send_packet(FVideoCodec, got == TPacketQueue::grEnd ? nullptr : pkt);
            av_packet_unref(pkt);
            for (;;) {
                const int r = avcodec_receive_frame(FVideoCodec, frame);
                if (r < 0) {
                    break;
                }
                const double pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                       ? frame->best_effort_timestamp * FVideoTimeBase
                                       : nextPts;
                nextPts = pts + FFrameDuration;
                // A picture whose time has passed before it is converted is dropped here,
                // as long as more pictures follow.
                bool late = false;
                if (FVideoPackets.Count() > 0) {
                    std::lock_guard lock(FFrameLock);
                    if (FStats.FramesShown > 0) {
                        const double m = MasterClock();
                        late = !std::isnan(m) && pts + FFrameDuration < m &&
                               m - pts < kNoSyncThreshold;
                        FStats.FramesDropped += late ? 1 : 0;
                    }
                }
                TVideoFrame out;
                if (!late && ConvertPicture(frame, out)) {
                    out.Pts = pts;
                    out.Duration = FFrameDuration;
                    running = FFrames.Push(std::move(out));
                }
                av_frame_unref(frame);
                if (!running) {
                    break;
                }
            }
            if (got == TPacketQueue::grEnd) {
                break;
            }
        }
    } catch (const std::exception&) {
        // Out of memory for a picture: the stream ends here.
    }
    FFrames.SetEnd();
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

bool TMovie::ConvertPicture(AVFrame* src, TVideoFrame& out) {
    const int w = src->width;
    const int h = src->height;
    if (w <= 0 || h <= 0) {
        return false;
    }
    AVFrame* input = src;
    if (FOptions.ForceYv12 && src->format != AV_PIX_FMT_YUV420P) {
        if (!FYv12 || FYv12->width != w || FYv12->height != h) {
            av_frame_free(&FYv12);
            FYv12 = av_frame_alloc();
            if (!FYv12) {
                return false;
            }
            FYv12->format = AV_PIX_FMT_YUV420P;
            FYv12->width = w;
            FYv12->height = h;
            if (av_frame_get_buffer(FYv12, 0) < 0) {
                av_frame_free(&FYv12);
                return false;
            }
        }
        FSwsYv12 =
            sws_getCachedContext(FSwsYv12, w, h, static_cast<AVPixelFormat>(src->format), w, h,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!FSwsYv12) {
            return false;
        }
        sws_scale(FSwsYv12, src->data, src->linesize, 0, h, FYv12->data, FYv12->linesize);
        input = FYv12;
    }
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    FSws = sws_getCachedContext(FSws, w, h, static_cast<AVPixelFormat>(input->format), w, h,
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!FSws) {
        return false;
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(FSws, input->data, input->linesize, 0, h, dst, dstStride);

    const AVRational sar =
        av_guess_sample_aspect_ratio(FFormat, FFormat->streams[FVideoIndex], src);
    out.Image = std::move(image);
    out.AspectRatio = static_cast<double>(w) / h * (sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1);
    return true;
}

void TMovie::Show(TVideoFrame frame) {
    {
        std::lock_guard lock(FFrameLock);
        if (FUseAudioClock && FAudioClock.IsSet()) {
            const double offset = std::fabs(frame.Pts - FAudioClock.Get());
            if (offset < kNoSyncThreshold) {
                FAvOffsetSum += offset;
                FStats.MaxAvOffset = std::max(FStats.MaxAvOffset, offset);
                ++FStats.AvOffsetSamples;
            }
        }
        frame.Serial = FCurrent.Serial + 1;
        FCurrent = std::move(frame);
        ++FStats.FramesShown;
        if (FStats.FirstFrameDelay < 0) {
            FStats.FirstFrameDelay = TClock::Now() - FCreated;
        }
    }
    if (FOnFrame) {
        FOnFrame();
    }
}

void TMovie::PresentThread() {
    bool shownAny = false;
    double lastEnd = 0;
    TVideoFrame frame;
    TVideoFrame next;
    while (!FAbort) {
        {
            std::unique_lock lock(FStateLock);
            if (FPaused && shownAny) {
                FStateCond.wait(lock, [this] { return FAbort || !FPaused; });
                continue;
            }
        }
        if (!FFrames.WaitFront(0.05)) {
            if (FFrames.IsDrained()) {
                // The last picture stays up for its own duration.
                const double left = lastEnd - MasterClock();
                if (!shownAny || std::isnan(left) || left <= 0 || left > kNoSyncThreshold) {
                    FVideoDone = true;
                    break;
                }
                WaitState(std::min(left, kMaxWait));
            }
            continue;
        }
        if (!FFrames.Front(frame)) {
            continue;
        }
        if (shownAny) {
            const double clock = MasterClock();
            const double early = frame.Pts - clock;
            if (!std::isnan(early) && early > 0 && early < kNoSyncThreshold) {
                WaitState(std::min(early, kMaxWait));
                continue;
            }
            // Due. When the picture after it is due as well, this one is too late to show.
            if (!std::isnan(clock) && FFrames.Second(next) && next.Pts <= clock &&
                clock - next.Pts < kNoSyncThreshold) {
                FFrames.Pop();
                std::lock_guard lock(FFrameLock);
                ++FStats.FramesDropped;
                continue;
            }
        } else if (!FExtClock.IsSet()) {
            FExtClock.Set(frame.Pts);
        }
        lastEnd = frame.Pts + frame.Duration;
        FFrames.Pop();
        Show(std::move(frame));
        shownAny = true;
    }
}

void TMovie::AudioThread() {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, FAudioSpec.channels);
    AVChannelLayout inLayout{};
    int inRate = 0;
    int inFormat = -1;
    const int outRate = FAudioSpec.freq;
    const int frameBytes = FAudioSpec.channels * 2;
    double nextPts = 0;
    bool running = pkt && frame;
    bool first = true;

    // Resamples `count` input samples (none: flush the resampler) and queues the result, whose
    // last sample ends at stream time endPts.
    auto queue = [&](const uint8_t** data, int count, double endPts) {
        const int room = swr_get_out_samples(swr, count);
        if (room <= 0) {
            return true;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(room) * frameBytes);
        uint8_t* out = bytes.data();
        const int n = swr_convert(swr, &out, room, data, count);
        if (n <= 0) {
            return true;
        }
        bytes.resize(static_cast<size_t>(n) * frameBytes);
        const double pts = endPts - static_cast<double>(n) / outRate;
        // Sound that starts after the movie does is preceded by silence, so that the audio
        // clock does not jump the picture ahead.
        const double gap = pts - FStartTime;
        if (first && gap > kMaxWait && gap < kNoSyncThreshold) {
            std::vector<uint8_t> silence(static_cast<size_t>(gap * outRate) * frameBytes, 0);
            if (!FSamples.Push(std::move(silence), FStartTime)) {
                return false;
            }
        }
        first = false;
        return FSamples.Push(std::move(bytes), pts);
    };

    try {
        while (running && !FAbort) {
            const auto got = FAudioPackets.Get(pkt);
            if (got == TPacketQueue::grAborted) {
                break;
            }
            avcodec_send_packet(FAudioCodec, got == TPacketQueue::grEnd ? nullptr : pkt);
            av_packet_unref(pkt);
            for (;;) {
                const int r = avcodec_receive_frame(FAudioCodec, frame);
                if (r < 0) {
                    break;
                }
                if (frame->sample_rate > 0 && frame->nb_samples > 0 &&
                    frame->ch_layout.nb_channels > 0) {
                    if (!swr || frame->format != inFormat || frame->sample_rate != inRate ||
                        av_channel_layout_compare(&frame->ch_layout, &inLayout) != 0) {
                        av_channel_layout_uninit(&inLayout);
                        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
                        } else {
                            av_channel_layout_copy(&inLayout, &frame->ch_layout);
                        }
                        inRate = frame->sample_rate;
                        inFormat = frame->format;
                        swr_free(&swr);
                        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, outRate,
                                                &inLayout, static_cast<AVSampleFormat>(inFormat),
                                                inRate, 0, nullptr) < 0 ||
                            swr_init(swr) < 0) {
                            swr_free(&swr);
                        }
                        // The layout compared next time is the frame's own.
                        av_channel_layout_uninit(&inLayout);
                        av_channel_layout_copy(&inLayout, &frame->ch_layout);
                    }
                    const double pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                           ? frame->best_effort_timestamp * FAudioTimeBase
                                           : nextPts;
                    nextPts = pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
                    if (swr) {
                        running = queue(const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples, nextPts);
                    }
                }
                av_frame_unref(frame);
                if (!running) {
                    break;
                }
            }
            if (got == TPacketQueue::grEnd) {
                if (swr && running) {
                    queue(nullptr, 0,
                          nextPts + swr_get_delay(swr, outRate) / static_cast<double>(outRate));
                }
                break;
            }
        }
    } catch (const std::exception&) {
        // Out of memory for samples: the sound ends here.
    }
    FSamples.SetEnd();
    swr_free(&swr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    av_frame_free(&frame);
    av_packet_free(&pkt);
}

void SDLCALL TMovie::AudioCallback(void* opaque, uint8_t* stream, int len) {
    static_cast<TMovie*>(opaque)->FillAudio(stream, len);
}

void TMovie::FillAudio(uint8_t* stream, int len) {
    const double now = TClock::Now();
    std::memset(stream, FAudioSpec.silence, static_cast<size_t>(len));
    if (FAbort) {
        return;
    }
    const double volume = FVolume;
    double ptsAfter = kNaN;
    int got = 0;
    if (volume >= 1.0) {
        got = FSamples.Read(stream, len, ptsAfter);
    } else {
        thread_local std::vector<uint8_t> scratch;
        scratch.resize(static_cast<size_t>(len));
        got = FSamples.Read(scratch.data(), len, ptsAfter);
        if (got > 0 && volume > 0) {
            SDL_MixAudioFormat(stream, scratch.data(), FAudioSpec.format, static_cast<Uint32>(got),
                               static_cast<int>(std::lround(volume * SDL_MIX_MAXVOLUME)));
        }
    }
    if (got > 0) {
        // What is heard now was written about two device buffers ago.
        const double clock = ptsAfter - 2.0 * FAudioSpec.size / FBytesPerSecond;
        FAudioClock.SetAt(clock, now);
        if (FUseAudioClock) {
            FExtClock.SetAt(clock, now);
        }
    } else if (!FAudioDrained && FSamples.IsDrained()) {
        FAudioDrainedAt = now;
        FAudioDrained = true;
    }
}

}  // namespace player
