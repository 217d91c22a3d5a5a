#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "player/Clock.h"
#include "player/FrameQueue.h"
#include "player/PacketQueue.h"
#include "player/PlaybackStats.h"
#include "player/SampleQueue.h"
#include "player/SdlAudio.h"
#include "player/VideoFrame.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct SwsContext;

namespace player {

// One open file and the threads that play it: a demuxer feeding bounded packet queues, a
// decoder per stream, a presenter that shows pictures against the master clock, and the SDL
// callback that plays the sound and drives the audio clock. Destruction stops and joins all of
// them at any moment. Control calls come from one thread (the player's owner).
class TMovie {
  public:
    struct TOptions {
        QString InputFormat;
        TClockType ClockType = clAudio;
        bool DisableVideo = false;
        bool DisableAudio = false;
        bool DisableSubtitle = false;
        bool ForceYv12 = false;
        double Volume = 1.0;
    };
    // Called on the presenter thread each time a new picture becomes current.
    using TFrameCallback = std::function<void()>;

    TMovie(const QString& path, const TOptions& options, TFrameCallback onFrame);
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;
    ~TMovie();

    // Opens the file, its decoders and the sound output in the calling thread. Raises
    // std::runtime_error "Failed to open the file: ..." when the file cannot be played.
    void Open();
    // Starts the threads; opens the file on the demuxer thread first when Open was not called
    // (a failure then shows in OpenError).
    void Start(bool paused);
    void SetPaused(bool paused);
    bool IsPaused() const;
    void SetVolume(double volume);

    // Played to its end: every stream decoded and shown or heard.
    bool IsFinished() const;
    // Non-empty when opening on the demuxer thread failed.
    QString OpenError() const;

    TVideoFrame CurrentFrame() const;
    TPlaybackStats Stats() const;

    // Threads of all movies now running, for tests.
    static int LiveThreads();

  private:
    void Stop();
    void OpenAudioOutput();
    void DemuxThread();
    void VideoThread();
    void AudioThread();
    void PresentThread();
    void FillAudio(uint8_t* stream, int len);
    static void SDLCALL AudioCallback(void* opaque, uint8_t* stream, int len);
    static int InterruptCallback(void* opaque);

    bool WaitState(double seconds);
    double MasterClock() const;
    bool ConvertPicture(AVFrame* src, TVideoFrame& out);
    void Show(TVideoFrame frame);
    bool AudioFinished() const;

    const QString FPath;
    const TOptions FOptions;
    const TFrameCallback FOnFrame;
    const double FCreated;

    std::atomic<bool> FAbort{false};
    bool FOpened = false;
    bool FStarted = false;

    AVFormatContext* FFormat = nullptr;
    AVCodecContext* FVideoCodec = nullptr;
    AVCodecContext* FAudioCodec = nullptr;
    int FVideoIndex = -1;
    int FAudioIndex = -1;
    double FVideoTimeBase = 0;
    double FAudioTimeBase = 0;
    double FFrameDuration = 0.04;
    // Stream time at which the movie begins (the earliest stream's start).
    double FStartTime = 0;

    TPacketQueue FVideoPackets;
    TPacketQueue FAudioPackets;
    TFrameQueue FFrames{3};
    TSampleQueue FSamples;

    SDL_AudioDeviceID FAudioDevice = 0;
    SDL_AudioSpec FAudioSpec{};
    int FBytesPerSecond = 0;
    std::atomic<double> FVolume{1.0};
    std::atomic<bool> FAudioDrained{false};
    std::atomic<double> FAudioDrainedAt{0};

    TClock FAudioClock;
    TClock FExtClock;
    bool FUseAudioClock = false;

    mutable std::mutex FStateLock;
    std::condition_variable FStateCond;
    bool FPaused = false;
    QString FOpenError;

    std::thread FDemuxThread;
    std::thread FVideoThread;
    std::thread FAudioThread;
    std::thread FPresentThread;
    std::atomic<bool> FDemuxDone{false};
    std::atomic<bool> FVideoDone{false};

    mutable std::mutex FFrameLock;
    TVideoFrame FCurrent;
    TPlaybackStats FStats;
    double FAvOffsetSum = 0;
    // Owned by the video thread.
    SwsContext* FSws = nullptr;
    SwsContext* FSwsYv12 = nullptr;
    AVFrame* FYv12 = nullptr;
};

}  // namespace player
