#include "player/Movie.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "player/PictureConverter.h"
#include "player/Resampler.h"
#include "player/Tempo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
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

}  // namespace

TMovie::TMovie(const QString& path, const TOptions& options, TAudioOutput& sound,
               TFrameCallback onFrame)
    : FPath(path),
      FOptions(options),
      FOnFrame(std::move(onFrame)),
      FCreated(TClock::Now()),
      FSpeed(ValidSpeed(options.Speed)),
      FSound(sound),
      FMirror(options.Mirror) {
    FSound.SetVolume(options.Volume);
}

TMovie::~TMovie() {
    Stop();
}

double TMovie::ValidSpeed(double speed) {
    return std::isnan(speed) ? 1.0 : std::clamp(speed, TTempo::kMinSpeed, 1.0);
}

int TMovie::LiveThreads() {
    return g_liveThreads.load();
}

void TMovie::Open() {
    if (FOpened) {
        return;
    }
    TMediaFile::TRequest request;
    request.InputFormat = FOptions.InputFormat;
    request.Video = !FOptions.DisableVideo;
    request.Audio = !FOptions.DisableAudio;
    FFile.Open(FPath, request, FAbort);
    if (const TDecoder* audio = FFile.Audio()) {
        const AVCodecContext* codec = audio->Codec();
        if (FSound.Open(codec->sample_rate, codec->ch_layout.nb_channels,
                        FOptions.ClockType == clAudio ? &FExtClock : nullptr)) {
            std::lock_guard lock(FFrameLock);
            FStats.AudioOpened = true;
            FStats.AudioRate = FSound.Spec().freq;
            FStats.AudioChannels = FSound.Spec().channels;
        } else {
            // No sound here: the picture plays alone, timed by the system clock.
            FFile.DropAudio();
        }
    } else {
        // A device kept from the movie before has nothing to play.
        FSound.Close();
    }
    FUseAudioClock = FOptions.ClockType == clAudio && FSound.IsOpen();
    std::lock_guard lock(FStateLock);
    FOpened = true;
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
    FSound.Clock().SetPaused(paused);
    FExtClock.SetPaused(paused);
    if (FOpened) {
        FSound.SetDevicePaused(paused);
    }
    FStateCond.notify_all();
}

bool TMovie::IsPaused() const {
    std::lock_guard lock(FStateLock);
    return FPaused;
}

void TMovie::SetDisplay(const QSize& size, bool smooth) {
    std::lock_guard lock(FFrameLock);
    FDisplaySize = size;
    FSmooth = smooth;
}

void TMovie::SetMirror(bool mirror) {
    std::lock_guard lock(FFrameLock);
    FMirror = mirror;
    MatchMirror(FCurrent);
}

void TMovie::MatchMirror(TVideoFrame& frame) const {
    // Read once: the decoding thread calls this without the lock, and a switch in between must
    // not leave a flipped picture marked as unflipped.
    const bool mirror = FMirror;
    if (frame.Mirrored != mirror && !frame.Image.isNull()) {
        frame.Image.mirror(true, false);
        frame.Mirrored = mirror;
    }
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
    s.Speed = FSpeed;
    return s;
}

bool TMovie::IsFinished() const {
    if (FAbort || !FDemuxDone) {
        return false;
    }
    if (FFile.Video() && !FVideoDone) {
        return false;
    }
    return !FFile.Audio() || FSound.IsFinished();
}

void TMovie::Stop() {
    FAbort = true;
    { std::lock_guard lock(FStateLock); }
    FStateCond.notify_all();
    FVideoPackets.Abort();
    FAudioPackets.Abort();
    FFrames.Abort();
    FSound.Abort();
    // The demuxer starts the other threads, so it is joined first.
    for (std::thread* t : {&FDemuxThread, &FVideoThread, &FAudioThread, &FPresentThread}) {
        if (t->joinable()) {
            t->join();
        }
    }
    // Ready for the next movie; the player closes the device.
    FSound.Stop();
}

bool TMovie::WaitState(double seconds) {
    std::unique_lock lock(FStateLock);
    FStateCond.wait_for(lock, std::chrono::duration<double>(seconds),
                        [this] { return FAbort.load(); });
    return !FAbort;
}

