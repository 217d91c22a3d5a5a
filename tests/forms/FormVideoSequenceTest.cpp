// The video window playing a compound's parts one after another, as the text view runs it:
// created over its owner, Init with the word ids, exec(), freed. The clips (one colour and one
// tone each) are real MP4 files served by a real HTTP server on 127.0.0.1 at the addresses the
// program makes from the ids; sound goes to SDL's disk driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "core/FileManager.h"
#include "forms/AniIndicator.h"
#include "forms/FormVideo.h"
#include "parts/RequestsToServer.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "support/Clips.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using player::TAVPlayer;
using qv::TFileManager;
using qv::TFormVideo;

namespace {

constexpr int kPollMs = 5;
constexpr double kClipSeconds = 0.8;

// The served clips: word id, colour of its picture, its tone.
struct TPart {
    const char* Id;
    const char* Colour;
    int Hz;
    // What the window's pictures are called in the record of a run.
    char Letter;
};
const TPart kParts[] = {{"1", "red", 600, 'R'}, {"2", "lime", 900, 'G'}, {"3", "blue", 1300, 'B'}};

// 'R', 'G' or 'B' for a picture mostly of that colour, '?' otherwise.
char ColourLetter(const QImage& image) {
    if (image.isNull()) {
        return '?';
    }
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 180 && c.green() < 80 && c.blue() < 80) {
        return 'R';
    }
    if (c.green() > 180 && c.red() < 80 && c.blue() < 80) {
        return 'G';
    }
    if (c.blue() > 180 && c.red() < 80 && c.green() < 80) {
        return 'B';
    }
    return '?';
}

// What one modal run of a window showed.
struct TRun {
    bool TimedOut = false;
    int Result = -1;
    QStringList Messages;
    // The colours of the pictures in the order they came up, each run of one colour once.
    QString Colours;
    // Titles the window had, each change once.
    QStringList Titles;
    QStringList Played;
    QList<int> Skipped;
    // The words announced as they started.
    QList<int> Words;
    bool SlowAtEnd = false;
    bool MirrorAtEnd = false;
    player::TPlaybackStats Stats;
    qint64 Ms = 0;
};

class FormVideoSequenceTest : public ::testing::Test {
  protected:
    using TTick = std::function<void(TFormVideo&, TRun&)>;

