// The video window as the text view runs it: created over its owner, Init, exec(), freed. Clips
// are real MP4 files served by a real HTTP server on 127.0.0.1; sound goes to SDL's disk driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "core/FileManager.h"
#include "forms/AniIndicator.h"
#include "forms/FormVideo.h"
#include "parts/RequestsToServer.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "shared/DateTime.h"
#include "support/Clips.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using qv::TFileManager;
using qv::TFormVideo;

namespace {

constexpr int kPollMs = 10;
constexpr double kMinutes = 1.0 / (24 * 60);

// What one modal run of a window showed.
struct TRun {
    bool TimedOut = false;
    int Result = -1;
    // Texts of the message boxes that came up, each closed as soon as it was seen.
    QStringList Messages;
    int PaintedFrames = 0;
    player::TPlaybackStats Stats;
    qint64 Ms = 0;
};

// curl says how long a failed connection took.
QString WithoutTimes(QString text) {
    return text.replace(QRegularExpression("after \\d+ ms"), "after N ms");
}

// Every box up now: its text is recorded and the box closed.
void CloseMessageBoxes(QStringList& texts) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible()) {
            texts << box->text();
            box->done(QMessageBox::Ok);
        }
    }
}

// Share of strongly coloured pixels in the middle of a widget, as the X server holds its window
// (xcb only). The window's own image, not the root's: on an X server without a window manager a
// root capture shows a Qt window black where it lies over another window of the same program.
// The share of strongly coloured pixels around the middle of what the widget paints. Rendered
// by the widget itself: a screenshot of the display would show whatever window lies on top.
double PaintedColouredShare(QWidget* widget) {
    return ColouredShare(widget->grab().toImage(), widget->rect().center());
}

class FormVideoTest : public ::testing::Test {
  protected:
    using TTick = std::function<void(TFormVideo&, TRun&)>;

    void SetUp() override {
        FDir = MakeTempDir("video");
        FSoundFile = FDir + "/sound.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", FSoundFile.toLocal8Bit());
        FNow = vonk::Now();
        FFiles = std::make_shared<TFileManager>(FDir + "/temp", [this] { return FNow; });
        FClipBytes = ReadFile(AvClip().Path);
        FServer.SetResponse("/video/12.mp4", THttpResponse::Make(200, "OK", FClipBytes));
        // Clear of the player tests' windows at the top left, which ctest -j may run meanwhile
        // on the same display and photograph.
        FOwner.setGeometry(560, 490, 718, 522);
        FOwner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FOwner));
    }
    void TearDown() override { EXPECT_EQ(TAVPlayer::LiveThreads(), 0); }

    // A click on a word as the text view makes it: the window is created, Init, exec() and
    // freed. onTick runs every few milliseconds during the run, after any message box has been
    // closed; the run is given up (and reported) after timeoutMs.
    TRun Click(const QString& wordId, const QString& url, const TTick& onTick = {},
               int timeoutMs = 15000) {
        TRun run;
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<TFormVideo>(&FOwner);
        window->Init(FFiles, url, wordId);
        QTimer poll;
        poll.setInterval(kPollMs);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            CloseMessageBoxes(run.Messages);
            if (clock.elapsed() > timeoutMs) {
                run.TimedOut = true;
                window->reject();
            } else if (onTick) {
                onTick(*window, run);
            }
        });
        poll.start();
        run.Result = window->exec();
        poll.stop();
        run.Ms = clock.elapsed();
        run.PaintedFrames = window->View()->PaintedFrames();
        run.Stats = window->Player()->Stats();
        window.reset();
        CloseMessageBoxes(run.Messages);
        return run;
    }

    TSoundInfo Sound(const TRun& run) const {
        return AnalyseSound(ReadFile(FSoundFile), run.Stats.AudioRate, run.Stats.AudioChannels);
    }
    QStringList TempFiles() const {
        return QDir(FDir + "/temp").entryList(QDir::Files, QDir::Name);
    }
    QString Cached(const QString& wordId) const {
        QString path;
        return FFiles->TryToGetFromCache(wordId, path) ? path : QString("<none>");
    }
    // What DownloadFile itself raises for url (with the time a connection took left out).
    QString DownloadError(const QString& url) const {
        try {
            parts::TRequestsToServer::DownloadFile(url, FDir + "/probe.mp4");
        } catch (const std::exception& e) {
            return WithoutTimes(QString::fromUtf8(e.what()));
        }
        return "<no error>";
    }
    // The clip played whole in the window, which then closed itself.
    void ExpectPlayedAndClosedItself(const TRun& run) {
        EXPECT_FALSE(run.TimedOut) << "the window did not close itself";
        EXPECT_EQ(run.Result, QDialog::Rejected);
        EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("\n").toStdString();
        EXPECT_GE(run.Ms, AvClip().Seconds * 1000 - 150) << "closed before the clip's end";
        EXPECT_GT(run.PaintedFrames, AvClip().Frames / 4);
        EXPECT_TRUE(run.Stats.AudioOpened);
        const TSoundInfo sound = Sound(run);
        EXPECT_NEAR(sound.AudibleSeconds, AvClip().AudioSeconds, 0.15);
        EXPECT_NEAR(sound.Frequency, 440, 15);
    }

    QString FDir;
    QString FSoundFile;
    vonk::TDateTime FNow = 0;
    std::shared_ptr<TFileManager> FFiles;
    QByteArray FClipBytes;
    THttpTestServer FServer;
    QWidget FOwner;
};

