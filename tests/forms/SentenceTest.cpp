// "Afspil sætningen": the highlighted words of the sentence that holds a word, played one after
// another in one video window while the page marks the word that plays. Pages made by the real
// conversion, real clicks and keys under Xvfb, clips (MP4s made by the tests) served on
// 127.0.0.1; sound goes to SDL's disk driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <functional>

#include "FormViewFixture.h"
#include "ViewProbe.h"
#include "core/FileManager.h"
#include "core/RecentSigns.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "support/Clips.h"

using namespace quorvel::test;
using qv::TFormVideo;
using qv::TFormView;
using qv::THtmlView;

namespace {

// The index among the page's words of the first one whose text is text; -1 when none is.
int WordIndex(THtmlView* web, const QString& text) {
    return RunJs(web, QString("Array.from(document.querySelectorAll('a.wh'))"
                              ".findIndex(a=>a.textContent===%1)")
                          .arg(QString::fromUtf8(
                                   QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                                   .mid(1)
                                   .chopped(1)))
        .toInt();
}

// Gives the page's index-th word the keyboard's focus, as Tab would.
void FocusWord(TFormView& view, int index) {
    THtmlView* web = view.WebBrowser();
    view.activateWindow();
    web->setFocus();
    RunJs(web, QString("document.querySelectorAll('a.wh')[%1].focus()").arg(index));
    EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == index; }, 5000));
}

// Four words and nothing else marked (no base forms), so that each case shows the rule alone.
class SentenceBoundsTest : public FormViewTest {
  protected:
    void SetUp() override {
        FServer.SetResponse(
            "/video/velko_video.js",
            THttpResponse::Make(200, "OK",
                                WordList({{1, "hund"}, {2, "kat"}, {3, "mus"}, {4, "ost"}})));
    }
};

// Where a sentence ends, as Shift+Enter on a word finds it in the page the conversion made.
TEST_F(SentenceBoundsTest, ShiftEnterPlaysTheWordsOfTheSentenceThatHoldsTheFocusedWord) {
    WriteIni("InflectedForms=0\nSlowMotion=1\n");
    const QHash<QString, QString> names = {{"1", "hund"}, {"2", "kat"}, {"3", "mus"}, {"4", "ost"}};
    struct TCase {
        const char* Text;
        int Word;  // among the page's words
        QStringList Played;
    };
    const QList<TCase> cases = {
        {"hund kat. mus ost.", 0, {"hund", "kat"}},
        {"hund kat. mus ost.", 3, {"mus", "ost"}},
        {"hund kat. mus ost", 2, {"mus", "ost"}},
        {"hund på 3.5 kat. mus", 1, {"hund", "kat"}},
        {"www.hund.dk kat. mus", 0, {"hund", "kat"}},
        {"hund! kat? mus… ost", 1, {"kat"}},
        {"hund! kat? mus… ost", 2, {"mus"}},
        {"hund! kat? mus… ost", 3, {"ost"}},
        {"hund... kat mus.", 0, {"hund"}},
        {"hund... kat mus.", 2, {"kat", "mus"}},
        {"han sagde: \"hund kat.\" mus ost.", 1, {"hund", "kat"}},
        {"han sagde: \"hund kat.\" mus ost.", 2, {"mus", "ost"}},
        {"(hund kat.) mus", 2, {"mus"}},
        // A sentence goes on over a line break.
        {"mus. hund og kat,\nost og mus. kat", 2, {"hund", "kat", "ost", "mus"}},
        {"mus. hund og kat,\nost og mus. kat", 5, {"kat"}},
        // A line without an end is a sentence of its own: a heading.
        {"Om hund og kat\nmus og ost. kat.", 0, {"hund", "kat"}},
        {"Om hund og kat\nmus og ost. kat.", 3, {"mus", "ost"}},
        {"mus ost.\nhund kat\nkat mus.", 1, {"mus", "ost"}},
        {"mus ost.\nhund kat\nkat mus.", 3, {"hund", "kat"}},
        // An empty line ends a sentence.
        {"mus. hund kat\n\nost mus.", 1, {"hund", "kat"}},
        {"mus. hund kat\n  \nost mus.", 4, {"ost", "mus"}},
        {"hund", 0, {"hund"}},
    };
    auto view = Open("hund");
    THtmlView* web = view->WebBrowser();
    QWidget* keys = InputTarget(web);
    for (const TCase& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        SCOPED_TRACE(text.toStdString() + " @" + std::to_string(c.Word));
        view->InsertText(text);
        ASSERT_TRUE(WaitLoaded(*view));
        FocusWord(*view, c.Word);
        view->Videos.clear();
        view->Playbacks.clear();
        QTest::keyClick(keys, Qt::Key_Return, Qt::ShiftModifier);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Videos.isEmpty(); }, 5000));
        ASSERT_EQ(view->Videos.size(), 1);
        QStringList played;
        for (const QString& id : view->Videos[0]) {
            played << names.value(id, id);
        }
        EXPECT_EQ(played, c.Played);
        EXPECT_EQ(view->Playbacks[0], (TFormVideo::TPlayback{true, false})) << "as the boxes say";
        // Back on the word that started it, which played no sign of its own.
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == c.Word; }, 5000));
    }
}