    void SetUp() override {
        FDir = MakeTempDir("sequence");
        FSoundFile = FDir + "/sound.raw";
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", FSoundFile.toLocal8Bit());
        FFiles = std::make_shared<TFileManager>(FDir + "/temp");
        for (const TPart& part : kParts) {
            const TClip& clip = ColourToneClip(part.Colour, part.Hz, kClipSeconds);
            FServer.SetResponse(QByteArray("/video/") + part.Id + ".mp4",
                                THttpResponse::Make(200, "OK", ReadFile(clip.Path)));
        }
        FOldServerUrl = parts::TTextUtils::ServerUrl();
        parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
        FOwner.setGeometry(560, 490, 718, 522);
        FOwner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FOwner));
    }
    void TearDown() override {
        parts::TTextUtils::SetServerUrl(FOldServerUrl);
        EXPECT_EQ(TAVPlayer::LiveThreads(), 0);
    }

    // A click on a compound: the window is created, Init with ids, exec() and freed. onTick runs
    // every few milliseconds during the run, after any message box has been closed.
    TRun Click(const QStringList& ids, const TTick& onTick = {},
               TFormVideo::TPlayback playback = {}, int timeoutMs = 20000) {
        TRun run;
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<TFormVideo>(&FOwner);
        if (FSentence.isEmpty()) {
            window->Init(FFiles, ids, playback);
        } else {
            window->InitSentence(FFiles, FSentence, playback);
        }
        QObject::connect(window.get(), &TFormVideo::WordStarted,
                         [&](int word) { run.Words << word; });
        QObject::connect(window->Player(), &TAVPlayer::FrameShown, [&] {
            const QImage image = window->Player()->CurrentFrame().Image;
            const QChar letter = QChar::fromLatin1(ColourLetter(image));
            if (!image.isNull() && (run.Colours.isEmpty() || run.Colours.back() != letter)) {
                run.Colours += letter;
            }
        });
        QTimer poll;
        poll.setInterval(kPollMs);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    run.Messages << box->text();
                    box->done(QMessageBox::Ok);
                }
            }
            if (run.Titles.isEmpty() || run.Titles.last() != window->windowTitle()) {
                run.Titles << window->windowTitle();
            }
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
        run.Played = window->PlayedPaths();
        run.Skipped = window->Skipped();
        run.SlowAtEnd = window->Player()->Speed() == TFormVideo::kSlowSpeed;
        run.MirrorAtEnd = window->Player()->Mirror();
        run.Stats = window->Player()->Stats();
        window.reset();
        return run;
    }

    // The local files of ids, as the cache has them.
    QStringList Paths(const QStringList& ids) const {
        QStringList paths;
        for (const QString& id : ids) {
            QString path;
            paths << (FFiles->TryToGetFromCache(id, path) ? path : "<not cached: " + id + ">");
        }
        return paths;
    }

    // The strongest of the parts' tones in each kClipSeconds of the sound heard, from the first
    // audible sample on.
    QList<int> TonesHeard(const TRun& run) const {
        const QByteArray raw = ReadFile(FSoundFile);
        const int rate = run.Stats.AudioRate;
        const int channels = run.Stats.AudioChannels;
        QList<int> tones;
        if (rate <= 0 || channels <= 0) {
            return tones;
        }
        const qsizetype frameBytes = 2 * channels;
        const qsizetype frames = raw.size() / frameBytes;
        qsizetype first = 0;
        while (first < frames) {
            int16_t v = 0;
            std::memcpy(&v, raw.constData() + first * frameBytes, 2);
            if (std::abs(v) > 200) {
                break;
            }
            ++first;
        }
        const auto clipFrames = static_cast<qsizetype>(kClipSeconds * rate);
        for (qsizetype at = first; at + clipFrames <= frames; at += clipFrames) {
            const QByteArray part = raw.mid(at * frameBytes, clipFrames * frameBytes);
            double best = 0;
            int tone = 0;
            for (const TPart& p : kParts) {
                const double hz = DominantFrequency(part, rate, channels, p.Hz - 50, p.Hz + 50);
                const TSoundInfo info = AnalyseSound(part, rate, channels);
                if (std::abs(hz - p.Hz) < 5 && info.Peak > best) {
                    best = info.Peak;
                    tone = p.Hz;
                }
            }
            tones << tone;
        }
        return tones;
    }

    // When set, Click plays these words as a sentence (its ids unused).
    QList<QStringList> FSentence;
    QString FDir;
    QString FSoundFile;
    QString FOldServerUrl;
    std::shared_ptr<TFileManager> FFiles;
    THttpTestServer FServer;
    QWidget FOwner;
};

// The window closed itself after its last clip, without a message.
void ExpectClosedItself(const TRun& run) {
    EXPECT_FALSE(run.TimedOut) << "the window did not close itself";
    EXPECT_EQ(run.Result, QDialog::Rejected);
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("\n").toStdString();
}

TEST_F(FormVideoSequenceTest, PlaysThePartsInOrderInOneWindowAndClosesAfterTheLast) {
    const QString shot = qEnvironmentVariable("QUORVEL_SEQUENCE_SHOT");
    bool shotTaken = false;
    const TRun run = Click({"1", "2", "3"}, [&](TFormVideo& w, TRun& r) {
        if (!shot.isEmpty() && !shotTaken && r.Colours.endsWith('G') &&
            w.View()->PaintedFrames() > 0) {
            // Asked for by hand, to look at the window during the second clip. The window's
            // own image: without a window manager the root's shows it black over its owner.
            const QString id = QString::number(w.winId());
            shotTaken =
                QProcess::execute(
                    "sh", {"-c", "xwd -silent -id \"$0\" | convert xwd:- \"$1\"", id, shot}) == 0;
        }
    });
    ExpectClosedItself(run);
    EXPECT_EQ(run.Played, Paths({"1", "2", "3"}));
    EXPECT_EQ(run.Colours.toStdString(), "RGB") << "each clip's pictures, in order";
    EXPECT_TRUE(run.Skipped.isEmpty());
    EXPECT_EQ(run.Titles, QStringList{"Ombrelo"});
    // The three clips played whole, one after another.
    EXPECT_GE(run.Ms, 3 * kClipSeconds * 1000 - 150);
    EXPECT_NEAR(AnalyseSound(ReadFile(FSoundFile), run.Stats.AudioRate, run.Stats.AudioChannels)
                    .AudibleSeconds,
                3 * kClipSeconds, 0.2);
    EXPECT_EQ(TonesHeard(run), (QList<int>{600, 900, 1300})) << "each clip's sound, in order";
    EXPECT_EQ(FServer.Requests().size(), 3);

    // Again: all three from the cache, without a request.
    const TRun again = Click({"1", "2", "3"});
    ExpectClosedItself(again);
    EXPECT_EQ(again.Colours.toStdString(), "RGB");
    EXPECT_EQ(FServer.Requests().size(), 3);
}

