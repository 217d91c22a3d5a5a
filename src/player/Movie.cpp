/*
 * Plays one file on up to four threads. Start launches the demuxer thread, which opens the file if
 * needed, starts the video, presenter and sound threads in StartDecoding, then reads packets into
 * the two bounded packet queues until the end or an abort. The video thread decodes and converts
 * pictures into FFrames. The presenter takes pictures from FFrames and asks this object, through
 * IHost, for the clocks, waits and pauses. FAbort, plus Abort on every queue and on the sound
 * output, lets Stop wake and join each thread. FStateLock and FStateCond guard the pause state,
 * the open flag and the open error.
 */
#include "player/Movie.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "player/PictureConverter.h"
#include "player/SoundThread.h"
#include "player/Tempo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace player {

namespace {

// Shared by every TMovie. It is raised before the thread exists, so a body that finishes at once
// cannot take the count below its true value.
std::atomic<int> g_liveThreads{0};

// The demuxer pauses while the queues together hold this much.
constexpr int64_t kMaxQueuedBytes = 15 * 1024 * 1024;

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
      FSpeed(ValidSpeed(options.Speed)),
      FSound(sound),
      FPresenter(FFrames, FAbort, *this, std::move(onFrame), options.Mirror) {
    FSound.SetVolume(options.Volume);
}

TMovie::~TMovie() {
    Stop();
}

double TMovie::ValidSpeed(double speed) {
    // NaN is caught first because every comparison with it is false. Otherwise 2 becomes 1 and
    // anything below TTempo::kMinSpeed becomes that minimum.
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
        // The presenter is given the form read back from the opened device's Spec, not the codec's
        // figures.
        if (FSound.Open(codec->sample_rate, codec->ch_layout.nb_channels,
                        FOptions.ClockType == clAudio ? &FExtClock : nullptr)) {
            FPresenter.SetSoundForm(FSound.Spec().freq, FSound.Spec().channels);
        } else {
            // No sound here: the picture plays alone, timed by the system clock.
            FFile.DropAudio();
        }
    } else {
        // A device kept from the movie before has nothing to play.
        FSound.Close();
    }
    // The audio clock masters only when the device actually opened. In every other case the
    // external clock does.
    FUseAudioClock = FOptions.ClockType == clAudio && FSound.IsOpen();
    // FOpened is set under the lock that SetPaused reads it under, so the device is paused or
    // resumed only once it is open.
    std::lock_guard lock(FStateLock);
    FOpened = true;
}

void TMovie::Start(bool paused) {
    if (FStarted) {
        return;
    }
    FStarted = true;
    // The pause state reaches the clocks before the demuxer thread exists, so no thread starts
    // from the wrong state.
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
    FPresenter.SetDisplay(size, smooth);
}

void TMovie::SetMirror(bool mirror) {
    FPresenter.SetMirror(mirror);
}

QString TMovie::OpenError() const {
    std::lock_guard lock(FStateLock);
    return FOpenError;
}

TVideoFrame TMovie::CurrentFrame() const {
    return FPresenter.CurrentFrame();
}

TPlaybackStats TMovie::Stats() const {
    TPlaybackStats s = FPresenter.Stats();
    s.Speed = FSpeed;
    return s;
}

