#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/SdlAudio.h"
#include "support/Clips.h"
#include "support/TestEnv.h"

namespace quorvel::test {

using player::TAVPlayer;

// Shows view at size on the screen, painting what p plays.
inline void ShowView(player::TAVView& view, TAVPlayer& p, QSize size) {
    view.SetPlayer(&p);
    view.resize(size);
    view.show();
}

// Counts what a player reports, on the main thread.
struct TEvents {
    int Frames = 0;
    int Finished = 0;
    int Callbacks = 0;
    int Failed = 0;
    QString Error;
    qint64 FinishedAtMs = -1;
    QElapsedTimer Clock;

    void Watch(TAVPlayer& p) {
        Clock.start();
        QObject::connect(&p, &TAVPlayer::FrameShown, [this] { ++Frames; });
        QObject::connect(&p, &TAVPlayer::PlaybackFinished, [this] {
            ++Finished;
            FinishedAtMs = Clock.elapsed();
        });
        QObject::connect(&p, &TAVPlayer::OpenFailed, [this](const QString& e) {
            ++Failed;
            Error = e;
        });
        p.SetOnPlaybackFinished([this] { ++Callbacks; });
    }
    int Total() const { return Frames + Finished + Callbacks + Failed; }
};

// Sound goes to a file through SDL's disk driver, and no test may leave a thread or device.
class AVPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FDir = MakeTempDir("player");
        FSoundFile = FDir + "/sound.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", FSoundFile.toLocal8Bit());
    }
    void TearDown() override {
        EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
        EXPECT_EQ(player::TSdlAudio::OpenDevices(), 0);
    }
    TSoundInfo Sound(const player::TPlaybackStats& stats) const {
        return AnalyseSound(ReadFile(FSoundFile), stats.AudioRate, stats.AudioChannels);
    }

    QString FDir;
    QString FSoundFile;
};

}  // namespace quorvel::test