// The sample library's word list with a clip for every word, and a real text view.
class SentencePlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", (MakeTempDir("sentence") + "/sound.raw").toLocal8Bit());
        QFile tsv(QString(QUORVEL_SOURCE_DIR) + "/sample/words.tsv");
        ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
        const QByteArray clip = ReadFile(ColourToneClip("teal", 700, 0.5).Path);
        QList<QPair<int, QString>> words;
        for (const QString& line : QString::fromUtf8(tsv.readAll()).split('\n')) {
            const QStringList parts = line.split('\t');
            if (parts.size() == 2 && !line.startsWith('#')) {
                words.append({parts[0].toInt(), parts[1]});
                FNames.insert(parts[0], parts[1]);
                FServer.SetResponse(("/video/" + parts[0] + ".mp4").toUtf8(),
                                    THttpResponse::Make(200, "OK", clip));
            }
        }
        FServer.SetResponse("/video/velko_video.js",
                            THttpResponse::Make(200, "OK", WordList(words)));
        FOldServerUrl = parts::TTextUtils::ServerUrl();
        parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
        FKernel = std::make_shared<qv::TKernel>(FServer.BaseUrl());
        FKernel->GetSignWordsManager()->WaitForTaskCompleted();
        // The dictionary is in, as once the pointer has passed over the small window: the
        // first page has its inflected words.
        qv::TBaseFormsDictionary::Get();
        // A new user's settings: "Bøjede former" on, the boxes off.
        WriteFile(FKernel->GetConfig().SettingsPath + "quorvel.ini", "[SETTINGS]\n");
        // Gone before the next one makes its folder of downloads, which this one removes.
        FKernel.reset();
        FKernel = std::make_shared<qv::TKernel>(FServer.BaseUrl());
        FKernel->GetSignWordsManager()->WaitForTaskCompleted();
    }
    void TearDown() override {
        parts::TTextUtils::SetServerUrl(FOldServerUrl);
        EXPECT_EQ(player::TAVPlayer::LiveThreads(), 0);
    }

    // The word a played file is the clip of.
    QString NameOfFile(const QString& path) const {
        for (auto it = FNames.cbegin(); it != FNames.cend(); ++it) {
            QString cached;
            if (FKernel->GetFileManager()->TryToGetFromCache(it.key(), cached) && cached == path) {
                return it.value();
            }
        }
        return "<" + path + ">";
    }

    THttpTestServer FServer;
    std::shared_ptr<qv::IKernel> FKernel;
    QHash<QString, QString> FNames;
    QString FOldServerUrl;
};

// Calls onShow with each video window as it is shown.
class TShowWatcher : public QObject {
  public:
    explicit TShowWatcher(std::function<void(TFormVideo*)> onShow) : FOnShow(std::move(onShow)) {
        qApp->installEventFilter(this);
    }
    ~TShowWatcher() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* video = qobject_cast<TFormVideo*>(watched)) {
                FOnShow(video);
            }
        }
        return false;
    }

  private:
    std::function<void(TFormVideo*)> FOnShow;
};

// What the video window of a sentence did, and what the page showed meanwhile.
struct TSentenceRun {
    int Windows = 0;
    QStringList Played;  // the words of the clips, in the order they started
    QStringList Marked;  // the page's marked word each time a word started
    QStringList Titles;
    // Marked words that the video window covered on the screen.
    QStringList Hidden;
    bool TimedOut = false;
};