TEST_F(FormVideoTest, OpensAtOnceWithItsDesignValuesSpinningWhileItFetches) {
    THttpResponse stalled = THttpResponse::Make(200, "OK", FClipBytes);
    stalled.StallBeforeHead = true;
    FServer.SetResponse("/video/5.mp4", stalled);

    bool checked = false;
    int stepsAtFirstLook = -1;
    const TRun run = Click("5", FServer.Url("/video/5.mp4"), [&](TFormVideo& w, TRun&) {
        if (!w.isVisible() || FServer.Requests().isEmpty()) {
            return;
        }
        const qv::TAniIndicator* indicator = w.AniIndicator();
        if (stepsAtFirstLook < 0) {
            stepsAtFirstLook = indicator->Steps();
            EXPECT_EQ(w.windowTitle().toStdString(), "Ombrelo");
            EXPECT_EQ(w.size(), QSize(490, 379));
            EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(w.isModal());
            const QPoint offset = w.geometry().center() - FOwner.geometry().center();
            EXPECT_LE(offset.manhattanLength(), 4) << "centred on its owner";
            EXPECT_EQ(indicator->pos(), QPoint(208, 136));
            EXPECT_TRUE(indicator->isVisible());
            EXPECT_TRUE(indicator->IsSpinning());
            EXPECT_EQ(w.View()->geometry(), w.rect());
            EXPECT_TRUE(w.View()->DisableInterpolation());
            EXPECT_EQ(w.View()->Player(), w.Player());
            const TAVPlayer* p = w.Player();
            EXPECT_EQ(p->Volume(), 1.0);
            EXPECT_EQ(p->ClockType(), player::clAudio);
            EXPECT_FALSE(p->DisableVideo() || p->DisableAudio() || p->DisableSubtitle());
            EXPECT_FALSE(p->ForceYv12());
            const QPushButton* esc = w.ExitButton();
            EXPECT_EQ(esc->text(), "btExitByEsc");
            EXPECT_EQ(esc->pos(), QPoint(-400, -400));
            EXPECT_FALSE(w.rect().intersects(esc->geometry())) << "never seen";
            return;
        }
        // The indicator turns while the download hangs; then the frame's close button.
        if (indicator->Steps() >= stepsAtFirstLook + 2 && !checked) {
            checked = true;
            w.close();
        }
    });
    EXPECT_TRUE(checked);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Result, QDialog::Rejected);
    EXPECT_TRUE(run.Messages.isEmpty());
    FServer.ReleaseStalls();
}

