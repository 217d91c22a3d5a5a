#pragma once
// The text view under test: a fixture with a word list served on 127.0.0.1, the view with its
// video window replaced by a record, and helpers for menus, focus and screenshots.

#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QTest>

#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "core/Kernel.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

namespace quorvel::test {

// The text view with its video window replaced by a record of the words asked for.
class TTestFormView : public qv::TFormView {
  public:
    using qv::TFormView::TFormView;
    using qv::TFormView::WebBrowserCanNavigate;
    // The words of each video window asked for, and how they were to play.
    QList<QStringList> Videos;
    QList<qv::TFormVideo::TPlayback> Playbacks;

  protected:
    void ShowVideo(const QStringList& wordIds, qv::TFormVideo::TPlayback playback) override {
        Videos << wordIds;
        Playbacks << playback;
    }
};

inline QByteArray WordList(const QList<QPair<int, QString>>& words) {
    QStringList items;
    for (const auto& [id, word] : words) {
        items << QString("\"%1:%2\"").arg(id).arg(word);
    }
    return ("SignWordArray=[" + items.join(",") + "];CallBackFromWordsFile();").toUtf8();
}

class FormViewTest : public ::testing::Test {
  protected:
    FormViewTest() {
        // The dictionary is in, as once the pointer has passed over the small window: pages
        // come with their base forms at once.
        qv::TBaseFormsDictionary::Get();
    }
    void SetUp() override {
        FServer.SetResponse("/video/velko_video.js",
                            THttpResponse::Make(200, "OK",
                                                WordList({{12, "hus"},
                                                          {3, "god morgen"},
                                                          {4, "morgen"},
                                                          {0, "nul"},
                                                          {7, QString::fromUtf8("åben")}})));
    }

    std::shared_ptr<qv::IKernel> Kernel() {
        if (!FKernel) {
            FKernel = std::make_shared<qv::TKernel>(FServer.BaseUrl());
            FKernel->GetSignWordsManager()->WaitForTaskCompleted();
        }
        return FKernel;
    }
    QString IniPath() { return Kernel()->GetConfig().SettingsPath + "quorvel.ini"; }
    void WriteIni(const QByteArray& body) {
        WriteFile(IniPath(), "[SETTINGS]\n" + body);
        FKernel.reset();  // read again by the next kernel
    }

    // A shown view on text whose page has loaded.
    std::unique_ptr<TTestFormView> Open(const QString& text) {
        auto view = std::make_unique<TTestFormView>();
        view->Init(text, Kernel());
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        EXPECT_TRUE(WaitLoaded(*view));
        return view;
    }
    static bool WaitLoaded(qv::TFormView& view) {
        return ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000);
    }

    THttpTestServer FServer;
    std::shared_ptr<qv::IKernel> FKernel;
};

// A PNG of the whole display at path, when path is given.
inline void Screenshot(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    ProcessEventsUntil([&] { return false; }, 1000);  // let the compositor paint
    QProcess sh;
    sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", path});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
}

// The texts of a menu's actions.
inline QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << action->text();
    }
    return texts;
}

// A real right-click at a point of the page.
inline void RightClick(qv::THtmlView* view, QPoint at) {
    QTest::mouseClick(quorvel::test::InputTarget(view), Qt::RightButton, Qt::NoModifier, at);
}

// The index of the focused element among the page's words; -1 when none of them has it.
inline int FocusedWord(qv::THtmlView* view) {
    return RunJs(view,
                 "Array.prototype.indexOf.call(document.querySelectorAll('a.wh'),"
                 "document.activeElement)")
        .toInt();
}

}  // namespace quorvel::test
