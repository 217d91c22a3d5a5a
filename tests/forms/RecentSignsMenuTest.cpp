// "Senest sete tegn" in the main window's menu, as a user meets it: words clicked in the text
// view that the main window's button opened (each played in a real video window), then the
// submenu read back (newest first, each once, at most ten) and a sign chosen from it, which plays
// that word's clip in the video window the way the saved "Langsomt" and "Spejlvendt" say. With
// QUORVEL_SCREENSHOT_RECENT=PATH set, the open submenu is saved there as a shot of the display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "FormViewFixture.h"
#include "core/Folders.h"
#include "forms/FormMain.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "support/Clips.h"

using namespace qv;
using namespace quorvel::test;

namespace {

const QStringList kWords = {"en",  "to",   "tre", "fire", "fem",    "seks",
                            "syv", "otte", "ni",  "ti",   "elleve", "tolv"};

// Word i of kWords has the id i + 1.
QString IdOf(const QString& word) {
    return QString::number(kWords.indexOf(word) + 1);
}

// What a video window showed: its words, how it played, the bytes of the file it played, and
// whether it was the modal window that a second start brings forward.
struct TSeenVideo {
    QPointer<TFormVideo> Window;
    QStringList WordIds;
    TFormVideo::TPlayback Playback;
    QByteArray Played;
    bool Modal = false;
};

class RecentSignsMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QList<QPair<int, QString>> list;
        for (int i = 0; i < kWords.size(); ++i) {
            list.append({i + 1, kWords[i]});
            // "elleve" has a clip of its own, to tell which one a choice plays.
            const TClip& clip = kWords[i] == "elleve" ? SilentClip() : AvClip();
            FServer.SetResponse("/video/" + QByteArray::number(i + 1) + ".mp4",
                                THttpResponse::Make(200, "OK", ReadFile(clip.Path)));
        }
        FServer.SetResponse("/video/velko_video.js",
                            THttpResponse::Make(200, "OK", WordList(list)));
        parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
        // "Langsomt" and "Spejlvendt" start off, whatever a test before left.
        QFile::remove(IniPath());
        FForm = std::make_unique<TFormMain>(FServer.BaseUrl());
        FForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));

        // Every video window as it plays; Esc once it has started while EscAtStart is set.
        QObject::connect(&FWatcher, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* v = qobject_cast<TFormVideo*>(w);
                if (!v || !v->isVisible() || v->Plays() == 0) {
                    continue;
                }
                if (FVideos.isEmpty() || FVideos.last().Window != v) {
                    FVideos.append(
                        {v, v->WordIds(),
                         TFormVideo::TPlayback{v->Player()->Speed() == 0.5, v->Player()->Mirror()},
                         ReadFile(v->PlayedPath()), QApplication::activeModalWidget() == v});
                }
                if (FEscAtStart) {
                    QTest::keyClick(v, Qt::Key_Escape);
                }
            }
        });
        FWatcher.start(20);
    }
    void TearDown() override {
        FWatcher.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        FForm.reset();
        QFile::remove(IniPath());
    }
    static QString IniPath() { return TFolders::SettingsFolder() + "quorvel.ini"; }

    bool VideoOpen() const {
        return std::any_of(FVideos.begin(), FVideos.end(),
                           [](const TSeenVideo& v) { return v.Window && v.Window->isVisible(); });
    }

    // Clicks link index of the view; returns once its video window has come and gone.
    void PlayLink(TFormView* view, int index) {
        const qsizetype before = FVideos.size();
        ClickLink(view->WebBrowser(), index);
        ASSERT_TRUE(
            ProcessEventsUntil([&] { return FVideos.size() > before && !VideoOpen(); }, 20000))
            << "link " << index;
    }

    // A right-click on the main window; the submenu "Senest sete tegn" opened by a click on it.
    QMenu* OpenRecent() {
        QTest::mouseClick(FForm->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(8, 8));
        QMenu* menu = nullptr;
        ProcessEventsUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            5000);
        if (!menu) {
            return nullptr;
        }
        const auto* submenu = menu->findChild<QMenu*>("menuRecentSigns");
        EXPECT_NE(submenu, nullptr);
        if (!submenu) {
            return nullptr;
        }
        QAction* entry = submenu->menuAction();
        EXPECT_EQ(entry->text(), "Senest sete tegn");
        EXPECT_EQ(menu->actions().value(0), entry) << "the menu's first entry";
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(entry).center());
        QMenu* recent = entry->menu();
        ProcessEventsUntil([&] { return recent->isVisible(); }, 5000);
        return recent->isVisible() ? recent : nullptr;
    }

    THttpTestServer FServer;
    std::unique_ptr<TFormMain> FForm;
    QTimer FWatcher;
    QList<TSeenVideo> FVideos;
    bool FEscAtStart = true;
};