// "Langsomt" and "Spejlvendt" from the text view hold for every clip of the sequence.
TEST_F(FormVideoSequenceTest, SlowMotionAndMirrorAsAskedHoldForEveryClip) {
    QList<bool> slowAtEachPlay;
    QList<bool> mirrorAtEachPlay;
    const TRun run = Click({"1", "2"},
                           [&](TFormVideo& w, TRun&) {
                               if (w.Plays() > slowAtEachPlay.size()) {
                                   slowAtEachPlay
                                       << (w.Player()->Speed() == TFormVideo::kSlowSpeed);
                                   mirrorAtEachPlay << w.Player()->Mirror();
                               }
                           },
                           {true, true});
    ExpectClosedItself(run);
    EXPECT_EQ(run.Colours.toStdString(), "RG");
    EXPECT_EQ(slowAtEachPlay, (QList<bool>{true, true}));
    EXPECT_EQ(mirrorAtEachPlay, (QList<bool>{true, true}));
    // Both clips at half speed.
    EXPECT_GE(run.Ms, 2 * kClipSeconds / TFormVideo::kSlowSpeed * 1000 - 150);
}

struct TSkipCase {
    const char* Name;
    QStringList Ids;
    // Colours of the clips played, the places skipped, and the title shown meanwhile.
    const char* Colours;
    QList<int> Skipped;
    const char* Title;
};

