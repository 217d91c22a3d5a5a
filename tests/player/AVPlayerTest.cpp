#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/PlayerFixture.h"
#include "player/SdlAudio.h"
#include "support/Clips.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using player::TAVView;

namespace {

struct TPlayCase {
    const char* Name;
    const TClip& (*Clip)();
    player::TClockType ClockType;
    bool DisableAudio;
    bool NoAudioDevice;
    bool ForceYv12;
    double Volume;
};

void PrintTo(const TPlayCase& c, std::ostream* os) {
    *os << c.Name;
}

class AVPlayerPlayTest : public AVPlayerTest, public ::testing::WithParamInterface<TPlayCase> {};

// The sine source's amplitude (an eighth of full scale) after AAC.
constexpr int kTonePeak = 4096;

TEST_P(AVPlayerPlayTest, PlaysToItsEndOnceWithPictureAndSound) {
    const TPlayCase& c = GetParam();
    const TClip& clip = c.Clip();
    if (c.NoAudioDevice) {
        // The disk driver cannot create its file: no sound device opens.
        qputenv("SDL_DISKAUDIOFILE", (FDir + "/no-such-dir/sound.raw").toLocal8Bit());
    }
    const bool expectSound = clip.HasAudio && !c.DisableAudio && !c.NoAudioDevice;

    TAVPlayer p;
    p.SetClockType(c.ClockType);
    p.SetDisableAudio(c.DisableAudio);
    p.SetForceYv12(c.ForceYv12);
    p.SetVolume(c.Volume);
    TAVView view;
    ShowView(view, p, {320, 240});
    TEvents ev;
    ev.Watch(p);

    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    // Timed to a clock, not decoded as fast as possible; and not stuck.
    EXPECT_GE(ev.FinishedAtMs, clip.Seconds * 1000 - 150);
    EXPECT_LE(ev.FinishedAtMs, clip.Seconds * 1000 + 4000);
    // Reported once, and no second round follows.
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(ev.Finished, 1);
    EXPECT_EQ(ev.Callbacks, 1);
    EXPECT_EQ(ev.Failed, 0);

    const player::TPlaybackStats stats = p.Stats();
    EXPECT_EQ(stats.FramesShown + stats.FramesDropped, clip.Frames);
    EXPECT_GE(stats.FramesShown, clip.Frames / 3);
    EXPECT_GE(view.PaintedFrames(), stats.FramesShown / 4);
    EXPECT_LE(view.PaintedFrames(), stats.FramesShown);
    EXPECT_GE(ev.Frames, view.PaintedFrames() > 0 ? 1 : 0);
    EXPECT_EQ(stats.AudioOpened, expectSound);

    p.CloseMovie();
    if (expectSound) {
        EXPECT_EQ(stats.AudioRate, 44100);
        EXPECT_EQ(stats.AudioChannels, 1);
        const TSoundInfo sound = Sound(stats);
        EXPECT_NEAR(sound.AudibleSeconds, clip.AudioSeconds, 0.1);
        EXPECT_NEAR(sound.Frequency, 440, 15);
        EXPECT_NEAR(sound.Peak, kTonePeak * c.Volume, kTonePeak * c.Volume * 0.15);
        if (c.ClockType == player::clAudio) {
            // Pictures follow the sound within about a frame.
            EXPECT_GT(stats.AvOffsetSamples, clip.Frames / 3);
            EXPECT_LT(stats.MeanAvOffset, 0.05);
        }
    } else {
        // Read as the clip's own form: the stats give no form when no device opened.
        EXPECT_EQ(AnalyseSound(ReadFile(FSoundFile), 44100, 1).AudibleSeconds, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, AVPlayerPlayTest,
    ::testing::Values(
        TPlayCase{"AudioClock", &AvClip, player::clAudio, false, false, false, 1.0},
        TPlayCase{"SystemClock", &AvClip, player::clSystem, false, false, false, 1.0},
        TPlayCase{"HalfVolumeYv12", &AvClip, player::clAudio, false, false, true, 0.5},
        TPlayCase{"AudioDisabled", &AvClip, player::clAudio, true, false, false, 1.0},
        TPlayCase{"NoAudioDevice", &AvClip, player::clAudio, false, true, false, 1.0},
        TPlayCase{"NoAudioStream", &SilentClip, player::clAudio, false, false, false, 1.0},
        // The picture waits for sound that starts late instead of skipping ahead to it.
        TPlayCase{"SoundStartsLate", &LateSoundClip, player::clAudio, false, false, false, 1.0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AVPlayerTest, PausedThenPlayStartsFromTheFirstFrameAndPauseHolds) {
    const TClip& clip = AvClip();
    TAVPlayer p;
    TEvents ev;
    ev.Watch(p);

    p.OpenMovie(clip.Path, true, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Frames > 0; }, 5000));
    ProcessEventsUntil([] { return false; }, 400);
    // Paused: the first picture stands, nothing ends.
    EXPECT_TRUE(p.IsPaused());
    EXPECT_EQ(p.Stats().FramesShown, 1);
    EXPECT_EQ(ev.Finished, 0);

    QElapsedTimer playing;
    playing.start();
    p.Play();
    EXPECT_FALSE(p.IsPaused());
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 10; }, 5000));
    p.Pause();
    const int shownAtPause = p.Stats().FramesShown;
    ProcessEventsUntil([] { return false; }, 400);
    EXPECT_LE(p.Stats().FramesShown, shownAtPause + 1);
    EXPECT_EQ(ev.Finished, 0);
    p.Play();
    p.Play();  // not paused: nothing happens

    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    EXPECT_GE(playing.elapsed(), clip.Seconds * 1000 + 400 - 150);
    EXPECT_EQ(ev.Callbacks, 1);
    const player::TPlaybackStats stats = p.Stats();
    EXPECT_EQ(stats.FramesShown + stats.FramesDropped, clip.Frames);
    p.CloseMovie();
    // The whole tone was heard, the pauses were silent.
    EXPECT_NEAR(Sound(stats).AudibleSeconds, clip.AudioSeconds, 0.1);
}