double TMovie::PlayTime(double streamTime) const {
    if (FSpeed == 1.0) {
        return streamTime;
    }
    const double start = FFile.StartTime();
    return start + (streamTime - start) / FSpeed;
}

double TMovie::MasterClock() const {
    if (FUseAudioClock) {
        const double a = FSound.Clock().Get();
        if (!std::isnan(a)) {
            return a;
        }
    }
    return FExtClock.Get();
}

void TMovie::DemuxThread() {
    try {
        Open();
        StartDecoding();
    } catch (const std::exception& e) {
        std::lock_guard lock(FStateLock);
        FOpenError = QString::fromUtf8(e.what());
        return;
    }
    ReadPackets();
    FVideoPackets.PutEnd();
    FAudioPackets.PutEnd();
    if (!FAbort) {
        FDemuxDone = true;
    }
}

void TMovie::StartSound() {
    std::lock_guard lock(FStateLock);
    if (!FPaused && !FAbort) {
        FSound.SetDevicePaused(false);
    }
}

void TMovie::StartDecoding() {
    // With a picture, the sound waits for its first one: a large first picture can take longer
    // to decode than the sound, which would otherwise run ahead from the start.
    if (!FFile.Video()) {
        StartSound();
    }
    if (FFile.Video()) {
        StartThread(FVideoThread, [this] { VideoThread(); });
        StartThread(FPresentThread, [this] { PresentThread(); });
    }
    if (FFile.Audio()) {
        StartThread(FAudioThread, [this] { AudioThread(); });
    }
}

void TMovie::ReadPackets() {
    const TDecoder* video = FFile.Video();
    const TDecoder* audio = FFile.Audio();
    const TAvPtr<AVPacket> pkt(av_packet_alloc());
    if (!pkt || (!video && !audio)) {
        return;
    }
    while (!FAbort) {
        const bool full = FVideoPackets.Bytes() + FAudioPackets.Bytes() > kMaxQueuedBytes ||
                          ((!video || FVideoPackets.HasEnough(video->TimeBase())) &&
                           (!audio || FAudioPackets.HasEnough(audio->TimeBase())));
        if (full) {
            WaitState(kMaxWait);
            continue;
        }
        const int r = FFile.Read(pkt.get());
        if (r == AVERROR(EAGAIN)) {
            WaitState(kMaxWait);
            continue;
        }
        if (r < 0) {
            // The end of the file, or a read error: either way the file ends here.
            break;
        }
        if (video && pkt->stream_index == video->Index()) {
            FVideoPackets.Put(pkt.get());
        } else if (audio && pkt->stream_index == audio->Index()) {
            FAudioPackets.Put(pkt.get());
        } else {
            av_packet_unref(pkt.get());
        }
    }
}

bool TMovie::DropLate(double pts, double duration) {
    // Only while more pictures follow, and never the first.
    if (FVideoPackets.Count() == 0) {
        return false;
    }
    std::lock_guard lock(FFrameLock);
    if (FStats.FramesShown == 0) {
        return false;
    }
    const double m = MasterClock();
    const bool late = !std::isnan(m) && pts + duration < m && m - pts < kNoSyncThreshold;
    FStats.FramesDropped += late ? 1 : 0;
    return late;
}

void TMovie::VideoThread() {
    TDecoder& decoder = *FFile.Video();
    const double streamDuration = FFile.FrameDuration();
    // Slow motion: each picture stays up 1 / speed times as long.
    const double duration = streamDuration / FSpeed;
    TPictureConverter converter(FOptions.ForceYv12);
    double nextPts = 0;
    decoder.Run(FVideoPackets, FAbort, [&](AVFrame* frame) {
        const double streamPts = decoder.FrameTime(frame, nextPts);
        nextPts = streamPts + streamDuration;
        const double pts = PlayTime(streamPts);
        if (DropLate(pts, duration)) {
            return true;
        }
        TVideoFrame out;
        out.AspectRatio = decoder.PictureAspect(frame);
        out.Image = ToImage(converter, frame, out.AspectRatio);
        if (out.Image.isNull()) {
            return true;
        }
        // Flipped here, on the decoding thread; the presenter only catches up with a change.
        MatchMirror(out);
        out.Pts = pts;
        out.Duration = duration;
        return FFrames.Push(std::move(out));
    });
    FFrames.SetEnd();
}

