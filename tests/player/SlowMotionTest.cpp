#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/PlayerFixture.h"
#include "player/Tempo.h"
#include "support/Clips.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using player::TAVView;

namespace {

// The test clips' tones.
constexpr double kToneHz = 440;

struct TSpeedCase {
    const char* Name;
    const TClip& (*Clip)();
    double Speed;
    double ToneHz;
};

void PrintTo(const TSpeedCase& c, std::ostream* os) {
    *os << c.Name;
}

class SlowMotionTest : public AVPlayerTest, public ::testing::WithParamInterface<TSpeedCase> {};

// Slower playback takes 1 / speed as long, picture and sound alike, keeps the pitch and keeps
// the picture on the sound, and ends once.
TEST_P(SlowMotionTest, PlaysStretchedInStepWithItsPitchAndEndsOnce) {
    const TSpeedCase& c = GetParam();
    const TClip& clip = c.Clip();
    TAVPlayer p;
    p.SetSpeed(c.Speed);
    TAVView view;
    ShowView(view, p, {320, 240});
    TEvents ev;
    ev.Watch(p);
    // When the first and the last picture came on screen.
    qint64 firstPictureMs = -1;
    qint64 lastPictureMs = -1;
    QObject::connect(&p, &TAVPlayer::FrameShown, [&] {
        if (ev.Finished == 0 && !p.CurrentFrame().Image.isNull()) {
            lastPictureMs = ev.Clock.elapsed();
            firstPictureMs = firstPictureMs < 0 ? lastPictureMs : firstPictureMs;
        }
    });

    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 30000));
    // The clip's length at that speed; the start and the end each take a few tens of ms more.
    // SDL's disk driver sleeps a buffer's time after each buffer, and on a busy machine wakes
    // late: its sound, and the pictures timed to it, can run up to a tenth slower.
    const double expectedMs = clip.Seconds / c.Speed * 1000;
    EXPECT_GE(ev.FinishedAtMs, expectedMs * 0.98);
    EXPECT_LE(ev.FinishedAtMs, expectedMs * 1.1 + 300);
    if (clip.Frames > 0) {
        // The pictures come at speed times their rate, the last one a picture's time before the
        // end.
        const double picturesMs = (clip.Frames - 1) * clip.Seconds / clip.Frames / c.Speed * 1000;
        EXPECT_GE(lastPictureMs - firstPictureMs, picturesMs * 0.97 - 60);
        EXPECT_LE(lastPictureMs - firstPictureMs, picturesMs * 1.1 + 100);
    }
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(ev.Finished, 1);
    EXPECT_EQ(ev.Callbacks, 1);

    const player::TPlaybackStats stats = p.Stats();
    EXPECT_DOUBLE_EQ(stats.Speed, c.Speed);
    EXPECT_EQ(stats.FramesShown + stats.FramesDropped, clip.Frames);
    // Slower pictures are easier to keep up with: none is dropped.
    EXPECT_EQ(stats.FramesDropped, 0);
    EXPECT_EQ(stats.AudioOpened, clip.HasAudio);
    p.CloseMovie();
    if (!clip.HasAudio) {
        return;
    }
    if (clip.Frames > 0) {
        // Pictures follow the stretched sound as closely as at full speed.
        EXPECT_GT(stats.AvOffsetSamples, clip.Frames / 2);
        EXPECT_LT(stats.MeanAvOffset, 0.05);
        EXPECT_LT(stats.MaxAvOffset, 0.1);
    }
    const QByteArray raw = ReadFile(FSoundFile);
    const TSoundInfo sound = AnalyseSound(raw, stats.AudioRate, stats.AudioChannels);
    EXPECT_NEAR(sound.AudibleSeconds, clip.AudioSeconds / c.Speed,
                clip.AudioSeconds / c.Speed * 0.04);
    // The pitch is kept: a slowed-down tone would be at speed times its frequency.
    EXPECT_NEAR(DominantFrequency(raw, stats.AudioRate, stats.AudioChannels, 100, 4000), c.ToneHz,
                c.ToneHz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SlowMotionTest,
    ::testing::Values(TSpeedCase{"HalfSpeed", &LopsidedClip, 0.5, kLopsidedToneHz},
                      TSpeedCase{"ThreeQuarterSpeed", &LopsidedClip, 0.75, kLopsidedToneHz},
                      // Untouched at full speed, as before.
                      TSpeedCase{"FullSpeed", &LopsidedClip, 1.0, kLopsidedToneHz},
                      TSpeedCase{"SoundOnlyAtHalfSpeed", &SoundOnlyClip, 0.5, kToneHz},
                      TSpeedCase{"PictureOnlyAtHalfSpeed", &SilentClip, 0.5, 0},
                      // Silence first, as long as the stretched wait for the sound.
                      TSpeedCase{"SoundStartsLateAtHalfSpeed", &LateSoundClip, 0.5, kToneHz}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AVPlayerTest, SpeedOutsideHalfToFullIsClampedToIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Set;
        double Taken;
    } cases[] = {{0.5, 0.5}, {0.6, 0.6}, {1, 1},   {0.25, 0.5}, {0, 0.5},
                 {-2, 0.5},  {2, 1},     {inf, 1}, {-inf, 0.5}, {nan, 1}};
    TAVPlayer p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set);
        p.SetSpeed(c.Set);
        EXPECT_DOUBLE_EQ(p.Speed(), c.Taken);
        // The movie plays at the speed taken.
        p.OpenMovie(SilentClip().Path, true, true);
        EXPECT_DOUBLE_EQ(p.Stats().Speed, c.Taken);
        p.CloseMovie();
    }
}