struct TPlayCase {
    const char* Name;
    const char* Text;
    const char* Start;  // the word it is started from
    bool ByMenu;        // else Shift+Enter
    const char* Missing;
    QStringList Played;
    QStringList Marked;
    const char* Title;  // shown at a skip
};

void PrintTo(const TPlayCase& c, std::ostream* os) {
    *os << c.Name;
}

class SentencePlayCaseTest : public SentencePlayTest,
                             public ::testing::WithParamInterface<TPlayCase> {};

// From the menu of a word or by Shift+Enter: every highlighted word of its sentence plays in
// reading order in one window (a compound as its parts, an inflected form as its base word, a
// clip that cannot be fetched skipped and named), the page marks each as it plays, and when the
// window has closed itself the mark is gone and the word that started it has the focus.
// Shots at QUORVEL_SCREENSHOT_SENTENCE + "-light.png", "-dark.png" (the page's mark on both) and
// "-menu.png".
TEST_P(SentencePlayCaseTest, PlaysTheSentenceWordByWordAndMarksThePlayingWord) {
    const TPlayCase& c = GetParam();
    const QString shots = qEnvironmentVariable("QUORVEL_SCREENSHOT_SENTENCE");
    if (c.Missing[0] != '\0') {
        FServer.SetResponse(QByteArray("/video/") + c.Missing + ".mp4",
                            THttpResponse::Make(404, "Not Found", "no such clip\n"));
    }
    TFormView view;
    view.Init(QString::fromUtf8(c.Text), FKernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    THtmlView* web = view.WebBrowser();
    const int start = WordIndex(web, QString::fromUtf8(c.Start));
    QStringList words;
    for (const auto& link : Links(web, "a.wh")) {
        words << link.second;
    }
    ASSERT_GE(start, 0) << c.Start << " is highlighted among " << words.join('|').toStdString();

    TMessageBoxes boxes;
    TSentenceRun run;
    QPointer<TFormVideo> video;
    bool shooting = false;
    // Each video window is followed from its show on, before its first clip can start.
    TShowWatcher shows([&](TFormVideo* v) {
        video = v;
        ++run.Windows;
        QObject::connect(v, &TFormVideo::ClipStarted,
                         [&, v] { run.Played << NameOfFile(v->PlayedPath()); });
        QObject::connect(v, &TFormVideo::WordStarted, [&, v] {
            // Read after the mark, whose script was asked for first.
            const int at = run.Marked.size();
            run.Marked << "?";
            web->page()->runJavaScript(
                "Array.from(document.querySelectorAll('a.qvp')).map(a=>a.textContent).join('|')",
                [&run, at](const QVariant& marked) { run.Marked[at] = marked.toString(); });
            // Where the marked word is on the screen, against the window that plays it.
            web->page()->runJavaScript(
                "Array.from(document.querySelectorAll('a.qvp')).map(a=>{const r="
                "a.getBoundingClientRect();return [a.textContent,r.left,r.top,r.width,r.height]"
                ".join(',')}).join('|')",
                [&run, web, v = QPointer<TFormVideo>(v)](const QVariant& place) {
                    const QStringList f = place.toString().split(',');
                    if (f.size() != 5 || !v) {
                        return;
                    }
                    const QRect word(
                        web->mapToGlobal(QPoint(qRound(f[1].toDouble()), qRound(f[2].toDouble()))),
                        QSize(qRound(f[3].toDouble()), qRound(f[4].toDouble())));
                    if (word.intersects(v->frameGeometry())) {
                        run.Hidden << f[0];
                    }
                });
        });
    });
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = view.LinkMenu(); menu && menu->isVisible() && c.ByMenu) {
            for (QAction* action : menu->actions()) {
                if (action->text() == QString::fromUtf8("Afspil sætningen")) {
                    if (!shots.isEmpty() && !shooting) {
                        shooting = true;
                        Screenshot(shots + "-menu.png");
                        shooting = false;
                    }
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                      menu->actionGeometry(action).center());
                    return;
                }
            }
        }
        if (video && (run.Titles.isEmpty() || run.Titles.last() != video->windowTitle())) {
            run.Titles << video->windowTitle();
        }
        // Of the longest sentence, while its third word plays.
        if (video && !shots.isEmpty() && !shooting && run.Marked.size() == 3 &&
            c.Played.size() > 10) {
            shooting = true;
            Screenshot(shots + "-light.png");
            web->page()->runJavaScript("window.qvDarkPage(true)",
                                       QWebEngineScript::ApplicationWorld);
            Screenshot(shots + "-dark.png");
            web->page()->runJavaScript("window.qvDarkPage(false)",
                                       QWebEngineScript::ApplicationWorld);
        }
        if (clock.elapsed() > 60000 && video) {
            run.TimedOut = true;
            video->reject();
        }
    });
    poll.start(15);

    if (c.ByMenu) {
        RightClick(web, ElementCentre(web, start, "a.wh"));
    } else {
        FocusWord(view, start);
        QTest::keyClick(InputTarget(web), Qt::Key_Return, Qt::ShiftModifier);
    }
    // The window's modal run is inside this wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.Windows > 0 && video.isNull(); }, 70000))
        << "a window opened and closed";
    EXPECT_FALSE(run.TimedOut) << "the window closed itself; played "
                               << run.Played.join('|').toStdString() << "; titles "
                               << run.Titles.join('|').toStdString();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('\n').toStdString();
    EXPECT_EQ(run.Windows, 1);
    EXPECT_EQ(run.Played, c.Played) << run.Played.join('|').toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !run.Marked.contains("?"); }, 5000));
    EXPECT_EQ(run.Marked, c.Marked) << run.Marked.join('|').toStdString();
    // The signs seen are under "Senest sete tegn": newest first, each once, at most ten.
    QStringList seen;
    for (auto it = run.Played.crbegin(); it != run.Played.crend(); ++it) {
        if (!seen.contains(*it) && seen.size() < qv::TRecentSigns::kCapacity) {
            seen << *it;
        }
    }
    QStringList recent;
    for (const qv::TRecentSigns::TSign& sign : FKernel->GetRecentSigns().Signs()) {
        recent << sign.WordText;
    }
    EXPECT_EQ(recent, seen);
    EXPECT_TRUE(run.Hidden.isEmpty())
        << "under the video window: " << run.Hidden.join('|').toStdString();
    if (c.Title[0] != '\0') {
        EXPECT_TRUE(run.Titles.contains(QString::fromUtf8(c.Title)))
            << run.Titles.join(" | ").toStdString();
    } else {
        EXPECT_EQ(run.Titles, QStringList{"Ombrelo"});
    }
    // The mark is gone and the starting word has the keyboard again.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return RunJs(web, "document.querySelectorAll('a.qvp').length").toInt() == 0; },
        5000));
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return FocusedWord(web) == start && InputTarget(web)->hasFocus(); }, 5000));
}