// A colour step no rounding makes, on a scale of 0 to 255.
constexpr int kClearChange = 32;

// The first picture of a clip as the player converts it, with or without the 4:2:0 pass.
QImage FirstPicture(const TClip& clip, bool forceYv12) {
    TAVPlayer p;
    p.SetForceYv12(forceYv12);
    p.OpenMovie(clip.Path, true, true);
    ProcessEventsUntil([&] { return p.Stats().FramesShown > 0; }, 5000);
    const QImage image = p.CurrentFrame().Image;
    p.CloseMovie();
    return image;
}

// The play cases use 4:2:0 clips, which never take the 4:2:0 pass; a full-colour clip does.
TEST_F(AVPlayerTest, ForceYv12PassesOtherPicturesThroughYuv420) {
    const struct {
        const char* Name;
        const TClip& (*Clip)();
        bool Changed;
    } cases[] = {
        // Colour edges blur when the picture passes through 4:2:0.
        {"full colour", &FullColourClip, true},
        // Already 4:2:0: converted straight to RGB either way.
        {"4:2:0", &AvClip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage plain = FirstPicture(c.Clip(), false);
        const QImage yv12 = FirstPicture(c.Clip(), true);
        ASSERT_FALSE(plain.isNull());
        ASSERT_EQ(yv12.size(), plain.size());
        // Pixels that differ at all, and those whose colour clearly changed.
        int differing = 0;
        int changed = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb a = plain.pixel(x, y);
                const QRgb b = yv12.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                differing += d > 0 ? 1 : 0;
                changed += d > kClearChange ? 1 : 0;
            }
        }
        if (c.Changed) {
            EXPECT_GT(changed, 200);
            // Still the same picture: only the edges between colours change clearly.
            EXPECT_LT(changed, plain.width() * plain.height() / 4);
        } else {
            EXPECT_EQ(differing, 0);
        }
    }
}

struct TBadFile {
    const char* Name;
    QString (*Make)(const QString& dir);
};

void PrintTo(const TBadFile& c, std::ostream* os) {
    *os << c.Name;
}

class AVPlayerOpenFailTest : public AVPlayerTest, public ::testing::WithParamInterface<TBadFile> {};

TEST_P(AVPlayerOpenFailTest, RaisesFailedToOpenAndLeavesNothingRunning) {
    const QString path = GetParam().Make(FDir);
    TAVPlayer p;
    TEvents ev;
    ev.Watch(p);

    try {
        p.OpenMovie(path, false, true);
        FAIL() << "no error for " << path.toStdString();
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith("Failed to open the file:")) << e.what();
        EXPECT_TRUE(message.contains(path)) << e.what();
    }
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(TAVPlayer::LiveThreads(), 0);

    // Opened in the background, the same failure arrives as a signal, and nothing else does.
    p.OpenMovie(path, false, false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Failed > 0; }, 5000));
    EXPECT_TRUE(ev.Error.startsWith("Failed to open the file:")) << ev.Error.toStdString();
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(ev.Failed, 1);
    EXPECT_EQ(ev.Finished + ev.Callbacks + ev.Frames, 0);
    p.CloseMovie();
}