// The video window replays a clip (and switches its speed) by opening the same file again while
// it plays: the first play ends without a report, the last plays whole at its own speed.
TEST_F(AVPlayerTest, ReopeningTheSameFileReplaysItFromItsStart) {
    const TClip& clip = LopsidedClip();
    TAVPlayer p;
    TAVView view;
    ShowView(view, p, {320, 240});
    TEvents ev;
    ev.Watch(p);

    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 10; }, 5000));
    // Slow motion switched on: played again at half speed.
    p.SetSpeed(0.5);
    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 5; }, 5000));
    // Replayed again, at once and then after its first picture.
    p.OpenMovie(clip.Path, false, true);
    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 1; }, 5000));
    // The sound device stays open from play to play: the last play's sound is what the disk
    // driver writes from here on (and at most a device buffer of the play before).
    qsizetype soundBefore = ReadFile(FSoundFile).size();
    soundBefore -= soundBefore % 4;  // whole stereo samples
    QElapsedTimer lastPlay;
    lastPlay.start();
    p.OpenMovie(clip.Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 30000));
    const double playedMs = lastPlay.elapsed();
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(ev.Finished, 1);
    EXPECT_EQ(ev.Callbacks, 1);
    EXPECT_GE(playedMs, clip.Seconds * 2 * 1000 * 0.98);

    // The last play ran whole, from its first picture, with the whole of its sound.
    const player::TPlaybackStats stats = p.Stats();
    EXPECT_EQ(stats.FramesShown + stats.FramesDropped, clip.Frames);
    EXPECT_GT(stats.AvOffsetSamples, clip.Frames / 2);
    EXPECT_LT(stats.MeanAvOffset, 0.05);
    p.CloseMovie();
    const TSoundInfo sound =
        AnalyseSound(ReadFile(FSoundFile).mid(soundBefore), stats.AudioRate, stats.AudioChannels);
    EXPECT_NEAR(sound.AudibleSeconds, clip.AudioSeconds * 2, clip.AudioSeconds * 2 * 0.05);
}

