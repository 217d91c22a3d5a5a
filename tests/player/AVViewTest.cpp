#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/PlayerFixture.h"
#include "support/Clips.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using player::TAVView;

namespace {

class AVViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FDir = MakeTempDir("view");
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", (FDir + "/sound.raw").toLocal8Bit());
    }
    void TearDown() override { EXPECT_EQ(TAVPlayer::LiveThreads(), 0); }

    // Opens the clip paused in a shown view of the given size; its first picture is painted.
    void ShowFirstFrame(TAVPlayer& p, TAVView& view, const TClip& clip, QSize size) {
        ShowView(view, p, size);
        p.OpenMovie(clip.Path, true, true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return view.PaintedFrames() > 0; }, 5000));
    }

    QString FDir;
};

bool IsRed(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

struct TRectCase {
    QSize Widget;
    double Aspect;
    QRect Expected;
};

TEST(AVViewPictureRect, FitsThePictureKeepingItsAspect) {
    const TRectCase cases[] = {
        {{400, 100}, 4.0 / 3, {133, 0, 133, 100}},  // bars left and right
        {{100, 400}, 4.0 / 3, {0, 162, 100, 75}},   // bars above and below
        {{160, 120}, 4.0 / 3, {0, 0, 160, 120}},    // exact fit
        {{490, 379}, 16.0 / 9, {0, 51, 490, 276}},  // the video window with a wide picture
        {{0, 0}, 4.0 / 3, {}},                      // nothing to paint into
        {{100, 100}, 0, {}},                        // no picture
    };
    for (const TRectCase& c : cases) {
        EXPECT_EQ(TAVView::PictureRect(c.Widget, c.Aspect), c.Expected)
            << c.Widget.width() << "x" << c.Widget.height() << " aspect " << c.Aspect;
    }
}

TEST_F(AVViewTest, PaintsThePictureScaledWithBlackBars) {
    TAVPlayer p;
    TAVView view;
    ShowFirstFrame(p, view, SilentClip(), {400, 100});
    const QImage shot = view.grab().toImage();
    const QRect picture = TAVView::PictureRect(view.size(), 4.0 / 3);
    EXPECT_TRUE(IsRed(shot.pixelColor(picture.center())));
    EXPECT_TRUE(IsRed(shot.pixelColor(picture.left() + 1, 50)));
    EXPECT_TRUE(IsRed(shot.pixelColor(picture.right() - 1, 50)));
    EXPECT_EQ(shot.pixelColor(picture.left() - 2, 50), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(picture.right() + 2, 50), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));
    p.CloseMovie();
}

TEST_F(AVViewTest, DisableInterpolationScalesWithoutNewColours) {
    TAVPlayer p;
    TAVView view;
    ShowFirstFrame(p, view, AvClip(), {480, 360});
    const QImage source = p.CurrentFrame().Image;
    ASSERT_FALSE(source.isNull());
    QSet<QRgb> sourceColours;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            sourceColours.insert(source.pixel(x, y));
        }
    }
    auto newColours = [&] {
        const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                count += sourceColours.contains(shot.pixel(x, y)) ? 0 : 1;
            }
        }
        return count;
    };
    view.SetDisableInterpolation(true);
    EXPECT_EQ(newColours(), 0);
    view.SetDisableInterpolation(false);
    EXPECT_GT(newColours(), 1000);
    p.CloseMovie();
}

// The largest difference of one colour channel between two images of one size, and the mean.
struct TImageDiff {
    int Max = 0;
    double Mean = 0;
};

TImageDiff Compare(const QImage& a, const QImage& b) {
    TImageDiff d;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int c : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))}) {
                d.Max = std::max(d.Max, c);
                sum += c;
            }
        }
    }
    d.Mean = a.isNull() ? 0 : double(sum) / (3.0 * a.width() * a.height());
    return d;
}

struct TShownSizeCase {
    const char* Name;
    QSize View;
    bool Nearest;
    // Converted at the size shown in the view, or at the picture's own.
    bool AtShownSize;
};

