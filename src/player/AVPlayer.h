#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "player/Clock.h"
#include "player/PlaybackStats.h"
#include "player/VideoFrame.h"

namespace player {

class TAudioOutput;
class TMovie;

// Plays one movie file at a time: pictures for a TAVView, sound through SDL. All calls come from
// the thread that owns the object (the GUI thread); decoding runs on threads of its own, which
// CloseMovie and the destructor stop and join. The end of playback is checked every 10 ms on the
// owner's thread and reported there once; no signal or callback comes after CloseMovie.
class TAVPlayer : public QObject {
    Q_OBJECT

  public:
    using TNotifyEvent = std::function<void()>;

    explicit TAVPlayer(QObject* parent = nullptr);
    ~TAVPlayer() override;

    // Container format name for the next OpenMovie; empty: detected from the file.
    QString InputFormat() const { return FInputFormat; }
    void SetInputFormat(const QString& value) { FInputFormat = value; }

    // Closes any open movie and opens AMovie. With Block the file is opened in the calling
    // thread and std::runtime_error "Failed to open the file: ..." is raised when it cannot be
    // played; without Block it is opened in the background and a failure comes as OpenFailed.
    // Unless Paused, playback starts as soon as the file is open. Opening the same file again
    // replays it from its start: the movie playing is stopped without a PlaybackFinished.
    void OpenMovie(const QString& AMovie, bool Paused, bool Block);
    // Resumes a paused movie; does nothing otherwise.
    void Play();
    void Pause();
    // Stops playback and closes the file and the sound device; the view goes blank. Safe at any
    // moment.
    void CloseMovie();
    // A movie is loaded (until CloseMovie), including one whose background open failed.
    bool IsOpen() const { return FMovie != nullptr; }
    bool IsPaused() const;

    // Loudness from 0 (silent) to 1 (as decoded); takes effect at once.
    double Volume() const { return FVolume; }
    void SetVolume(double value);
    // Where the pictures are shown: the view's size in device pixels (empty: unknown) and
    // whether it smooths them. Pictures larger than that are converted down to it, from the
    // next picture decoded on. The view that shows this player's pictures sets it.
    void SetDisplay(const QSize& size, bool smooth);

    // Playback speed, from 0.5 (half speed: the pictures at half their rate, the sound stretched
    // to the same length with its pitch kept, both in step) to 1; takes effect with the next
    // OpenMovie. A value below 0.5 is taken as 0.5, one above 1 (or not a number) as 1; Speed()
    // returns the value taken. The end is reported once, as at full speed.
    double Speed() const { return FSpeed; }
    void SetSpeed(double value);
    // Every picture shown flipped left to right; takes effect at once, the picture now shown too
    // (FrameShown is emitted, so the view repaints). Stays set for the movies opened later.
    bool Mirror() const { return FMirror; }
    void SetMirror(bool value);

    // Take effect with the next OpenMovie.
    TClockType ClockType() const { return FClockType; }
    void SetClockType(TClockType value) { FClockType = value; }
    bool DisableVideo() const { return FDisableVideo; }
    void SetDisableVideo(bool value) { FDisableVideo = value; }
    bool DisableAudio() const { return FDisableAudio; }
    void SetDisableAudio(bool value) { FDisableAudio = value; }
    // Subtitles are never drawn; the flag is kept for callers that set it.
    bool DisableSubtitle() const { return FDisableSubtitle; }
    void SetDisableSubtitle(bool value) { FDisableSubtitle = value; }
    // Pictures pass through planar YUV 4:2:0 on their way to the screen.
    bool ForceYv12() const { return FForceYv12; }
    void SetForceYv12(bool value) { FForceYv12 = value; }

    // Called on the owner's thread once the open movie has played to its end (after the
    // PlaybackFinished signal). The handler may close the movie or delete the player.
    const TNotifyEvent& OnPlaybackFinished() const { return FOnPlaybackFinished; }
    void SetOnPlaybackFinished(TNotifyEvent handler) { FOnPlaybackFinished = std::move(handler); }

    // The picture now due; a null image when none is shown.
    TVideoFrame CurrentFrame() const;
    // Figures of the open movie, or of the last one closed.
    TPlaybackStats Stats() const;
    // Decoding threads of all players now running.
    static int LiveThreads();

  signals:
    // A new picture is current (coalesced: several pictures may have passed).
    void FrameShown();
    void PlaybackFinished();
    void OpenFailed(const QString& message);

  private:
    void CheckFinished();
    // Stops and forgets the movie; its sound device stays open for the next one.
    void EndMovie();
    // On the main thread: a picture of movie number generation was shown.
    Q_INVOKABLE void NoticeFrame(qint64 generation);

    QString FInputFormat;
    double FVolume = 1.0;
    double FSpeed = 1.0;
    bool FMirror = false;
    TClockType FClockType = clAudio;
    bool FDisableVideo = false;
    bool FDisableAudio = false;
    bool FDisableSubtitle = false;
    bool FForceYv12 = false;
    QSize FDisplaySize;
    bool FSmooth = true;
    TNotifyEvent FOnPlaybackFinished;

    // Outlives every movie, which borrows it; its device stays open from one movie to the next
    // until CloseMovie.
    std::unique_ptr<TAudioOutput> FSound;
    std::unique_ptr<TMovie> FMovie;
    // Counts movies; tells pictures of the current movie from late ones of a closed movie.
    qint64 FGeneration = 0;
    std::atomic<bool> FFrameNoticePending{false};
    bool FFinishedReported = false;
    bool FErrorReported = false;
    TPlaybackStats FLastStats;
    QTimer FTimer;
};

}  // namespace player
