#include <gtest/gtest.h>

#include <QImage>
#include <QMap>
#include <QObject>
#include <cmath>
#include <ostream>
#include <vector>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/PlayerFixture.h"
#include "support/Clips.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using player::TAVView;

namespace {

QImage Flipped(const QImage& image) {
    return image.mirrored(true, false);
}

// Pixel by pixel, whatever the two images' formats.
bool SamePixels(const QImage& a, const QImage& b) {
    return !a.isNull() && a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// A picture's time in whole ms, the same in two plays of one clip.
qint64 TimeKey(double pts) {
    return std::llround(pts * 1000);
}

struct TMirrorCase {
    const char* Name;
    const TClip& (*Clip)();
    // The view, the size the picture is shown at (a larger picture is converted down to it).
    QSize View;
};

// Named in test output instead of its bytes.
void PrintTo(const TMirrorCase& c, std::ostream* os) {
    *os << c.Name;
}

class MirrorTest : public AVPlayerTest, public ::testing::WithParamInterface<TMirrorCase> {
  protected:
    // Opens the clip paused in a shown view; returns once its first picture is painted.
    void OpenPaused(TAVPlayer& p, TAVView& view) {
        ShowView(view, p, GetParam().View);
        const int painted = view.PaintedFrames();
        p.OpenMovie(GetParam().Clip().Path, true, true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return view.PaintedFrames() > painted; }, 5000));
    }
    // What the view shows now, painted afresh.
    static QImage Painted(TAVView& view) { return view.grab().toImage(); }
};

TEST_P(MirrorTest, MirroredPictureIsTheExactLeftRightFlipAtOnce) {
    TAVPlayer p;
    TAVView view;
    OpenPaused(p, view);
    const QImage plain = p.CurrentFrame().Image;
    ASSERT_EQ(plain.size(), GetParam().View);
    // Otherwise a flip could not be told from no flip.
    ASSERT_FALSE(SamePixels(plain, Flipped(plain)));
    // The view shows the picture pixel for pixel at this size.
    ASSERT_TRUE(SamePixels(Painted(view), plain));

    // Switched on while the picture stands: it flips at once, in the player and on screen.
    TEvents ev;
    ev.Watch(p);
    p.SetMirror(true);
    EXPECT_TRUE(p.Mirror());
    EXPECT_TRUE(SamePixels(p.CurrentFrame().Image, Flipped(plain)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return ev.Frames > 0; }, 2000)) << "no repaint asked";
    EXPECT_TRUE(SamePixels(Painted(view), Flipped(plain)));
    // And back.
    p.SetMirror(false);
    EXPECT_TRUE(SamePixels(p.CurrentFrame().Image, plain));
    EXPECT_TRUE(SamePixels(Painted(view), plain));

    // Set before opening: the movie's pictures come flipped from the first on.
    p.SetMirror(true);
    OpenPaused(p, view);
    EXPECT_TRUE(SamePixels(p.CurrentFrame().Image, Flipped(plain)));
    EXPECT_TRUE(SamePixels(Painted(view), Flipped(plain)));
    p.CloseMovie();
}

// Switched while playing: no picture shown after the switch is the wrong way round, including
// those already decoded and waiting.
TEST_P(MirrorTest, SwitchedDuringPlaybackEveryLaterPictureFollows) {
    const TClip& clip = GetParam().Clip();
    // Every picture of a plain play, by its time.
    QMap<qint64, QImage> plain;
    {
        TAVPlayer p;
        TAVView view;
        OpenPaused(p, view);
        QObject::connect(&p, &TAVPlayer::FrameShown, [&] {
            const player::TVideoFrame f = p.CurrentFrame();
            if (!f.Image.isNull()) {
                plain.insert(TimeKey(f.Pts), f.Image);
            }
        });
        bool finished = false;
        p.SetOnPlaybackFinished([&] { finished = true; });
        plain.insert(TimeKey(p.CurrentFrame().Pts), p.CurrentFrame().Image);
        p.Play();
        ASSERT_TRUE(ProcessEventsUntil([&] { return finished; }, 20000));
        p.CloseMovie();
    }
    ASSERT_GE(plain.size(), clip.Frames / 2);

    // The same clip, the mirror switched every few pictures; each picture is read with the
    // setting it must match, also right after a switch.
    struct TSeen {
        qint64 Key;
        QImage Image;
        bool Mirror;
    };
    std::vector<TSeen> seen;
    TAVPlayer p;
    TAVView view;
    OpenPaused(p, view);
    auto look = [&] {
        const player::TVideoFrame f = p.CurrentFrame();
        if (!f.Image.isNull()) {
            seen.push_back({TimeKey(f.Pts), f.Image, p.Mirror()});
        }
    };
    int shownAtSwitch = 0;
    int switches = 0;
    QObject::connect(&p, &TAVPlayer::FrameShown, [&] {
        look();
        if (p.Stats().FramesShown >= shownAtSwitch + 4 && switches < 4) {
            shownAtSwitch = p.Stats().FramesShown;
            ++switches;
            p.SetMirror(!p.Mirror());
            look();
        }
    });
    bool finished = false;
    p.SetOnPlaybackFinished([&] { finished = true; });
    p.Play();
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished; }, 20000));
    p.CloseMovie();
    EXPECT_EQ(switches, 4);

    int compared = 0;
    int mirrored = 0;
    for (const TSeen& s : seen) {
        const auto it = plain.constFind(s.Key);
        if (it == plain.constEnd()) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "picture at " << s.Key << " ms");
        EXPECT_TRUE(SamePixels(s.Image, s.Mirror ? Flipped(*it) : *it))
            << (SamePixels(s.Image, s.Mirror ? *it : Flipped(*it)) ? "the wrong way round"
                                                                   : "another picture");
        ++compared;
        mirrored += s.Mirror ? 1 : 0;
    }
    EXPECT_GE(compared, clip.Frames / 2);
    EXPECT_GE(mirrored, 4);
    EXPECT_GE(compared - mirrored, 4);
}

INSTANTIATE_TEST_SUITE_P(Clips, MirrorTest,
                         ::testing::Values(TMirrorCase{"OwnSize", &LopsidedClip, {160, 120}},
                                           // 640x480 converted down to the view as it is decoded.
                                           TMirrorCase{"ConvertedDown", &LargeClip, {320, 240}}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
