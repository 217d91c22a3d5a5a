// Files a server may hand the player that are not whole sign videos: cut off, sound only,
// pictures only. Each either plays to its end once or fails to open with the player's message;
// neither hangs nor reports both.
#include <gtest/gtest.h>

#include <QElapsedTimer>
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

namespace {

struct TFileCase {
    const char* Name;
    QString (*Make)();
    // Plays (to its end) or fails to open; with sound or without.
    bool Plays;
    bool Sound;
    // Longest the play may take, seconds.
    double Seconds;
};

void PrintTo(const TFileCase& c, std::ostream* os) {
    *os << c.Name;
}

const TFileCase kCases[] = {
    {"SoundOnly", [] { return SoundOnlyClip().Path; }, true, true, 1.0},
    {"PicturesOnly", [] { return SilentClip().Path; }, true, false, 1.2},
    // The index comes last: a cut file has none and cannot be opened.
    {"CutBeforeItsIndex", [] { return TruncatedCopy(AvClip(), 0.6); }, false, false, 0},
    // The index comes first: what arrived plays, then the end is reached.
    {"CutWithItsIndexFirst", [] { return TruncatedCopy(FastStartClip(), 0.6); }, true, true, 1.6},
    {"CutInsideItsIndex", [] { return TruncatedCopy(FastStartClip(), 0.05); }, false, false, 0},
};

class PlayerFaultsTest : public ::testing::TestWithParam<TFileCase> {
  protected:
    void SetUp() override {
        FSoundFile = MakeTempDir("playerfaults") + "/sound.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", FSoundFile.toLocal8Bit());
    }
    void TearDown() override {
        EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
        EXPECT_EQ(player::TSdlAudio::OpenDevices(), 0);
    }
    QString FSoundFile;
};

TEST_P(PlayerFaultsTest, PlaysToItsEndOrFailsToOpenNeverHangs) {
    const TFileCase& c = GetParam();
    const QString path = c.Make();
    TAVPlayer p;
    player::TAVView view;
    ShowView(view, p, {320, 240});
    int finished = 0;
    int failed = 0;
    QObject::connect(&p, &TAVPlayer::PlaybackFinished, [&] { ++finished; });
    QObject::connect(&p, &TAVPlayer::OpenFailed, [&] { ++failed; });

    QElapsedTimer clock;
    clock.start();
    try {
        p.OpenMovie(path, false, true);
        EXPECT_TRUE(c.Plays) << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(c.Plays) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Failed to open the file: "))
            << e.what();
        EXPECT_FALSE(p.IsOpen());
        return;
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished > 0; }, int(c.Seconds * 1000) + 8000))
        << "no end after " << clock.elapsed() << " ms";
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failed, 0);
    const player::TPlaybackStats stats = p.Stats();
    EXPECT_EQ(stats.AudioOpened, c.Sound);
    if (c.Sound) {
        EXPECT_GT(
            AnalyseSound(ReadFile(FSoundFile), stats.AudioRate, stats.AudioChannels).AudibleSeconds,
            0.2);
    }
    p.CloseMovie();
}

INSTANTIATE_TEST_SUITE_P(, PlayerFaultsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