const char kSchoolBus[] = "Farvel! Min søster kører med skolebussen til skolen i dag. God morgen!";

INSTANTIATE_TEST_SUITE_P(
    , SentencePlayCaseTest,
    ::testing::Values(
        // Over a line break of the sample text.
        TPlayCase{"SampleTextFromTheMenu",
                  "I dag er det lørdag, og solen skinner over København. Min mor og far drikker "
                  "kaffe i køkkenet,\nog min lille søster spiser rugbrød med ost og et æble. "
                  "Bagefter går vi en tur i skoven med hunden.",
                  "kaffe",
                  true,
                  "",
                  {"mor", "far", "drikke", "kaffe", "køkken", "lille", "søster", "spise", "rugbrød",
                   "ost", "en", "æble"},
                  {"mor", "far", "drikker", "kaffe", "køkkenet", "lille", "søster", "spiser",
                   "rugbrød", "ost", "et", "æble"},
                  ""},
        TPlayCase{"CompoundAsItsPartsByShiftEnter",
                  kSchoolBus,
                  "skolen",
                  false,
                  "",
                  {"søster", "køre", "skole", "bus", "skole", "dag"},
                  {"søster", "kører", "skolebussen", "skolen", "dag"},
                  ""},
        TPlayCase{"AMissingClipIsSkippedAndTheRestPlays",
                  kSchoolBus,
                  "søster",
                  true,
                  "126",
                  {"køre", "skole", "bus", "skole", "dag"},
                  {"kører", "skolebussen", "skolen", "dag"},
                  "Tegnet til ord 1 af 5 kunne ikke hentes"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