// A movie whose sound has another form than the one before gets a device of its own form.
TEST_F(AVPlayerTest, ReplacingByAMovieWithOtherSoundReopensTheDevice) {
    TAVPlayer p;
    TEvents ev;
    ev.Watch(p);
    p.OpenMovie(AvClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return p.Stats().FramesShown >= 10; }, 5000));
    EXPECT_EQ(p.Stats().AudioRate, 44100);
    EXPECT_EQ(p.Stats().AudioChannels, 1);
    p.OpenMovie(LopsidedClip().Path, false, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Finished > 0; }, 20000));
    const player::TPlaybackStats stats = p.Stats();
    EXPECT_EQ(stats.AudioRate, 48000);
    EXPECT_EQ(stats.AudioChannels, 2);
    EXPECT_EQ(player::TSdlAudio::OpenDevices(), 1);
    p.CloseMovie();
    EXPECT_EQ(player::TSdlAudio::OpenDevices(), 0);
    // A new device starts the disk driver's file afresh: the second movie's tone alone.
    const QByteArray raw = ReadFile(FSoundFile);
    EXPECT_NEAR(Sound(stats).AudibleSeconds, LopsidedClip().AudioSeconds, 0.1);
    EXPECT_NEAR(DominantFrequency(raw, 48000, 2, 100, 4000), kLopsidedToneHz, 10);
}

struct TStretchCase {
    const char* Name;
    int Channels;
    int Rate;
    double Speed;
    int Samples;
    // Samples handed over at a time, as the decoder's frames come.
    int Chunk;
};

void PrintTo(const TStretchCase& c, std::ostream* os) {
    *os << c.Name;
}

class StretchedLengthTest : public ::testing::TestWithParam<TStretchCase> {};

// The stretched sound is 1 / speed times as long as what went in, up to one device buffer, and
// runs to its end: the filter's held-back window comes out at the flush.
TEST_P(StretchedLengthTest, ComesOutWholeAtOneOverSpeedTimesTheLength) {
    const TStretchCase& c = GetParam();
    // A tone that runs to the last sample.
    const int frameBytes = 2 * c.Channels;
    std::vector<uint8_t> in(static_cast<size_t>(c.Samples) * frameBytes);
    for (int i = 0; i < c.Samples; ++i) {
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / c.Rate));
        for (int ch = 0; ch < c.Channels; ++ch) {
            std::memcpy(&in[static_cast<size_t>(i * frameBytes + ch * 2)], &v, 2);
        }
    }
    player::TTempo tempo(c.Channels, c.Rate, c.Speed);
    std::vector<uint8_t> out;
    std::vector<uint8_t> part;
    int outSamples = 0;
    for (int at = 0; at < c.Samples; at += c.Chunk) {
        const int n = std::min(c.Chunk, c.Samples - at);
        const std::vector<uint8_t> chunk(in.begin() + static_cast<ptrdiff_t>(at) * frameBytes,
                                         in.begin() + static_cast<ptrdiff_t>(at + n) * frameBytes);
        outSamples += tempo.Process(chunk, n, part);
        out.insert(out.end(), part.begin(), part.end());
    }
    outSamples += tempo.Flush(part);
    out.insert(out.end(), part.begin(), part.end());

    ASSERT_EQ(out.size(), static_cast<size_t>(outSamples) * frameBytes);
    // The device's buffer: 2048 samples at 44.1 or 48 kHz.
    constexpr int kDeviceBuffer = 2048;
    EXPECT_NEAR(outSamples, c.Samples / c.Speed, kDeviceBuffer / 2);
    EXPECT_GE(outSamples, std::lround(c.Samples / c.Speed) - kDeviceBuffer / 4);
    // Its last 10 ms are the tone, not silence put there to make up the length.
    const QByteArray raw(reinterpret_cast<const char*>(out.data()),
                         static_cast<qsizetype>(out.size()));
    const qsizetype tailBytes = static_cast<qsizetype>(c.Rate / 100) * frameBytes;
    EXPECT_GT(AnalyseSound(raw.right(tailBytes), c.Rate, c.Channels).Peak, 4000);
}

INSTANTIATE_TEST_SUITE_P(
    , StretchedLengthTest,
    ::testing::Values(
        // The video window's own clips: 47,104 samples of mono at 44.1 kHz in AAC's frames.
        TStretchCase{"HalfSpeedMono", 1, 44100, 0.5, 47104, 1024},
        TStretchCase{"HalfSpeedStereo48k", 2, 48000, 0.5, 96000, 1024},
        TStretchCase{"ThreeQuarterSpeed", 1, 44100, 0.75, 47104, 1024},
        TStretchCase{"HalfSpeedOneBlock", 1, 44100, 0.5, 20000, 20000},
        TStretchCase{"HalfSpeedShortSound", 1, 44100, 0.5, 1500, 1024}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