TEST_F(FormVideoTest, PlaysTheClipClosesItselfAndPlaysItAgainFromTheCacheWithoutARequest) {
    const QString url = FServer.Url("/video/12.mp4");
    double colouredInWindow = -1;
    const TRun first = Click("12", url, [&](TFormVideo& w, TRun&) {
        if (colouredInWindow < 0 && w.View()->PaintedFrames() >= 5) {
            colouredInWindow = PaintedColouredShare(w.View());
        }
    });
    ExpectPlayedAndClosedItself(first);
    // Painted in the window, not only counted: the clip's test pattern mid-window.
    EXPECT_GT(colouredInWindow, 0.25);
    EXPECT_EQ(FServer.Requests("/video/12.mp4").size(), 1);
    const QString path = Cached("12");
    ASSERT_EQ(TempFiles(), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(ReadFile(path), FClipBytes);

    // Just inside the two minutes since the entry was last used.
    FNow += 2 * kMinutes - 1.0 / (24 * 3600);
    const TRun second = Click("12", url);
    ExpectPlayedAndClosedItself(second);
    EXPECT_EQ(FServer.Requests().size(), 1) << "played from the cache";
    EXPECT_EQ(Cached("12"), path);
    EXPECT_EQ(TempFiles().size(), 1);
}

TEST_F(FormVideoTest, CachedFileDeletedOnDiskIsDownloadedAgainAndNotCachedAfterwards) {
    const QString url = FServer.Url("/video/12.mp4");
    ExpectPlayedAndClosedItself(Click("12", url));
    const QString oldPath = Cached("12");
    ASSERT_TRUE(QFile::remove(oldPath));

    const TRun again = Click("12", url);
    ExpectPlayedAndClosedItself(again);
    EXPECT_EQ(FServer.Requests("/video/12.mp4").size(), 2);
    const QStringList files = TempFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_NE(FDir + "/temp/" + files[0], oldPath) << "a new file";
    EXPECT_EQ(ReadFile(FDir + "/temp/" + files[0]), FClipBytes);
    // The stale entry was dropped, and the new file was not added in its place.
    QString path;
    EXPECT_FALSE(FFiles->TryToGetFromCache("12", path));
}

struct TFailCase {
    const char* Name;
    // The video's address; sets up the server for it.
    std::function<QString(THttpTestServer&)> Url;
    // The player, not the download, fails: its own message, and the file is cached already.
    bool PlayerFails;
};

void PrintTo(const TFailCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoFailTest : public FormVideoTest, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(FormVideoFailTest, ShowsTheErrorABlankAndTheAddressThenEscClosesTheWindow) {
    const TFailCase& c = GetParam();
    const QString url = c.Url(FServer);
    const QString expected = c.PlayerFails ? QString() : DownloadError(url) + " " + url;
    const qsizetype requestsBefore = FServer.Requests().size();

    bool stayedOpen = false;
    bool indicatorVisible = false;
    const TRun run = Click("7", url, [&](TFormVideo& w, TRun& r) {
        if (r.Messages.size() == 1 && w.Task()->IsFinished() && !stayedOpen) {
            stayedOpen = w.isVisible();
            indicatorVisible = w.AniIndicator()->isVisible() && w.AniIndicator()->IsSpinning();
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(run.TimedOut);
    ASSERT_EQ(run.Messages.size(), 1);
    if (c.PlayerFails) {
        EXPECT_TRUE(run.Messages[0].startsWith("Failed to open the file:"))
            << run.Messages[0].toStdString();
        EXPECT_TRUE(run.Messages[0].endsWith(" " + url)) << run.Messages[0].toStdString();
    } else {
        EXPECT_EQ(WithoutTimes(run.Messages[0]).toStdString(), expected.toStdString());
    }
    EXPECT_TRUE(stayedOpen) << "the window stays open after the message";
    // Still fetching after a download error; the player's error comes after playback began.
    EXPECT_EQ(indicatorVisible, !c.PlayerFails);
    EXPECT_EQ(run.PaintedFrames, 0);
    EXPECT_EQ(FServer.Requests().size() - requestsBefore, url.contains(FServer.BaseUrl()) ? 1 : 0);
    // The file is cached before the player sees it; a failed download caches nothing.
    QString path;
    EXPECT_EQ(FFiles->TryToGetFromCache("7", path), c.PlayerFails);
}

INSTANTIATE_TEST_SUITE_P(
    , FormVideoFailTest,
    ::testing::Values(
        TFailCase{"NotFound", [](THttpTestServer& s) { return s.Url("/video/7.mp4"); }, false},
        TFailCase{"Unreachable",
                  [](THttpTestServer&) {
                      return QString("http://127.0.0.1:%1/video/7.mp4").arg(ClosedPort());
                  },
                  false},
        // Not followed: its status line is the message, and the other address is not asked.
        TFailCase{"Redirect",
                  [](THttpTestServer& s) {
                      s.SetResponse("/elsewhere/7.mp4",
                                    THttpResponse::Make(200, "OK", ReadFile(AvClip().Path)));
                      s.SetResponse("/video/7.mp4",
                                    THttpResponse::Make(302, "Found")
                                        .With("Location", s.Url("/elsewhere/7.mp4").toUtf8()));
                      return s.Url("/video/7.mp4");
                  },
                  false},
        TFailCase{"NotAVideo",
                  [](THttpTestServer& s) {
                      s.SetResponse("/video/7.mp4", THttpResponse::Make(200, "OK", "plain text\n"));
                      return s.Url("/video/7.mp4");
                  },
                  true}),
    [](const ::testing::TestParamInfo<TFailCase>& info) { return info.param.Name; });

struct TFileCase {
    const char* Name;
    QString (*Make)();
    // Plays to its end and closes itself; otherwise the player's message, and Esc closes it.
    bool Plays;
};

void PrintTo(const TFileCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoFileTest : public FormVideoTest, public ::testing::WithParamInterface<TFileCase> {};

// Files a server may send that are not whole sign videos: the window plays them and closes
// itself, or says why not and stays until Esc; it never hangs.
TEST_P(FormVideoFileTest, PlaysAndClosesItselfOrShowsThePlayersMessage) {
    const TFileCase& c = GetParam();
    FServer.SetResponse("/video/9.mp4", THttpResponse::Make(200, "OK", ReadFile(c.Make())));
    const TRun run = Click("9", FServer.Url("/video/9.mp4"), [](TFormVideo& w, TRun& r) {
        if (!r.Messages.isEmpty() && w.isVisible()) {
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(run.TimedOut) << "the window hung";
    if (c.Plays) {
        EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("\n").toStdString();
    } else {
        ASSERT_EQ(run.Messages.size(), 1);
        EXPECT_TRUE(run.Messages[0].startsWith("Failed to open the file: "))
            << run.Messages[0].toStdString();
        EXPECT_TRUE(run.Messages[0].endsWith(" " + FServer.Url("/video/9.mp4")));
        EXPECT_EQ(run.PaintedFrames, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FormVideoFileTest,
    ::testing::Values(TFileCase{"SoundOnly", [] { return SoundOnlyClip().Path; }, true},
                      TFileCase{"PicturesOnly", [] { return SilentClip().Path; }, true},
                      TFileCase{"CutBeforeItsIndex", [] { return TruncatedCopy(AvClip(), 0.6); },
                                false},
                      TFileCase{"CutWithItsIndexFirst",
                                [] { return TruncatedCopy(FastStartClip(), 0.6); }, true}),
    [](const ::testing::TestParamInfo<TFileCase>& info) { return info.param.Name; });

TEST_F(FormVideoTest, EscDuringAStalledDownloadClosesAtOnceAndNothingIsCachedOrPlayed) {
    THttpResponse stalled = THttpResponse::Make(200, "OK", FClipBytes);
    stalled.StallAfter = 1000;
    FServer.SetResponse("/video/12.mp4", stalled);

    qv::ITaskRef task;
    const TRun run = Click("12", FServer.Url("/video/12.mp4"), [&](TFormVideo& w, TRun&) {
        if (!task && !FServer.Requests().isEmpty() && w.isVisible()) {
            task = w.Task();
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    ASSERT_TRUE(task);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Result, QDialog::Rejected);
    EXPECT_FALSE(task->IsFinished()) << "closed while the download still hangs";

    // The download runs to its end in the background, then stops without a hand-over.
    FServer.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return task->IsFinished(); }));
    EXPECT_NO_THROW(task->Wait(0));
    const QStringList files = TempFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ReadFile(FDir + "/temp/" + files[0]), FClipBytes);
    QString path;
    EXPECT_FALSE(FFiles->TryToGetFromCache("12", path));
    EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
    EXPECT_TRUE(run.Messages.isEmpty());
    EXPECT_EQ(run.PaintedFrames, 0);
    EXPECT_FALSE(QFile::exists(FSoundFile)) << "nothing was played";
}

struct TKeyCase {
    const char* Name;
    TFormVideo::TPlayback Start;  // as the text view asks
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Plays;  // plays started by the end
    TFormVideo::TPlayback After;
};

void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoKeyTest : public FormVideoTest, public ::testing::WithParamInterface<TKeyCase> {};

// A key while the clip plays: G plays it again from its start, L switches slow motion and plays
// it again, S switches the mirror at once; each from the file the window has, without a
// request. The window closes itself at the end of the last play.
TEST_P(FormVideoKeyTest, ActsOnTheFileItHasAndClosesItselfAtTheEndOfTheLastPlay) {
    const TKeyCase& c = GetParam();
    const QString url = FServer.Url("/video/12.mp4");
    QElapsedTimer clock;
    clock.start();
    qint64 pressedAt = -1;
    QString firstPath;
    TFormVideo::TPlayback startedWith;
    TFormVideo::TPlayback afterKey;
    double speedAfterKey = 0;
    bool mirrorAfterKey = false;
    int plays = 0;
    QString lastPath;
    auto window = std::make_unique<TFormVideo>(&FOwner);
    window->Init(FFiles, url, "12", c.Start);
    QTimer poll;
    poll.setInterval(kPollMs);
    bool timedOut = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFormVideo& w = *window;
        if (clock.elapsed() > 15000) {
            timedOut = true;
            w.reject();
            return;
        }
        if (w.Plays() == 0) {
            return;
        }
        plays = w.Plays();
        lastPath = w.PlayedPath();
        if (pressedAt < 0 && w.View()->PaintedFrames() >= 10) {
            firstPath = w.PlayedPath();
            startedWith = {w.Player()->Speed() == TFormVideo::kSlowSpeed, w.Player()->Mirror()};
            QTest::keyClick(&w, c.Key, c.Modifiers);
            pressedAt = clock.elapsed();
            afterKey = w.Playback();
            speedAfterKey = w.Player()->Speed();
            mirrorAfterKey = w.Player()->Mirror();
            plays = w.Plays();
        }
    });
    poll.start();
    const int result = window->exec();
    poll.stop();
    const qint64 ms = clock.elapsed();
    window.reset();

    EXPECT_FALSE(timedOut) << "the window did not close itself";
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_GE(pressedAt, 0);
    EXPECT_EQ(startedWith, c.Start) << "the player was asked as the text view said";
    EXPECT_EQ(plays, c.Plays);
    EXPECT_EQ(afterKey, c.After);
    EXPECT_EQ(speedAfterKey, c.After.SlowMotion ? 0.5 : 1.0);
    EXPECT_EQ(mirrorAfterKey, c.After.Mirror) << "the mirror follows at once";
    EXPECT_EQ(lastPath, firstPath) << "the same file";
    EXPECT_EQ(FServer.Requests().size(), 1) << "no request for a replay";
    if (c.Plays == 2) {
        EXPECT_GE(ms, pressedAt + AvClip().Seconds * 1000 - 150) << "a whole play after the key";
    }
}

INSTANTIATE_TEST_SUITE_P(
    , FormVideoKeyTest,
    ::testing::Values(
        TKeyCase{"G", {}, Qt::Key_G, Qt::NoModifier, 2, {}},
        TKeyCase{"GSlowMirrored", {true, true}, Qt::Key_G, Qt::NoModifier, 2, {true, true}},
        TKeyCase{"L", {}, Qt::Key_L, Qt::NoModifier, 2, {true, false}},
        TKeyCase{"LBackToFullSpeed", {true, true}, Qt::Key_L, Qt::NoModifier, 2, {false, true}},
        TKeyCase{"S", {}, Qt::Key_S, Qt::NoModifier, 1, {false, true}},
        TKeyCase{"ShiftS", {true, true}, Qt::Key_S, Qt::ShiftModifier, 1, {true, false}},
        TKeyCase{"CtrlGIsNotG", {}, Qt::Key_G, Qt::ControlModifier, 1, {}},
        TKeyCase{"OtherKey", {}, Qt::Key_X, Qt::NoModifier, 1, {}}),
    [](const ::testing::TestParamInfo<TKeyCase>& info) { return info.param.Name; });

TEST_F(FormVideoTest, KeysBeforeThePlayChangeHowItStartsAndEscAfterAReplayClosesAtOnce) {
    THttpResponse stalled = THttpResponse::Make(200, "OK", FClipBytes);
    stalled.StallBeforeHead = true;
    FServer.SetResponse("/video/12.mp4", stalled);

    QElapsedTimer clock;
    bool keysSent = false;
    int playsBefore = -1;
    TFormVideo::TPlayback started;
    qint64 escAt = -1;
    int playsAtEsc = 0;
    QString tip;
    const TRun run = Click("12", FServer.Url("/video/12.mp4"), [&](TFormVideo& w, TRun&) {
        if (!keysSent && w.isVisible() && !FServer.Requests().isEmpty()) {
            tip = w.View()->toolTip();
            for (const Qt::Key key : {Qt::Key_G, Qt::Key_L, Qt::Key_S}) {
                QTest::keyClick(&w, key);
            }
            keysSent = true;
            playsBefore = w.Plays();
            FServer.ReleaseStalls();
            return;
        }
        if (w.Plays() == 1 && w.View()->PaintedFrames() >= 5 && !clock.isValid()) {
            started = {w.Player()->Speed() == 0.5, w.Player()->Mirror()};
            QTest::keyClick(&w, Qt::Key_G);
            clock.start();
        } else if (clock.isValid() && escAt < 0 && clock.elapsed() > 300) {
            playsAtEsc = w.Plays();
            QTest::keyClick(&w, Qt::Key_Escape);
            escAt = clock.elapsed();
        }
    });
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("\n").toStdString();
    EXPECT_EQ(playsBefore, 0) << "G waits for a file to play";
    EXPECT_EQ(started, (TFormVideo::TPlayback{true, true})) << "L and S counted from the start";
    EXPECT_EQ(playsAtEsc, 2);
    ASSERT_GE(escAt, 0);
    EXPECT_LT(clock.elapsed() - escAt, 500) << "closed at once";
    // The keys are named in the picture's tooltip, in Danish.
    for (const char* named : {"G: gentag", "L: langsomt", "S: spejlvend", "Esc: luk"}) {
        EXPECT_TRUE(tip.contains(named)) << tip.toStdString();
    }
}

// Frees the window when the GUI thread is about to run a task's hand-over: the task has passed
// its own cancellation check by then.
class TFreeWindowAtHandOver : public QObject {
  public:
    explicit TFreeWindowAtHandOver(TFormVideo* window) : FWindow(window) {
        qApp->installEventFilter(this);
    }
    ~TFreeWindowAtHandOver() override { qApp->removeEventFilter(this); }
    bool Freed() const { return FWindow == nullptr; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (FWindow && watched == qApp && event->type() == QEvent::MetaCall) {
            delete FWindow;
            FWindow = nullptr;
        }
        return false;
    }

  private:
    TFormVideo* FWindow;
};

TEST_F(FormVideoTest, WindowFreedBeforeItsHandOverRunsIsNotTouched) {
    auto* window = new TFormVideo(&FOwner);
    window->show();
    TFreeWindowAtHandOver freer(window);
    window->Init(FFiles, FServer.Url("/video/12.mp4"), "12");
    const qv::ITaskRef task = window->Task();
    ASSERT_TRUE(ProcessEventsUntil([&] { return task->IsFinished(); }));
    EXPECT_TRUE(freer.Freed());
    EXPECT_NO_THROW(task->Wait(0));
    EXPECT_EQ(FServer.Requests().size(), 1);
    QString path;
    EXPECT_FALSE(FFiles->TryToGetFromCache("12", path)) << "nothing cached for a freed window";
    EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
}

TEST_F(FormVideoTest, HandOverBeforeTheWindowIsShownWaitsForTheModalRun) {
    const QString path = FFiles->RegisterNewPath("12");
    ASSERT_TRUE(QFile::copy(AvClip().Path, path));
    FFiles->AddToCache("12", path);

    auto window = std::make_unique<TFormVideo>(&FOwner);
    window->Init(FFiles, FServer.Url("/video/12.mp4"), "12");
    // An event loop runs before exec(): the cache hit's hand-over comes in it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->Task()->IsFinished(); }));
    EXPECT_FALSE(window->Player()->IsOpen()) << "nothing plays in a window not yet shown";

    QTimer guard;
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        window->reject();
    });
    guard.start(15000);
    window->exec();
    EXPECT_FALSE(timedOut) << "the window did not play to its end";
    EXPECT_GT(window->View()->PaintedFrames(), 0);
    EXPECT_TRUE(FServer.Requests().isEmpty());
}

// Quitting (the modal run left, the window freed, the requests aborted as the program's exit
// does) while the server hangs: the fetch task ends, so the thread pool can be joined.
TEST_F(FormVideoTest, QuittingWhileADownloadStallsDoesNotHang) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            THttpResponse stalled = THttpResponse::Make(200, "OK", FClipBytes);
            stalled.StallAfter = 1000;
            FServer.SetResponse("/video/12.mp4", stalled);
            const TRun run = Click("12", FServer.Url("/video/12.mp4"), [&](TFormVideo& w, TRun&) {
                if (!FServer.Requests().isEmpty()) {
                    w.reject();
                }
            });
            FFiles.reset();
            parts::TRequestsToServer::AbortAll();
            const bool joined = QThreadPool::globalInstance()->waitForDone(10000);
            std::_Exit(joined && !run.TimedOut && run.Messages.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    FServer.ReleaseStalls();
}

}  // namespace