TEST_F(RecentSignsMenuTest, SignsPlayedInTheTextViewCanBePlayedAgainFromTheMainWindow) {
    QGuiApplication::clipboard()->setText(kWords.join(" "));
    // Inside the text view's modal run: every word clicked in order, then "tre" and "ti" again,
    // then "Langsomt" and "Spejlvendt" switched on.
    bool viewDone = false;
    QTimer::singleShot(0, [&] {
        TFormView* view = nullptr;
        ProcessEventsUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* v = qobject_cast<TFormView*>(w); v && v->isVisible()) {
                    view = v;
                }
            }
            return view != nullptr;
        });
        ASSERT_NE(view, nullptr);
        struct TClose {
            TFormView* view;
            ~TClose() { view->reject(); }
        } close{view};
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->WebBrowser()->IsBusy(); }, 60000));
        ASSERT_EQ(Links(view->WebBrowser(), "a.wh").size(), kWords.size());
        for (int i = 0; i < kWords.size(); ++i) {
            PlayLink(view, i);
        }
        PlayLink(view, kWords.indexOf("tre"));
        PlayLink(view, kWords.indexOf("ti"));
        for (QCheckBox* box : {view->cbSlowMotion, view->cbMirror}) {
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        }
        viewDone = true;
    });
    QTest::mouseClick(FForm->InsertTextButton(), Qt::LeftButton);
    ASSERT_TRUE(viewDone);
    ASSERT_EQ(FVideos.size(), kWords.size() + 2);
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FVideos[2].WordIds, QStringList{IdOf("tre")});

    const QStringList afterView = {"ti",   "tre", "tolv", "elleve", "ni",
                                   "otte", "syv", "seks", "fem",    "fire"};
    QMenu* recent = OpenRecent();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(ActionTexts(recent), afterView) << "newest first, each once, at most ten";
    Screenshot(qEnvironmentVariable("QUORVEL_SCREENSHOT_RECENT"));

    // "elleve" chosen: its own clip, slowly and mirrored as saved, played to its end.
    FEscAtStart = false;
    const qsizetype before = FVideos.size();
    QAction* chosen = recent->actions().value(afterView.indexOf("elleve"));
    ASSERT_NE(chosen, nullptr);
    QTest::mouseClick(recent, Qt::LeftButton, Qt::NoModifier,
                      recent->actionGeometry(chosen).center());
    ASSERT_TRUE(ProcessEventsUntil([&] { return FVideos.size() > before && !VideoOpen(); }, 20000));
    ASSERT_EQ(FVideos.size(), before + 1);
    const TSeenVideo& played = FVideos.last();
    EXPECT_EQ(played.WordIds, QStringList{IdOf("elleve")});
    EXPECT_EQ(played.Playback, (TFormVideo::TPlayback{true, true})) << "as saved";
    EXPECT_EQ(played.Played, ReadFile(SilentClip().Path)) << "the word's own clip";
    EXPECT_TRUE(played.Modal) << "a second start brings the video window forward";
    EXPECT_TRUE(played.Window.isNull()) << "freed when its run ends";
    EXPECT_TRUE(FForm->isVisible());

    recent = OpenRecent();
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(ActionTexts(recent), (QStringList{"elleve", "ti", "tre", "tolv", "ni", "otte", "syv",
                                                "seks", "fem", "fire"}))
        << "the sign played from the menu comes first, and stands once";
    QTest::keyClick(recent, Qt::Key_Escape);
}

}  // namespace
