#include "player/AVPlayer.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <atomic>

#include "player/AudioOutput.h"
#include "player/Movie.h"

namespace player {

namespace {
// Often enough that the next clip of a sequence follows its predecessor without a visible gap.
constexpr int kFinishCheckMs = 10;
}  // namespace

TAVPlayer::TAVPlayer(QObject* parent)
    : QObject(parent), FSound(std::make_unique<TAudioOutput>(FVolume)) {
    FTimer.setInterval(kFinishCheckMs);
    connect(&FTimer, &QTimer::timeout, this, &TAVPlayer::CheckFinished);
}

TAVPlayer::~TAVPlayer() {
    FTimer.stop();
    FMovie.reset();
    FSound.reset();
}

void TAVPlayer::OpenMovie(const QString& AMovie, bool Paused, bool Block) {
    // The sound device stays open: the new movie takes it over when it plays the same form.
    EndMovie();

    TMovie::TOptions options;
    options.InputFormat = FInputFormat;
    options.ClockType = FClockType;
    options.DisableVideo = FDisableVideo;
    options.DisableAudio = FDisableAudio;
    options.DisableSubtitle = FDisableSubtitle;
    options.ForceYv12 = FForceYv12;
    options.Volume = FVolume;
    options.Speed = FSpeed;
    options.Mirror = FMirror;

    const qint64 generation = ++FGeneration;
    auto onFrame = [this, generation] {
        // One notice in flight at a time: the presenter may run far ahead of the event loop.
        if (FFrameNoticePending.exchange(true)) {
            return;
        }
        // Queued by name with a plain value, so no functor object crosses the threads: thread
        // checkers cannot see the locks of Qt's event queue.
        QMetaObject::invokeMethod(this, "NoticeFrame", Qt::QueuedConnection,
                                  Q_ARG(qint64, generation));
    };

    auto movie = std::make_unique<TMovie>(AMovie, options, *FSound, onFrame);
    movie->SetDisplay(FDisplaySize, FSmooth);
    if (Block) {
        try {
            movie->Open();
        } catch (...) {
            movie.reset();
            FSound->Close();
            throw;
        }
    }
    FMovie = std::move(movie);
    FFinishedReported = false;
    FErrorReported = false;
    FMovie->Start(Paused);
    FTimer.start();
}

void TAVPlayer::NoticeFrame(qint64 generation) {
    FFrameNoticePending = false;
    if (FMovie && generation == FGeneration) {
        emit FrameShown();
    }
}

void TAVPlayer::Play() {
    if (FMovie && FMovie->IsPaused()) {
        FMovie->SetPaused(false);
    }
}

void TAVPlayer::Pause() {
    if (FMovie) {
        FMovie->SetPaused(true);
    }
}

bool TAVPlayer::IsPaused() const {
    return FMovie && FMovie->IsPaused();
}

void TAVPlayer::CloseMovie() {
    EndMovie();
    FSound->Close();
}

void TAVPlayer::EndMovie() {
    FTimer.stop();
    if (!FMovie) {
        return;
    }
    FLastStats = FMovie->Stats();
    FMovie.reset();
    ++FGeneration;
    // Blank the view now; nothing is sent once this returns.
    emit FrameShown();
}

void TAVPlayer::SetVolume(double value) {
    FVolume = std::clamp(value, 0.0, 1.0);
    FSound->SetVolume(FVolume);
}

void TAVPlayer::SetSpeed(double value) {
    FSpeed = TMovie::ValidSpeed(value);
}

void TAVPlayer::SetMirror(bool value) {
    if (value == FMirror) {
        return;
    }
    FMirror = value;
    if (FMovie) {
        FMovie->SetMirror(value);
        // The picture now shown changed too.
        emit FrameShown();
    }
}

void TAVPlayer::SetDisplay(const QSize& size, bool smooth) {
    FDisplaySize = size;
    FSmooth = smooth;
    if (FMovie) {
        FMovie->SetDisplay(size, smooth);
    }
}

TVideoFrame TAVPlayer::CurrentFrame() const {
    if (!FMovie) {
        return {};
    }
    TVideoFrame frame = FMovie->CurrentFrame();
    if (frame.Serial != 0) {
        // Serials of different movies never meet.
        frame.Serial += FGeneration << 32;
    }
    return frame;
}

TPlaybackStats TAVPlayer::Stats() const {
    return FMovie ? FMovie->Stats() : FLastStats;
}

int TAVPlayer::LiveThreads() {
    return TMovie::LiveThreads();
}

void TAVPlayer::CheckFinished() {
    if (!FMovie) {
        FTimer.stop();
        return;
    }
    QPointer<TAVPlayer> self(this);
    if (!FErrorReported) {
        const QString error = FMovie->OpenError();
        if (!error.isEmpty()) {
            FErrorReported = true;
            FTimer.stop();
            emit OpenFailed(error);
            return;
        }
    }
    if (FFinishedReported || !FMovie->IsFinished()) {
        return;
    }
    FFinishedReported = true;
    FTimer.stop();
    const qint64 generation = FGeneration;
    emit PlaybackFinished();
    // A slot may have closed the movie, opened another, or deleted the player.
    if (!self || generation != FGeneration) {
        return;
    }
    if (FOnPlaybackFinished) {
        const TNotifyEvent handler = FOnPlaybackFinished;
        handler();
    }
}

}  // namespace player