QImage TMovie::ToImage(TPictureConverter& converter, const AVFrame* frame, double aspectRatio) {
    QSize displaySize;
    bool smooth = true;
    {
        std::lock_guard lock(FFrameLock);
        displaySize = FDisplaySize;
        smooth = FSmooth;
    }
    return converter.Convert(frame, displaySize, aspectRatio, smooth);
}

void TMovie::AudioThread() {
    const int channels = FSound.Spec().channels;
    const int rate = FSound.Spec().freq;
    TResampler resampler(channels, rate);
    std::unique_ptr<TTempo> tempo;
    if (FSpeed < 1.0) {
        try {
            tempo = std::make_unique<TTempo>(channels, rate, FSpeed);
        } catch (const std::exception&) {
            // No stretched sound: the picture plays alone, timed by the system clock.
            FSound.Samples().SetEnd();
            return;
        }
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> stretched;
    // The stretched sound is one run from its first sample on, in playback time.
    double stretchStart = std::numeric_limits<double>::quiet_NaN();
    int64_t stretchedSamples = 0;
    // Queues m more stretched samples, which end where all stretched so far end.
    auto queueStretched = [&](int m) {
        stretchedSamples += m;
        return QueueSound(std::move(stretched), m,
                          stretchStart + static_cast<double>(stretchedSamples) / rate);
    };
    // Queues n converted samples that end at stream time endPts; false once aborted.
    auto queue = [&](int n, double endPts) {
        if (!tempo) {
            return QueueSound(std::move(bytes), n, endPts);
        }
        if (n > 0 && std::isnan(stretchStart)) {
            stretchStart = PlayTime(endPts - static_cast<double>(n) / rate);
        }
        return queueStretched(tempo->Process(bytes, n, stretched));
    };
    TDecoder& decoder = *FFile.Audio();
    double nextPts = 0;
    const bool ended = decoder.Run(FAudioPackets, FAbort, [&](AVFrame* frame) {
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0 ||
            frame->ch_layout.nb_channels <= 0) {
            return true;
        }
        const double pts = decoder.FrameTime(frame, nextPts);
        nextPts = pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
        return queue(resampler.Convert(frame, bytes), nextPts);
    });
    if (ended) {
        try {
            const double endPts = nextPts + resampler.Delay();
            if (queue(resampler.Flush(bytes), endPts) && tempo && !std::isnan(stretchStart)) {
                queueStretched(tempo->Flush(stretched));
            }
        } catch (const std::exception&) {
            // Out of memory or a filter error at the very end: the sound ends here.
        }
    }
    FSound.Samples().SetEnd();
}

bool TMovie::QueueSound(std::vector<uint8_t> bytes, int samples, double endPts) {
    if (samples <= 0) {
        return true;
    }
    const int rate = FSound.Spec().freq;
    const double pts = endPts - static_cast<double>(samples) / rate;
    // Sound that starts after the movie does is preceded by silence, so that the audio clock
    // does not jump the picture ahead.
    const double gap = pts - FFile.StartTime();
    if (!FSoundStarted && gap > kMaxWait && gap < kNoSyncThreshold) {
        const size_t frameBytes = static_cast<size_t>(FSound.Spec().channels) * 2;
        std::vector<uint8_t> silence(static_cast<size_t>(gap * rate) * frameBytes, 0);
        if (!FSound.Samples().Push(std::move(silence), FFile.StartTime())) {
            return false;
        }
    }
    FSoundStarted = true;
    return FSound.Samples().Push(std::move(bytes), pts);
}

void TMovie::Show(TVideoFrame frame) {
    {
        std::lock_guard lock(FFrameLock);
        if (FUseAudioClock && FSound.Clock().IsSet()) {
            const double offset = std::fabs(frame.Pts - FSound.Clock().Get());
            if (offset < kNoSyncThreshold) {
                FAvOffsetSum += offset;
                FStats.MaxAvOffset = std::max(FStats.MaxAvOffset, offset);
                ++FStats.AvOffsetSamples;
            }
        }
        MatchMirror(frame);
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
        if (!shownAny) {
            StartSound();
        }
        shownAny = true;
    }
    // A stream without a single picture does not hold the sound back.
    StartSound();
}

}  // namespace player