bool TMovie::IsFinished() const {
    if (FAbort || !FDemuxDone) {
        return false;
    }
    if (FFile.Video() && !FPresenter.IsDone()) {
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

bool TMovie::Wait(double seconds) {
    std::unique_lock lock(FStateLock);
    FStateCond.wait_for(lock, std::chrono::duration<double>(seconds),
                        [this] { return FAbort.load(); });
    // True when the whole time passed without an abort.
    return !FAbort;
}

bool TMovie::WaitWhilePaused() {
    std::unique_lock lock(FStateLock);
    if (!FPaused) {
        return false;
    }
    FStateCond.wait(lock, [this] { return FAbort || !FPaused; });
    // True means the caller did wait, including when an abort ended the wait.
    return true;
}

double TMovie::MasterClock() const {
    if (FUseAudioClock) {
        const double a = FSound.Clock().Get();
        // A NaN reading from the sound clock falls back to the external clock.
        if (!std::isnan(a)) {
            return a;
        }
    }
    return FExtClock.Get();
}

double TMovie::AudioClock() const {
    return FUseAudioClock && FSound.Clock().IsSet() ? FSound.Clock().Get()
                                                    : std::numeric_limits<double>::quiet_NaN();
}

void TMovie::FirstPicture(double pts) {
    // Only the first picture seeds the external clock; later calls leave it running.
    if (!FExtClock.IsSet()) {
        FExtClock.Set(pts);
    }
}

void TMovie::FirstPictureShown() {
    StartSound();
}

void TMovie::DemuxThread() {
    try {
        Open();
        StartDecoding();
    } catch (const std::exception& e) {
        std::lock_guard lock(FStateLock);
        FOpenError = QString::fromUtf8(e.what());
        // On an open failure, FDemuxDone is never set, so IsFinished stays false and the caller
        // has to check OpenError.
        return;
    }
    ReadPackets();
    // Both ends are marked even after an abort, so a decoder waiting on a queue is released either
    // way.
    FVideoPackets.PutEnd();
    FAudioPackets.PutEnd();
    if (!FAbort) {
        // Set only after a natural end, so a stopped movie is never reported as finished.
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
        StartThread(FPresentThread, [this] {
            FPresenter.Run();
            // A stream without a single picture does not hold the sound back.
            StartSound();
        });
    }
    if (TDecoder* audio = FFile.Audio()) {
        StartThread(FAudioThread, [this, audio] {
            TSoundThread(*audio, FAudioPackets, FSound, FAbort, FFile.StartTime(), FSpeed).Run();
        });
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
        // Reading pauses when the two queues exceed 15 MiB together, or when every stream in play
        // holds enough. A missing stream counts as satisfied. For example, a video-only file with
        // 30 queued packets spanning 1.2 s waits.
        const bool full = FVideoPackets.Bytes() + FAudioPackets.Bytes() > kMaxQueuedBytes ||
                          ((!video || FVideoPackets.HasEnough(video->TimeBase())) &&
                           (!audio || FAudioPackets.HasEnough(audio->TimeBase())));
        if (full) {
            // Wait returns early once FAbort is set, so the loop ends promptly.
            Wait(kMaxWait);
            continue;
        }
        const int r = FFile.Read(pkt.get());
        if (r == AVERROR(EAGAIN)) {
            Wait(kMaxWait);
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
            // Packets of other streams are released here so their data is not kept while pkt is
            // reused by the next read.
            av_packet_unref(pkt.get());
        }
    }
}

bool TMovie::DropLate(double pts, double duration) {
    // Only while more pictures follow, and never the first.
    if (FVideoPackets.Count() == 0) {
        return false;
    }
    return FPresenter.DropLate(pts, duration, MasterClock());
}

void TMovie::VideoThread() {
    TDecoder& decoder = *FFile.Video();
    const double streamDuration = FFile.FrameDuration();
    // Slow motion: each picture stays up 1 / speed times as long.
    const double duration = streamDuration / FSpeed;
    TPictureConverter converter(FOptions.ForceYv12);
    double nextPts = 0;
    decoder.Run(FVideoPackets, FAbort, [&](AVFrame* frame) {
        // nextPts carries the expected time of the following picture, one stream frame duration
        // later, into the next FrameTime call.
        const double streamPts = decoder.FrameTime(frame, nextPts);
        nextPts = streamPts + streamDuration;
        const double pts = StretchedTime(streamPts, FFile.StartTime(), FSpeed);
        if (DropLate(pts, duration)) {
            // The callback returns true for skipped pictures as well as pushed ones. Only a Push
            // refused after an abort returns false.
            return true;
        }
        TVideoFrame out;
        out.AspectRatio = decoder.PictureAspect(frame);
        out.Image = ToImage(converter, frame, out.AspectRatio);
        if (out.Image.isNull()) {
            return true;
        }
        // Flipped here, on the decoding thread; the presenter only catches up with a change.
        FPresenter.MatchMirror(out);
        out.Pts = pts;
        out.Duration = duration;
        return FFrames.Push(std::move(out));
    });
    // Marking the end once decoding returns lets the presenter see the queue drained.
    FFrames.SetEnd();
}

QImage TMovie::ToImage(TPictureConverter& converter, const AVFrame* frame, double aspectRatio) {
    QSize displaySize;
    bool smooth = true;
    // The display size and smoothing are read at conversion time, so a change applies from the
    // next picture on.
    FPresenter.Display(displaySize, smooth);
    return converter.Convert(frame, displaySize, aspectRatio, smooth);
}

}  // namespace player
