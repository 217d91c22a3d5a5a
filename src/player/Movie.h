#pragma once

#include <QSize>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "player/AudioOutput.h"
#include "player/Clock.h"
#include "player/FrameQueue.h"
#include "player/MediaFile.h"
#include "player/PacketQueue.h"
#include "player/PlaybackStats.h"
#include "player/Presenter.h"
#include "player/VideoFrame.h"

namespace player {

class TPictureConverter;

// One open file and the threads that play it: a demuxer feeding bounded packet queues, a video
// decoder, the sound thread (TSoundThread), the presenter (TPresenter) that shows pictures
// against the master clock, and the sound output whose callback drives the audio clock. This
// class opens the file, starts the threads and stops them: destruction stops and joins all of
// them at any moment. Control calls come from one thread (the player's owner).
class TMovie final : private TPresenter::IHost {
  public:
    struct TOptions {
        QString InputFormat;
        TClockType ClockType = clAudio;
        bool DisableVideo = false;
        bool DisableAudio = false;
        bool DisableSubtitle = false;
        bool ForceYv12 = false;
        double Volume = 1.0;
        // From 0.5 to 1 (values outside are clamped); see TAVPlayer::SetSpeed.
        double Speed = 1.0;
        bool Mirror = false;
    };
    // Called on the presenter thread each time a new picture becomes current.
    using TFrameCallback = TPresenter::TFrameCallback;

    // sound: the player's output, used by this movie alone until it is destroyed (then stopped,
    // its device kept open for the next movie).
    TMovie(const QString& path, const TOptions& options, TAudioOutput& sound,
           TFrameCallback onFrame);
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;
    ~TMovie();

    // Opens the file, its decoders and the sound output in the calling thread; does nothing
    // when already open. Raises std::runtime_error "Failed to open the file: ..." when the file
    // cannot be played.
    void Open();
    // Starts the threads; opens the file on the demuxer thread first when Open was not called
    // (a failure then shows in OpenError). Only the first call counts.
    void Start(bool paused);
    // Freezes the picture, the sound and both clocks, or lets them run on.
    void SetPaused(bool paused);
    bool IsPaused() const;
    // The view's size in device pixels (empty: unknown) and whether it smooths pictures; the
    // pictures decoded from now on are converted for it. Any thread.
    void SetDisplay(const QSize& size, bool smooth);
    // Flips every picture left to right from now on, the current one included. Any thread.
    void SetMirror(bool mirror);

    // Played to its end: every stream decoded and shown or heard. Any thread.
    bool IsFinished() const;
    // Non-empty when opening on the demuxer thread failed. Any thread.
    QString OpenError() const;

    // The picture now current, and the figures so far. Any thread.
    TVideoFrame CurrentFrame() const;
    TPlaybackStats Stats() const;

    // speed clamped to [0.5, 1]; not a number: 1.
    static double ValidSpeed(double speed);

    // Threads of all movies now running, for tests.
    static int LiveThreads();

  private:
    void Stop();

    // Thread bodies: each returns once FAbort is set or its stream has ended.
    void DemuxThread();
    // Starts the decoding threads, and the sound when there is no picture to wait for; raises
    // std::system_error.
    void StartDecoding();
    // Lets the sound device play unless the movie is paused.
    void StartSound();
    // Fills the packet queues until the end of the file.
    void ReadPackets();
    void VideoThread();

    // The decoded picture at pts (playback time) is already too late to convert (and is counted
    // as dropped).
    bool DropLate(double pts, double duration);
    // The picture converted for the view as it is now.
    QImage ToImage(TPictureConverter& converter, const AVFrame* frame, double aspectRatio);

    // What the presenter asks.
    double MasterClock() const override;
    double AudioClock() const override;
    bool Wait(double seconds) override;
    bool WaitWhilePaused() override;
    void FirstPicture(double pts) override;
    void FirstPictureShown() override;

    const QString FPath;
    const TOptions FOptions;
    const double FSpeed;

    std::atomic<bool> FAbort{false};
    bool FOpened = false;
    bool FStarted = false;

    TMediaFile FFile;

    TPacketQueue FVideoPackets;
    TPacketQueue FAudioPackets;
    TFrameQueue FFrames{3};

    TClock FExtClock;
    TAudioOutput& FSound;
    bool FUseAudioClock = false;

    mutable std::mutex FStateLock;
    std::condition_variable FStateCond;
    bool FPaused = false;
    QString FOpenError;

    TPresenter FPresenter;

    std::thread FDemuxThread;
    std::thread FVideoThread;
    std::thread FAudioThread;
    std::thread FPresentThread;
    std::atomic<bool> FDemuxDone{false};
};

}  // namespace player