void PrintTo(const TSkipCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoSkipTest : public FormVideoSequenceTest,
                          public ::testing::WithParamInterface<TSkipCase> {};

// A clip the server does not have (8) or that is no video (9): skipped, named for a while in
// the title, the rest played, and the window closes after the last (a failed last clip once
// the title has named it).
TEST_P(FormVideoSkipTest, SkipsAClipThatCannotBeFetchedAndPlaysTheRest) {
    const TSkipCase& c = GetParam();
    FServer.SetResponse("/video/9.mp4", THttpResponse::Make(200, "OK", "plain text\n"));
    const TRun run = Click(c.Ids);
    ExpectClosedItself(run);
    EXPECT_EQ(run.Colours.toStdString(), c.Colours);
    EXPECT_EQ(run.Skipped, c.Skipped);
    EXPECT_TRUE(run.Titles.contains(QString::fromUtf8(c.Title)))
        << run.Titles.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , FormVideoSkipTest,
    ::testing::Values(
        TSkipCase{"MissingInTheMiddle",
                  {"1", "8", "3"},
                  "RB",
                  {1},
                  "Tegnet til del 2 af 3 kunne ikke hentes"},
        TSkipCase{"MissingFirst", {"8", "2"}, "G", {0}, "Tegnet til del 1 af 2 kunne ikke hentes"},
        TSkipCase{"NotAVideoLast",
                  {"1", "2", "9"},
                  "RG",
                  {2},
                  "Tegnet til del 3 af 3 kunne ikke hentes"}),
    [](const auto& info) { return std::string(info.param.Name); });

// No part at all: the failures in one box, as for a single clip, and the window stays for Esc.
TEST_F(FormVideoSequenceTest, NoPartCanBeFetchedShowsEveryFailureAndStaysForEsc) {
    bool stayedOpen = false;
    const TRun run = Click({"8", "7"}, [&](TFormVideo& w, TRun& r) {
        if (!r.Messages.isEmpty() && w.isVisible() && !stayedOpen) {
            stayedOpen = true;
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(run.Messages.size(), 1);
    const QStringList lines = run.Messages[0].split('\n');
    ASSERT_EQ(lines.size(), 2) << run.Messages[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" " + FServer.Url("/video/8.mp4"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" " + FServer.Url("/video/7.mp4"))) << lines[1].toStdString();
    EXPECT_TRUE(run.Played.isEmpty());
    EXPECT_EQ(run.Skipped, (QList<int>{0, 1}));
}

struct TKeyCase {
    const char* Name;
    Qt::Key Key;
    // Clips played in all (by id) and the colours seen.
    QStringList Played;
    const char* Colours;
    bool SlowAtEnd;
    bool MirrorAtEnd;
};

void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoSequenceKeyTest : public FormVideoSequenceTest,
                                 public ::testing::WithParamInterface<TKeyCase> {};

// A key during the second clip acts on the whole sequence: G plays it again from its first
// clip, L too in slow motion, S mirrors at once and the sequence plays on.
TEST_P(FormVideoSequenceKeyTest, KeyDuringTheSecondClipActsOnTheWholeSequence) {
    const TKeyCase& c = GetParam();
    bool pressed = false;
    int playsAtKey = 0;
    const TRun run = Click({"1", "2", "3"}, [&](TFormVideo& w, TRun& r) {
        if (!pressed && r.Colours.endsWith('G') && w.Plays() == 2) {
            QTest::keyClick(&w, c.Key);
            pressed = true;
            playsAtKey = w.Plays();
        }
    });
    ExpectClosedItself(run);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(playsAtKey, c.Key == Qt::Key_S ? 2 : 3) << "a replay starts at once";
    EXPECT_EQ(run.Played, Paths(c.Played));
    EXPECT_EQ(run.Colours.toStdString(), c.Colours);
    EXPECT_EQ(run.SlowAtEnd, c.SlowAtEnd);
    EXPECT_EQ(run.MirrorAtEnd, c.MirrorAtEnd);
    EXPECT_EQ(FServer.Requests().size(), 3) << "no request for a replay";
}

INSTANTIATE_TEST_SUITE_P(
    , FormVideoSequenceKeyTest,
    ::testing::Values(TKeyCase{"G", Qt::Key_G, {"1", "2", "1", "2", "3"}, "RGRGB", false, false},
                      TKeyCase{"L", Qt::Key_L, {"1", "2", "1", "2", "3"}, "RGRGB", true, false},
                      TKeyCase{"S", Qt::Key_S, {"1", "2", "3"}, "RGB", false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FormVideoSequenceTest, EscDuringTheSecondClipClosesAtOnce) {
    QElapsedTimer clock;
    const TRun run = Click({"1", "2", "3"}, [&](TFormVideo& w, TRun& r) {
        if (!clock.isValid() && r.Colours.endsWith('G')) {
            QTest::keyClick(&w, Qt::Key_Escape);
            clock.start();
        }
    });
    ASSERT_TRUE(clock.isValid());
    EXPECT_LT(clock.elapsed(), 300) << "closed at once";
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Played, Paths({"1", "2"}));
    EXPECT_EQ(run.Colours.toStdString(), "RG");
}

// The next clip is late: the window waits with the last picture and its spinning indicator,
// then plays it.
TEST_F(FormVideoSequenceTest, WaitsForALateClipThenPlaysIt) {
    THttpResponse stalled =
        THttpResponse::Make(200, "OK", ReadFile(ColourToneClip("lime", 900, kClipSeconds).Path));
    stalled.StallBeforeHead = true;
    FServer.SetResponse("/video/2.mp4", stalled);
    bool sawWaiting = false;
    const TRun run = Click({"1", "2"}, [&](TFormVideo& w, TRun& r) {
        if (!sawWaiting && w.Plays() == 1 && w.Player()->Stats().FramesShown > 0 &&
            w.AniIndicator()->isVisible() && w.AniIndicator()->IsSpinning()) {
            sawWaiting = r.Colours == "R" && ColourLetter(w.Player()->CurrentFrame().Image) == 'R';
            FServer.ReleaseStalls();
        }
    });
    ExpectClosedItself(run);
    EXPECT_TRUE(sawWaiting) << "the first clip's last picture under the spinning indicator";
    EXPECT_EQ(run.Colours.toStdString(), "RG");
    EXPECT_EQ(run.Played, Paths({"1", "2"}));
}

// One id is one clip as a plain click plays it: played and closed, or a failure in a message
// box (its text, a blank, the address) and the window stays for Esc.
TEST_F(FormVideoSequenceTest, OneClipBehavesAsAPlainClick) {
    const TRun played = Click({"3"});
    ExpectClosedItself(played);
    EXPECT_EQ(played.Colours.toStdString(), "B");
    EXPECT_EQ(played.Played, Paths({"3"}));

    bool stayedOpen = false;
    const TRun failed = Click({"8"}, [&](TFormVideo& w, TRun& r) {
        if (!r.Messages.isEmpty() && w.isVisible()) {
            stayedOpen = true;
            QTest::keyClick(&w, Qt::Key_Escape);
        }
    });
    EXPECT_FALSE(failed.TimedOut);
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(failed.Messages.size(), 1);
    EXPECT_TRUE(failed.Messages[0].endsWith(" " + FServer.Url("/video/8.mp4")))
        << failed.Messages[0].toStdString();
    EXPECT_TRUE(failed.Played.isEmpty());
    EXPECT_EQ(failed.Titles, QStringList{"Ombrelo"});
}

TEST_F(FormVideoSequenceTest, InitRefusesNoFileManagerAndAnEmptyList) {
    TFormVideo window(&FOwner);
    EXPECT_THROW(window.Init(nullptr, QStringList{"1"}), std::invalid_argument);
    EXPECT_THROW(window.Init(FFiles, QStringList{}), std::invalid_argument);
    EXPECT_THROW(window.InitSentence(nullptr, {{"1"}}), std::invalid_argument);
    EXPECT_THROW(window.InitSentence(FFiles, {}), std::invalid_argument);
    EXPECT_THROW(window.InitSentence(FFiles, {{"1"}, {}}), std::invalid_argument);
    EXPECT_FALSE(window.Task()) << "nothing fetched";
}

struct TSentenceKeyCase {
    const char* Name;
    QList<QStringList> Words;
    // The key goes at the first picture of this colour, while this many plays have started.
    char At;
    int PlaysAt;
    Qt::Key Key;
    // Plays started right after the key, and whether the window was gone by then.
    int PlaysAfterKey;
    bool ClosedByKey;
    // Clips played in all (by id), the colours seen and the words announced.
    QStringList Played;
    const char* Colours;
    QList<int> WordsStarted;
    bool SlowAtEnd;
};

void PrintTo(const TSentenceKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class FormVideoSentenceKeyTest : public FormVideoSequenceTest,
                                 public ::testing::WithParamInterface<TSentenceKeyCase> {};

// A sentence's keys step by word: Right to the next word's first clip (past the last the window
// closes), Left to the previous one's (the first word starts again), G the whole sentence, L the
// current word again slowly and on, Esc closes; the word announced follows.
TEST_P(FormVideoSentenceKeyTest, KeysStepByWord) {
    const TSentenceKeyCase& c = GetParam();
    FSentence = c.Words;
    // Every clip on disk before the window opens: a step goes to a clip that is there.
    for (const QStringList& word : c.Words) {
        for (const QString& id : word) {
            const QString path = FFiles->RegisterNewPath(id);
            parts::TRequestsToServer::DownloadFile(parts::TTextUtils::GetUrlByLocalUrl(id), path);
            FFiles->AddToCache(id, path);
        }
    }
    bool pressed = false;
    int playsAfterKey = -1;
    bool closedByKey = false;
    const TRun run = Click({}, [&](TFormVideo& w, TRun& r) {
        // Once every clip is handed over, so that a step goes to one that is there.
        if (!pressed && r.Colours.endsWith(QChar::fromLatin1(c.At)) && w.Plays() == c.PlaysAt &&
            w.Task()->IsFinished()) {
            pressed = true;
            QTest::keyClick(&w, c.Key);
            playsAfterKey = w.Plays();
            closedByKey = !w.isVisible();
        }
    });
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("\n").toStdString();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(playsAfterKey, c.PlaysAfterKey) << "the step happens at once";
    EXPECT_EQ(closedByKey, c.ClosedByKey);
    EXPECT_EQ(run.Played, Paths(c.Played));
    EXPECT_EQ(run.Colours.toStdString(), c.Colours);
    EXPECT_EQ(run.Words, c.WordsStarted);
    EXPECT_EQ(run.SlowAtEnd, c.SlowAtEnd);
}

using W = QList<QStringList>;
INSTANTIATE_TEST_SUITE_P(, FormVideoSentenceKeyTest,
                         ::testing::Values(TSentenceKeyCase{"NoKey",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'R',
                                                            1,
                                                            Qt::Key_X,
                                                            1,
                                                            false,
                                                            {"1", "2", "3"},
                                                            "RGB",
                                                            {0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"RightToTheNextWord",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'G',
                                                            2,
                                                            Qt::Key_Right,
                                                            3,
                                                            false,
                                                            {"1", "2", "3"},
                                                            "RGB",
                                                            {0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"RightPassesTheRestOfACompound",
                                                            W{{"1", "2"}, {"3"}},
                                                            'R',
                                                            1,
                                                            Qt::Key_Right,
                                                            2,
                                                            false,
                                                            {"1", "3"},
                                                            "RB",
                                                            {0, 1},
                                                            false},
                                           TSentenceKeyCase{"RightAtTheLastWordCloses",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'B',
                                                            3,
                                                            Qt::Key_Right,
                                                            3,
                                                            true,
                                                            {"1", "2", "3"},
                                                            "RGB",
                                                            {0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"LeftBackAWord",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'G',
                                                            2,
                                                            Qt::Key_Left,
                                                            3,
                                                            false,
                                                            {"1", "2", "1", "2", "3"},
                                                            "RGRGB",
                                                            {0, 1, 0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"LeftBackToACompoundsFirstPart",
                                                            W{{"1", "2"}, {"3"}},
                                                            'B',
                                                            3,
                                                            Qt::Key_Left,
                                                            4,
                                                            false,
                                                            {"1", "2", "3", "1", "2", "3"},
                                                            "RGBRGB",
                                                            {0, 1, 0, 1},
                                                            false},
                                           TSentenceKeyCase{"LeftAtTheFirstWordStartsItAgain",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'R',
                                                            1,
                                                            Qt::Key_Left,
                                                            2,
                                                            false,
                                                            {"1", "1", "2", "3"},
                                                            "RGB",
                                                            {0, 0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"GTheWholeSentenceAgain",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'B',
                                                            3,
                                                            Qt::Key_G,
                                                            4,
                                                            false,
                                                            {"1", "2", "3", "1", "2", "3"},
                                                            "RGBRGB",
                                                            {0, 1, 2, 0, 1, 2},
                                                            false},
                                           TSentenceKeyCase{"LTheCurrentWordSlowlyAndOn",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'G',
                                                            2,
                                                            Qt::Key_L,
                                                            3,
                                                            false,
                                                            {"1", "2", "2", "3"},
                                                            "RGB",
                                                            {0, 1, 1, 2},
                                                            true},
                                           TSentenceKeyCase{"LACompoundWordWhole",
                                                            W{{"1"}, {"2", "3"}},
                                                            'B',
                                                            3,
                                                            Qt::Key_L,
                                                            4,
                                                            false,
                                                            {"1", "2", "3", "2", "3"},
                                                            "RGBGB",
                                                            {0, 1, 1},
                                                            true},
                                           TSentenceKeyCase{"EscCloses",
                                                            W{{"1"}, {"2"}, {"3"}},
                                                            'G',
                                                            2,
                                                            Qt::Key_Escape,
                                                            2,
                                                            true,
                                                            {"1", "2"},
                                                            "RG",
                                                            {0, 1},
                                                            false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A word whose clip cannot be fetched is skipped and named by its place among the words; the
// rest plays. The picture's tooltip names the keys that step.
TEST_F(FormVideoSequenceTest, ASentenceSkipsAWordThatCannotBeFetchedAndNamesIt) {
    FSentence = {{"1"}, {"8"}, {"2", "3"}};
    QString tip;
    const TRun run = Click({}, [&](TFormVideo& w, TRun&) { tip = w.View()->toolTip(); });
    ExpectClosedItself(run);
    EXPECT_EQ(run.Colours.toStdString(), "RGB");
    EXPECT_EQ(run.Skipped, QList<int>{1});
    EXPECT_EQ(run.Words, (QList<int>{0, 2}));
    EXPECT_TRUE(run.Titles.contains(QString::fromUtf8("Tegnet til ord 2 af 3 kunne ikke hentes")))
        << run.Titles.join(" | ").toStdString();
    for (const char* key : {"G:", "L:", "S:", "Esc:", "→:", "←:"}) {
        EXPECT_TRUE(tip.contains(QString::fromUtf8(key))) << key << " in " << tip.toStdString();
    }

    // A word alone has no words to step to: the arrows are not named, and do nothing.
    FSentence.clear();
    bool pressed = false;
    const TRun word = Click({"1", "2"}, [&](TFormVideo& w, TRun& r) {
        tip = w.View()->toolTip();
        if (!pressed && r.Colours.endsWith('R')) {
            pressed = true;
            QTest::keyClick(&w, Qt::Key_Right);
        }
    });
    ExpectClosedItself(word);
    EXPECT_EQ(word.Colours.toStdString(), "RG");
    EXPECT_EQ(word.Words, QList<int>{0});
    EXPECT_FALSE(tip.contains(QString::fromUtf8("→")));
}

}  // namespace