INSTANTIATE_TEST_SUITE_P(
    Files, AVPlayerOpenFailTest,
    ::testing::Values(
        TBadFile{"NotAVideo",
                 [](const QString& dir) {
                     return WriteFile(dir + "/page.mp4", "<html><body>404 Not Found</body></html>");
                 }},
        TBadFile{"Text",
                 [](const QString& dir) {
                     return WriteFile(dir + "/words.txt", "hej med dig\nfarvel\n");
                 }},
        TBadFile{"Missing", [](const QString& dir) { return dir + "/missing.mp4"; }},
        TBadFile{"Empty", [](const QString& dir) { return WriteFile(dir + "/empty.mp4", {}); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AVPlayerTest, InputFormatNamesTheContainerOrLeavesItToDetection) {
    const struct {
        const char* Format;
        bool Opens;
    } cases[] = {{"", true}, {"mp4", true}, {"wav", false}, {"no-such-format", false}};
    TAVPlayer p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        p.SetInputFormat(c.Format);
        try {
            p.OpenMovie(AvClip().Path, true, true);
            EXPECT_TRUE(c.Opens);
            EXPECT_TRUE(p.IsOpen());
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.Opens) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Failed to open the file:"));
        }
        p.CloseMovie();
    }
}

struct TCloseCase {
    const char* Name;
    bool Block;
    // Pictures to wait for before closing; -1: until the end is reported.
    int FramesBefore;
};

void PrintTo(const TCloseCase& c, std::ostream* os) {
    *os << c.Name;
}

class AVPlayerCloseTest : public AVPlayerTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(AVPlayerCloseTest, CloseStopsEverythingAndTheNextMoviePlays) {
    const TCloseCase& c = GetParam();
    TAVPlayer p;
    TAVView view;
    ShowView(view, p, {160, 120});
    TEvents ev;
    ev.Watch(p);

    p.OpenMovie(AvClip().Path, false, c.Block);
    if (c.FramesBefore > 0) {
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return p.Stats().FramesShown >= c.FramesBefore; }, 5000));
    } else if (c.FramesBefore < 0) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    }
    p.CloseMovie();
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
    EXPECT_EQ(player::TSdlAudio::OpenDevices(), 0);
    EXPECT_TRUE(p.CurrentFrame().Image.isNull());
    const int before = ev.Total();
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(ev.Total(), before) << "an event came after CloseMovie";
    const QImage blank = view.grab().toImage();
    EXPECT_EQ(blank.pixelColor(80, 60), QColor(Qt::black));

    // The same player plays the next movie to its end.
    ev.Finished = 0;
    p.OpenMovie(SilentClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    EXPECT_EQ(p.Stats().FramesShown + p.Stats().FramesDropped, SilentClip().Frames);
}

INSTANTIATE_TEST_SUITE_P(Moments, AVPlayerCloseTest,
                         ::testing::Values(TCloseCase{"RightAfterOpen", true, 0},
                                           TCloseCase{"WhileOpeningInBackground", false, 0},
                                           TCloseCase{"AfterFirstFrame", true, 1},
                                           TCloseCase{"MidPlayback", true, 15},
                                           TCloseCase{"AfterTheEnd", true, -1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AVPlayerTest, OpenWhilePlayingReplacesTheMovie) {
    TAVPlayer p;
    TEvents ev;
    ev.Watch(p);
    p.OpenMovie(AvClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 10; }, 5000));
    p.OpenMovie(SilentClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    ProcessEventsUntil([] { return false; }, 200);
    // Only the second movie ends, and it ran whole.
    EXPECT_EQ(ev.Finished, 1);
    EXPECT_EQ(p.Stats().FramesShown + p.Stats().FramesDropped, SilentClip().Frames);
    EXPECT_FALSE(p.Stats().AudioOpened);
}

TEST_F(AVPlayerTest, DestroyingThePlayerWhilePlayingStopsItsThreads) {
    TAVView view;
    view.resize(160, 120);
    view.show();
    auto* p = new TAVPlayer;
    view.SetPlayer(p);
    p->OpenMovie(AvClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p->Stats().FramesShown >= 5; }, 5000));
    delete p;
    EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
    EXPECT_EQ(player::TSdlAudio::OpenDevices(), 0);
    // The view outlives its player and shows black.
    EXPECT_EQ(view.Player(), nullptr);
    EXPECT_EQ(view.grab().toImage().pixelColor(80, 60), QColor(Qt::black));
    ProcessEventsUntil([] { return false; }, 100);
}

// A player that touched itself after the handler deleted it would only show here as a crash or,
// reliably, under AddressSanitizer (the QUORVEL_SANITIZE build).
TEST_F(AVPlayerTest, TheFinishedHandlerMayDeleteThePlayer) {
    auto* p = new TAVPlayer;
    bool deleted = false;
    p->SetOnPlaybackFinished([&] {
        delete p;
        deleted = true;
    });
    p->OpenMovie(SilentClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return deleted; }, 20000));
    ProcessEventsUntil([] { return false; }, 200);
}

}  // namespace