// A picture larger than the view comes from the player at the size the view shows it, and is
// the same picture as the full-size one scaled by Qt; a smaller one keeps its own size.
TEST_F(AVViewTest, ALargePictureIsConvertedAtTheSizeShown) {
    const TClip& clip = LargeClip();
    QImage own;
    {
        TAVPlayer alone;
        alone.OpenMovie(clip.Path, true, true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return alone.Stats().FramesShown > 0; }, 5000));
        own = alone.CurrentFrame().Image;
    }
    ASSERT_EQ(own.size(), QSize(640, 480));
    const TShownSizeCase cases[] = {
        {"video window, smoothed", {490, 379}, false, true},
        {"video window, nearest pixel", {490, 379}, true, true},
        {"wide view, bars left and right", {400, 150}, false, true},
        {"view larger than the picture", {800, 700}, false, false},
    };
    for (const TShownSizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAVPlayer p;
        TAVView view;
        view.SetDisableInterpolation(c.Nearest);
        ShowFirstFrame(p, view, clip, c.View);
        const QImage image = p.CurrentFrame().Image.convertToFormat(QImage::Format_RGB32);
        const QRect shown = TAVView::PictureRect(view.size(), 4.0 / 3);
        ASSERT_EQ(image.size(),
                  c.AtShownSize ? shown.size() * view.devicePixelRatioF() : own.size());
        const QImage scaled =
            own.scaled(image.size(), Qt::IgnoreAspectRatio,
                       c.Nearest ? Qt::FastTransformation : Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        const TImageDiff fromOwn = Compare(image, scaled);
        EXPECT_LT(fromOwn.Mean, 12) << "max " << fromOwn.Max;
        // What the view paints is that picture, with the clip's colours in its middle.
        const QImage painted = view.grab(shown).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(ColouredShare(painted, painted.rect().center()), 0.25);
        if (c.AtShownSize) {
            EXPECT_EQ(Compare(painted, image).Max, 0);
        }
        p.CloseMovie();
    }
}

// Pictures decoded after the view changed size come at the new size.
TEST_F(AVViewTest, PicturesFollowTheViewsNewSize) {
    TAVPlayer p;
    TAVView view;
    ShowFirstFrame(p, view, LargeClip(), {490, 379});
    EXPECT_EQ(p.CurrentFrame().Image.size(), QSize(490, 368));
    view.resize(200, 300);
    bool finished = false;
    p.SetOnPlaybackFinished([&] { finished = true; });
    p.Play();
    ASSERT_TRUE(ProcessEventsUntil([&] { return finished; }, 5000));
    EXPECT_EQ(p.CurrentFrame().Image.size(), QSize(200, 150));
    p.CloseMovie();
}

// Writes a screenshot of the whole screen with a window showing a picture, for a person to look
// at; set QUORVEL_SCREENSHOT_DIR to keep it.
TEST_F(AVViewTest, ScreenshotOfAWindowShowingAFrame) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs an X server";
    }
    TAVPlayer p;
    QWidget window;
    window.setWindowTitle("Ombrelo");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new TAVView(&window);
    view->SetDisableInterpolation(true);
    view->SetPlayer(&p);
    layout->addWidget(view);
    window.resize(490, 379);
    window.move(100, 100);
    window.show();
    p.OpenMovie(AvClip().Path, true, true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->PaintedFrames() > 0; }, 5000));
    ProcessEventsUntil([] { return false; }, 300);

    const QString shot = FDir + "/shot.png";
    QProcess sh;
    sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", shot});
    ASSERT_TRUE(sh.waitForFinished(30000));
    ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());

    // The picture fills the window's height; its centre is the clip's pattern, not black.
    EXPECT_GT(ColouredShare(image, view->mapToGlobal(view->rect().center())), 0.25);

    const QByteArray keep = qgetenv("QUORVEL_SCREENSHOT_DIR");
    if (!keep.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(keep));
        const QString dest = QString::fromLocal8Bit(keep) + "/player-window.png";
        QFile::remove(dest);
        QFile::copy(shot, dest);
    }
    p.CloseMovie();
}

}  // namespace
