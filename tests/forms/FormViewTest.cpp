/*
 * Tests the text view: each test opens the view on a text, using the fixture's word list served on
 * the local test server, and checks the widgets, the page's DOM through RunJs, the settings file
 * on disk and the video windows asked for. The fixture builds its kernel on first use, and
 * WriteIni drops that kernel so the next Open reads the new file. TTestFormView records video
 * requests in place of opening windows. Tests that need real playback use TFormView itself and
 * watch the top-level widgets from a 20 ms timer, because the video window runs while the click is
 * being handled. InflectedFormsTest swaps in a word list of base words. The last tests run without
 * the fixture, on their own server or on ApplyFontSize alone.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include "FormViewFixture.h"
#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "forms/FormMain.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/TrackBar.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "support/Clips.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"
#include "support/TrieFixtures.h"

using namespace qv;
using quorvel::test::ActionTexts;
using quorvel::test::ClickLink;
using quorvel::test::FocusedWord;
using quorvel::test::FormViewTest;
using quorvel::test::Links;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::RightClick;
using quorvel::test::RunJs;
using quorvel::test::Screenshot;
using quorvel::test::Styles;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::TMessageBoxes;
using quorvel::test::TTestFormView;
using quorvel::test::WordList;
using quorvel::test::WriteFile;

namespace {

// With no settings file the view opens at its design size of 718x522, and the 49-pixel main panel
// leaves rows 49 to 522 (473 pixels) to the page panel below it.
TEST_F(FormViewTest, DesignOfTheWindowAndFirstStartWithoutSettings) {
    auto view = Open("god morgen");
    EXPECT_EQ(view->windowTitle(), "Vis tekst ");
    EXPECT_EQ(view->size(), QSize(718, 522));
    EXPECT_TRUE(view->PanelMain->isVisible());
    EXPECT_FALSE(view->PanelNarrowWidth->isVisible());
    EXPECT_EQ(view->PanelMain->geometry(), QRect(0, 0, 718, 49));
    EXPECT_EQ(view->panelWb->geometry(), QRect(0, 49, 718, 522 - 49));
    EXPECT_EQ(view->WebBrowser()->geometry(), QRect(QPoint(0, 0), view->panelWb->size()));
    EXPECT_EQ(view->tbTextSize->geometry(), QRect(8, 25, 521, 19));
    EXPECT_EQ(view->btReset->geometry(), QRect(538, 19, 68, 22));
    EXPECT_EQ(view->btInsertText->geometry(), QRect(616, 19, 90, 22));
    EXPECT_EQ(view->btInsertText->text(), QString::fromUtf8("Indsæt tekst"));
    EXPECT_EQ(view->lbTextSize->text(), QString::fromUtf8("Skriftstørrelse"));
    EXPECT_FALSE(view->lbFontSize->isVisible());
    EXPECT_EQ(view->tbTextSize->Value(), 100.0f);
    EXPECT_TRUE(Styles(view->WebBrowser()).contains("font-size: 100%"));
    // Opening reads the settings but must not create the file; only a change the user makes writes
    // it.
    EXPECT_FALSE(QFile::exists(IniPath())) << "opening writes nothing";

    // Anchored controls follow the right edge; the bar stretches.
    view->resize(918, 522);
    // Widening by 200 pixels moves the right-anchored buttons from 616 to 816 and widens the bar
    // from 521 to 721, while the left edges stay where they were.
    EXPECT_EQ(view->btInsertText->geometry(), QRect(816, 19, 90, 22));
    EXPECT_EQ(view->tbTextSize->geometry(), QRect(8, 25, 721, 19));
    EXPECT_EQ(view->WebBrowser()->size(), view->panelWb->size());
}

// The click on the main window's button returns only after the view has closed, so all checks on
// the open view run from a zero-delay timer that fires inside the view's run.
TEST_F(FormViewTest, MainWindowButtonShowsClipboardTextWithItsWordsAsLinks) {
    TFormMain form(FServer.BaseUrl());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The clipboard mixes capitals, punctuation, a word inside angle brackets, the id-0 word "nul"
    // and a newline, so one text covers case, escaping and the unlinked id.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8("God morgen! Et HUS, en nul og en <åben> dør.\nhus"));

    bool mainHidden = false;
    QList<QPair<QString, QString>> links;
    QString bodyText;
    QTimer::singleShot(0, [&] {
        TFormView* view = nullptr;
        // The view is found among the visible top-level widgets; it may appear only a few events
        // after the timer fires, so the search repeats until one is there.
        ProcessEventsUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* v = qobject_cast<TFormView*>(w); v && v->isVisible()) {
                    view = v;
                }
            }
            return view != nullptr;
        });
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitLoaded(*view));
        // Sampled while the view is still open; after reject the main window is expected to be
        // visible again.
        mainHidden = !form.isVisible();
        links = Links(view->WebBrowser(), "a.wh");
        // The span is cloned so that removing its style elements leaves the shown page alone, and
        // textContent then holds only the text without the style sheet's source.
        bodyText = RunJs(view->WebBrowser(),
                         "(function(){var s=document.querySelector('span.txt').cloneNode(true);"
                         "s.querySelectorAll('style').forEach(e=>e.remove());"
                         "return s.textContent;})()")
                       .toString();
        // Closing the view ends the blocking click, so control returns to the checks below.
        view->reject();
    });
    QTest::mouseClick(form.InsertTextButton(), Qt::LeftButton);

    EXPECT_TRUE(mainHidden);
    EXPECT_TRUE(form.isVisible()) << "the main window comes back when the view closes";
    using L = QPair<QString, QString>;
    // The later-starting "morgen" wins over "god morgen"; id 0 is never linked.
    EXPECT_EQ(links, (QList<L>{{"file:///4", "morgen"},
                               {"file:///12", "HUS"},
                               {"file:///7", QString::fromUtf8("åben")},
                               {"file:///12", "hus"}}));
    // The newline is gone from textContent ("dør.\nhus" reads "dør.hus"), so line breaks are
    // markup rather than text, and "<åben>" keeps its angle brackets as text, which shows they
    // were escaped.
    EXPECT_EQ(bodyText, QString::fromUtf8("God morgen! Et HUS, en nul og en <åben> dør.hus"));
}

TEST_F(FormViewTest, OnlyFileAddressesOpenTheVideoWindow) {
    auto view = Open("et hus");
    struct TCase {
        QString Url;
        QList<QStringList> Videos;
    };
    const QList<TCase> cases = {
        {"file:///123", {{"123"}}}, {"file:///-7", {{"-7"}}}, {"File:///123", {}},
        {"FILE:///123", {}},        {"file://123", {}},       {"http://127.0.0.1:1/x", {}},
        {"quorvel://page/1", {}},   {"about:blank", {}},      {"", {}},
    };
    for (const TCase& c : cases) {
        view->Videos.clear();
        bool canNavigate = true;
        // canNavigate starts true, so a false after the call shows the handler vetoed the address
        // itself.
        view->WebBrowserCanNavigate(view->WebBrowser(), c.Url, canNavigate);
        EXPECT_FALSE(canNavigate) << c.Url.toStdString();
        // A 50 ms pump lets a video request that arrives after the call returns be counted before
        // the check.
        ProcessEventsUntil([&] { return false; }, 50);
        EXPECT_EQ(view->Videos, c.Videos) << c.Url.toStdString();
    }
}

TEST_F(FormViewTest, RealClicksOpenOnlyWordLinksAndNeverChangeThePage) {
    auto view = Open("et hus");
    THtmlView* web = view->WebBrowser();
    // Links as a hostile page could hold them, beside a word of the converter.
    web->LoadFromUtf8(
        "<body><a href=\"file:///12\" class=\"wh\">hus</a> <a href=\"File:///12\">Hus</a> "
        "<a href=\"http://127.0.0.1:1/x\">web</a> <a href=\"FILE:///5\">fem</a></body>");
    // The replaced page must finish loading before clicks reach its links.
    ASSERT_TRUE(WaitLoaded(*view));
    // The load count and the address taken here are compared after each click, which shows the
    // clicks never navigated.
    const int loads = web->LoadsStarted();
    const QString url = RunJs(web, "document.URL").toString();

    struct TCase {
        int Link;
        QList<QStringList> Videos;
    };
    for (const TCase& c : QList<TCase>{{0, {{"12"}}}, {1, {}}, {2, {}}, {3, {}}}) {
        view->Videos.clear();
        ClickLink(web, c.Link);
        // A click that should open a window may wait 5 s; one that should not waits only 500 ms,
        // so the negative cases stay short.
        ProcessEventsUntil([&] { return !view->Videos.isEmpty(); },
                           c.Videos.isEmpty() ? 500 : 5000);
        EXPECT_EQ(view->Videos, c.Videos) << "link " << c.Link;
        // The same address and the same four links after each click show the page was neither
        // navigated nor rewritten.
        EXPECT_EQ(RunJs(web, "document.URL").toString(), url);
        EXPECT_EQ(RunJs(web, "document.querySelectorAll('a').length").toInt(), 4);
    }
    EXPECT_EQ(web->LoadsStarted(), loads);

    // A double click opens one window, not two.
    view->Videos.clear();
    // Two calls in a row with one address, as a double click delivers them, must yield a single
    // window.
    bool canNavigate = true;
    view->WebBrowserCanNavigate(web, "file:///12", canNavigate);
    view->WebBrowserCanNavigate(web, "file:///12", canNavigate);
    // Both requests get time to land before the count is checked.
    ProcessEventsUntil([&] { return false; }, 100);
    EXPECT_EQ(view->Videos, QList<QStringList>{{"12"}});
}

// Values outside 10 to 500 are clamped (600 gives 500, 3 gives 10); the label and the page round
// half to even (12.5 shows 12, 13.5 shows 14), while the file keeps the exact value such as 12.5.
TEST_F(FormViewTest, TextSizeLimitsRoundingAndSaving) {
    auto view = Open("et hus");
    // The template is kept so that isSharedWith can later show the view reused the same string
    // data rather than converting the text again.
    const QString firstTemplate = view->LastHtmlTemplate();
    const int loads = view->WebBrowser()->LoadsStarted();
    struct TCase {
        float Set;
        float Value;
        QString Shown;
        QString Saved;
    };
    const QList<TCase> cases = {
        {10, 10, "10", "10"},         {500, 500, "500", "500"}, {12.5f, 12.5f, "12", "12.5"},
        {13.5f, 13.5f, "14", "13.5"}, {600, 500, "500", "500"}, {3, 10, "10", "10"},
    };
    for (const TCase& c : cases) {
        view->tbTextSize->SetValue(c.Set);
        // Every change is awaited before checking, so both bars, both labels, the page style and
        // the file are read after the same change.
        ASSERT_TRUE(WaitLoaded(*view));
        EXPECT_EQ(view->tbTextSize->Value(), c.Value);
        EXPECT_EQ(view->tbTextSizeNarrow->Value(), c.Value);
        EXPECT_EQ(view->lbFontSize->text(), c.Shown + "%");
        EXPECT_EQ(view->lbFontSizeNarrow->text(), c.Shown + "%");
        EXPECT_TRUE(Styles(view->WebBrowser()).contains("font-size: " + c.Shown + "%")) << c.Set;
        EXPECT_TRUE(ReadFile(IniPath()).contains(("FontSizePercents=" + c.Saved).toUtf8()))
            << ReadFile(IniPath()).toStdString();
    }
    // The page comes from the remembered template: the text is not converted again.
    EXPECT_TRUE(view->LastHtmlTemplate().contains("$$QUORVEL_FONT_SIZE$$"));
    EXPECT_TRUE(view->LastHtmlTemplate().isSharedWith(firstTemplate));
    // No new load across all six changes: the size goes into the shown page rather than through a
    // reload.
    EXPECT_EQ(view->WebBrowser()->LoadsStarted(), loads) << "the size changes in the shown page";
}

TEST_F(FormViewTest, NarrowBarMovesWideBarAndResetAtHundredWritesNothing) {
    auto view = Open("et hus");
    // The size is already 100, so this reset changes nothing: no file appears and the first load
    // is still the only one.
    view->btReset100Narrow->click();
    EXPECT_FALSE(QFile::exists(IniPath())) << "Reset at 100 changes nothing";
    EXPECT_EQ(view->WebBrowser()->LoadsStarted(), 1);

    // The slider counts hundredths of a percent, so 15000 gives 150%, and the wide bar must
    // follow.
    view->tbTextSizeNarrow->Slider()->setValue(15000);  // as a user's drag ends
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->tbTextSize->Value(), 150.0f);
    EXPECT_TRUE(Styles(view->WebBrowser()).contains("font-size: 150%"));
    // The kernel's configuration holds the new size in memory as well.
    EXPECT_DOUBLE_EQ(Kernel()->GetConfig().FontSizePercents, 150.0);

    // Resetting from 150 is a real change, so both bars return to 100 and this time the value is
    // written.
    view->btReset->click();
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(view->tbTextSizeNarrow->Value(), 100.0f);
    EXPECT_TRUE(ReadFile(IniPath()).contains("FontSizePercents=100"));
}

TEST_F(FormViewTest, OuterWidthChoosesThePanelAndIsSaved) {
    auto view = Open("et hus");
    // 281 is the narrowest width that keeps the wide panel and 280 the widest that shows the
    // narrow one; each size is also stored in the configuration and the file.
    for (const auto& [width, narrow] : QList<QPair<int, bool>>{{281, false}, {280, true}}) {
        view->resize(width, 400);
        // The panel may switch only after the resize events have run, so the check waits up to 2
        // s.
        ProcessEventsUntil([&] { return view->PanelNarrowWidth->isVisible() == narrow; }, 2000);
        EXPECT_EQ(view->PanelNarrowWidth->isVisible(), narrow) << width;
        EXPECT_EQ(view->PanelMain->isVisible(), !narrow) << width;
        EXPECT_EQ(Kernel()->GetConfig().FormViewSize, QSize(width, 400));
        EXPECT_TRUE(ReadFile(IniPath()).contains(QString("FormViewWidth=%1").arg(width).toUtf8()));
        // After a switch the page follows the new panel size, and that can take a few more events.
        ProcessEventsUntil([&] { return view->WebBrowser()->size() == view->panelWb->size(); },
                           2000);
        EXPECT_EQ(view->WebBrowser()->size(), view->panelWb->size());
    }
}

// Each case writes a file and opens a fresh view. A size of 150 at 260x400 is used and gives the
// narrow panel; 600 falls back to 100 while 81x81 is kept; "abc" gives 100 and the 80-pixel width
// gives the design size; 9.99 gives 100 and a width one pixel past the screen gives the design
// size.
TEST_F(FormViewTest, SavedSizesAreAppliedOnlyWhenTheyFit) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    struct TCase {
        QByteArray Ini;
        float Wide;
        QString Page;
        QSize Size;
        bool Narrow;
    };
    const QList<TCase> cases = {
        {"FontSizePercents=150\nFormViewWidth=260\nFormViewHeight=400\n", 150, "150",
         QSize(260, 400), true},
        {"FontSizePercents=600\nFormViewWidth=81\nFormViewHeight=81\n", 100, "100", QSize(81, 81),
         true},
        {"FontSizePercents=abc\nFormViewWidth=80\nFormViewHeight=300\n", 100, "100",
         QSize(718, 522), false},
        {QString("FontSizePercents=9.99\nFormViewWidth=%1\nFormViewHeight=300\n")
             .arg(screen.width() + 1)
             .toUtf8(),
         100, "100", QSize(718, 522), false},
    };
    for (const TCase& c : cases) {
        // WriteIni drops the kernel, so the Open below reads this case's file.
        WriteIni(c.Ini);
        const QByteArray before = ReadFile(IniPath());
        auto view = Open("et hus");
        EXPECT_EQ(view->tbTextSize->Value(), c.Wide) << c.Ini.toStdString();
        // The narrow bar stays at 100 even when the wide bar starts at a saved size, and catches
        // up only at the next change.
        EXPECT_EQ(view->tbTextSizeNarrow->Value(), 100.0f) << "follows at the next change";
        EXPECT_TRUE(Styles(view->WebBrowser()).contains("font-size: " + c.Page + "%"));
        EXPECT_EQ(view->size(), c.Size) << c.Ini.toStdString();
        EXPECT_EQ(view->PanelNarrowWidth->isVisible(), c.Narrow) << c.Ini.toStdString();
        // Falling back to defaults for bad or unfitting values leaves the file byte for byte as it
        // was.
        EXPECT_EQ(ReadFile(IniPath()), before) << "nothing is written back";
    }
}

TEST_F(FormViewTest, InsertTextReplacesTheTextUnlessTheClipboardIsEmpty) {
    auto view = Open("et hus");
    QGuiApplication::clipboard()->clear();
    // An empty clipboard leaves the page alone: still only the first load and the single link of
    // "et hus".
    view->Button2->click();
    EXPECT_EQ(view->WebBrowser()->LoadsStarted(), 1);
    EXPECT_EQ(Links(view->WebBrowser(), "a.wh").size(), 1);

    QGuiApplication::clipboard()->setText("god morgen, hus og hus");
    view->btInsertText->click();
    ASSERT_TRUE(WaitLoaded(*view));
    // Three links: "morgen", which wins over "god morgen", and both "hus".
    EXPECT_EQ(Links(view->WebBrowser(), "a.wh").size(), 3);
}

TEST_F(FormViewTest, DraggingLoadsOnlyTheLatestSizeAndKeepsTheReadersPlace) {
    QString text;
    // 3000 lines make the page long enough that a scroll fraction of 0.6 is a place the reader
    // would lose.
    for (int i = 0; i < 3000; ++i) {
        text += QString("Linje %1: et hus og god morgen til alle.\n").arg(i);
    }
    auto view = Open(text);
    THtmlView* web = view->WebBrowser();
    RunJs(web, "window.scrollTo(0,(document.documentElement.scrollHeight-innerHeight)*0.6)");
    ProcessEventsUntil([&] { return false; }, 300);
    const double before =
        RunJs(web, "scrollY/(document.documentElement.scrollHeight-innerHeight)").toDouble();
    ASSERT_NEAR(before, 0.6, 0.02);

    const int loads = web->LoadsStarted();
    // Forty changes in a row with no event processing in between, as a drag of the bar delivers
    // them.
    for (int step = 101; step <= 140; ++step) {
        view->tbTextSize->SetValue(float(step));
    }
    // The first change starts its script at once; the other 39 wait as one change, so only two
    // scripts run and the second applies 140.
    EXPECT_EQ(web->ScriptsStarted(), 1) << "one change runs; the rest waits as one";
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(web->ScriptsStarted(), 2);
    // The loads stay as they were: every size goes into the shown page.
    EXPECT_EQ(web->LoadsStarted(), loads) << "the size changes in the shown page";
    EXPECT_TRUE(Styles(web).contains("font-size: 140%"));
    EXPECT_DOUBLE_EQ(Kernel()->GetConfig().FontSizePercents, 140.0);
    ProcessEventsUntil([&] { return false; }, 300);
    const double after =
        RunJs(web, "scrollY/(document.documentElement.scrollHeight-innerHeight)").toDouble();
    // The relative scroll place survives the larger text within 0.05.
    EXPECT_NEAR(after, before, 0.05);
}

TEST_F(FormViewTest, TextAndSizeChangesWhileLoadingEndInTheLatestOfBoth) {
    auto view = Open("et hus");
    THtmlView* web = view->WebBrowser();
    QGuiApplication::clipboard()->setText("god morgen");
    // The first inserted text starts loading; the size change and the second text that follow
    // arrive while it is still busy.
    view->btInsertText->click();  // its load runs
    view->tbTextSize->SetValue(150);
    QGuiApplication::clipboard()->setText("hus og hus og hus");
    view->btInsertText->click();  // waits for it
    view->tbTextSize->SetValue(160);
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_EQ(Links(web, "a.wh").size(), 3);
    EXPECT_TRUE(Styles(web).contains("font-size: 160%"));
    // Three loads in all, the first page and each inserted text, and one script; the page ends
    // with the later text and the later size.
    EXPECT_EQ(web->LoadsStarted(), 3);
    EXPECT_EQ(web->ScriptsStarted(), 1);

    // A text that holds the size placeholder itself gets a new page at every size, since the
    // placeholder in the text is replaced too.
    QGuiApplication::clipboard()->setText("$$QUORVEL_FONT_SIZE$$ hus");
    // The text itself contains the size placeholder.
    view->btInsertText->click();
    ASSERT_TRUE(WaitLoaded(*view));
    view->tbTextSize->SetValue(170);
    ASSERT_TRUE(WaitLoaded(*view));
    // Two loads more: one for the text and one for the change to 170, while the scripts stay at
    // one, because this page is rebuilt at each size.
    EXPECT_EQ(web->LoadsStarted(), 5);
    EXPECT_EQ(web->ScriptsStarted(), 1);
    EXPECT_TRUE(Styles(web).contains("font-size: 170%"));
    // The placeholder written in the text now shows as "170 " just before the first word.
    EXPECT_EQ(RunJs(web, "document.querySelector('a.wh').previousSibling.textContent").toString(),
              "170 ");
}

TEST_F(FormViewTest, AFiveMegabyteTextIsShownWithAllItsLinks) {
    QString text;
    const QString line = QString::fromUtf8("Et hus med en åben dør, god morgen og farvel. ");
    // Each pass appends the line twice and adds a blank line when the running length after the
    // first copy is a multiple of seven, which varies the line breaks until the text passes five
    // million characters.
    while (text.size() < 5 * 1000 * 1000) {
        text += line;
        if (text.size() % 7 == 0) {
            text += "\n";
        }
        text += line + "\n";
    }
    text += "Det sidste hus";
    auto view = Open(text);
    // The expected number of links is counted in the view's own converted template, so the page's
    // DOM must contain every link the converter wrote, and there must be more than 300000.
    const int expected = int(view->LastHtmlTemplate().count("class=\"wh\""));
    EXPECT_GT(expected, 300000);
    EXPECT_EQ(RunJs(view->WebBrowser(), "document.querySelectorAll('a.wh').length").toInt(),
              expected);
    // The last link is the "hus" of the closing "Det sidste hus", which shows the page was not cut
    // short.
    EXPECT_EQ(RunJs(view->WebBrowser(),
                    "(function(){var a=document.querySelectorAll('a.wh');"
                    "return a[a.length-1].textContent;})()")
                  .toString(),
              "hus");
}

TEST_F(FormViewTest, AFailedSaveIsShownAndTheWindowGoesOn) {
    auto view = Open("et hus");
    const QString settings = Kernel()->GetConfig().SettingsPath;
    // With the settings folder gone, the next save cannot write its file.
    ASSERT_TRUE(QDir(settings).removeRecursively());

    TMessageBoxes boxes;
    view->resize(600, 400);
    // The resize saves the width, and the failure has to show as exactly one message box.
    ProcessEventsUntil([&] { return !boxes.Texts.isEmpty(); }, 5000);
    ASSERT_EQ(boxes.Texts.size(), 1);
    // The message starts with the fixed text and names the file it could not write.
    EXPECT_TRUE(boxes.Texts[0].startsWith("Unable to write to ")) << boxes.Texts[0].toStdString();
    EXPECT_TRUE(boxes.Texts[0].contains("quorvel.ini"));
    EXPECT_TRUE(view->isVisible());
    // A failed save must not create the missing folder.
    EXPECT_FALSE(QDir(settings).exists()) << "nothing is written through a missing folder";

    // A size change redraws the page all the same; the other bar does not follow.
    view->tbTextSize->SetValue(200);
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_TRUE(Styles(view->WebBrowser()).contains("font-size: 200%"));
    // The page is drawn at 200% all the same.
    EXPECT_EQ(view->tbTextSizeNarrow->Value(), 100.0f);

    // Once the folder exists again, the next resize saves normally, so one failure does not stop
    // later saves.
    QDir().mkpath(settings);
    view->resize(650, 400);
    EXPECT_TRUE(ReadFile(settings + "quorvel.ini").contains("FormViewWidth=650"));
}

TEST_F(FormViewTest, AClickPlaysTheWordsVideoAndAFailedFetchIsShown) {
    // Only the clip for id 12 is served; the one for id 7 ("åben") is missing, which produces the
    // failed fetch.
    FServer.SetResponse("/video/12.mp4",
                        THttpResponse::Make(200, "OK", ReadFile(quorvel::test::AvClip().Path)));
    // Video addresses are built from this server's URL, so each fetch can be counted here.
    parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
    TFormView view;
    view.Init(QString::fromUtf8("et hus og en åben dør"), Kernel());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));

    // Video windows seen, and Esc for one that stays open after its message.
    TMessageBoxes boxes;
    // QPointer turns null when a video window is deleted, which shows the window was freed after
    // its run.
    QList<QPointer<TFormVideo>> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* video = qobject_cast<TFormVideo*>(w);
            if (video && video->isVisible()) {
                if (!seen.contains(video)) {
                    seen << video;
                }
                // After a message has appeared, Esc closes any video window that stays open behind
                // it.
                if (!boxes.Texts.isEmpty()) {
                    QTest::keyClick(video, Qt::Key_Escape);
                }
            }
        }
    });
    watcher.start(20);
    auto videoOpen = [&] {
        return std::any_of(seen.begin(), seen.end(),
                           [](const QPointer<TFormVideo>& v) { return v && v->isVisible(); });
    };

    ClickLink(view.WebBrowser(), 0);
    // Passes once a window has been seen and none is visible any more: the clip played and its
    // window closed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !seen.isEmpty() && !videoOpen(); }, 20000));
    EXPECT_EQ(FServer.Requests("/video/12.mp4").size(), 1);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join("|").toStdString();
    EXPECT_EQ(seen.size(), 1);
    // The window is deleted once its run ends, not only hidden.
    EXPECT_TRUE(seen[0].isNull()) << "freed when its run ends";

    ClickLink(view.WebBrowser(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.Texts.isEmpty() && !videoOpen(); }, 20000));
    ASSERT_EQ(boxes.Texts.size(), 1);
    // The message for the missing clip ends with the clip's full address, here the server's base
    // URL followed by "/video/7.mp4".
    EXPECT_TRUE(boxes.Texts[0].endsWith(" " + FServer.BaseUrl() + "/video/7.mp4"))
        << boxes.Texts[0].toStdString();
    // The text view stays open after the failed fetch.
    EXPECT_TRUE(view.isVisible());
}

// The visible controls of panel, each with its place.
QList<QWidget*> VisibleControls(QWidget* panel) {
    // Only direct children are looked at, and hidden ones are skipped, so a hidden size label is
    // not counted among the controls.
    QList<QWidget*> shown;
    for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) {
            shown << w;
        }
    }
    return shown;
}

TEST_F(FormViewTest, SlowAndMirrorBoxesAgreeAreSavedAloneAndFitBothLayouts) {
    // The file holds lines the view did not write, a hex-written width and a comment line, and
    // later saves must keep them byte for byte.
    const QByteArray settings = "FormViewWidth=0x2CE\n; a note\nInflectedForms=0\n";
    WriteIni(settings);
    auto view = Open("et hus");
    struct TPair {
        QCheckBox* Wide;
        QCheckBox* Narrow;
        QString Text;
    };
    const QList<TPair> pairs = {{view->cbSlowMotion, view->cbSlowMotionNarrow, "Langsomt"},
                                {view->cbMirror, view->cbMirrorNarrow, "Spejlvendt"}};
    for (const TPair& p : pairs) {
        EXPECT_EQ(p.Wide->text(), p.Text);
        EXPECT_EQ(p.Narrow->text(), p.Text);
        EXPECT_FALSE(p.Wide->isChecked() || p.Narrow->isChecked()) << "off on a first start";
    }
    // The design's places, and the wide panel's height, at the design width.
    EXPECT_EQ(view->cbInflectedForms->geometry(), QRect(120, 6, 150, 19));
    // The wide panel's 49-pixel height matches the design even with the inflected-forms box added
    // to it.
    EXPECT_EQ(view->PanelMain->height(), 49);

    // At each width every visible control of the shown panel lies inside it, each box whole and
    // clear of every other control; the design's controls stand where their anchors put them.
    const QString shots = qEnvironmentVariable("QUORVEL_SCREENSHOT_SWITCHES");
    // 718 is the design width, 281 the narrowest wide layout and 280 the widest narrow layout.
    for (const int width : {718, 281, 280}) {
        SCOPED_TRACE(width);
        view->resize(width, 400);
        const bool narrow = width <= 280;
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return view->PanelNarrowWidth->isVisible() == narrow && view->width() == width; },
            2000));
        QWidget* panel = narrow ? view->PanelNarrowWidth : view->PanelMain;
        // dw is how far the window is from the design width, and right-anchored controls move by
        // it: at 281, dw is -437, so the bar is 521-437 = 84 wide and "Indsæt tekst" starts at
        // 616-437 = 179.
        const int dw = width - 718;
        if (narrow) {
            EXPECT_EQ(view->Button2->geometry(), QRect(8, 8, 90, 22));
            EXPECT_EQ(view->Label1->geometry(), QRect(7, 32, 113, 17));
            EXPECT_EQ(view->tbTextSizeNarrow->geometry(), QRect(8, 48, 699 + dw, 19));
            EXPECT_EQ(view->btReset100Narrow->geometry(), QRect(8, 72, 90, 22));
            EXPECT_EQ(view->cbInflectedFormsNarrow->geometry(), QRect(110, 9, 150, 20));
            EXPECT_EQ(panel->height(), 104);
        } else {
            EXPECT_EQ(view->lbTextSize->geometry(), QRect(7, 8, 97, 17));
            EXPECT_EQ(view->tbTextSize->geometry(), QRect(8, 25, 521 + dw, 19));
            EXPECT_EQ(view->btReset->geometry(), QRect(538 + dw, 19, 68, 22));
            EXPECT_EQ(view->btInsertText->geometry(), QRect(616 + dw, 19, 90, 22));
        }
        ProcessEventsUntil([&] { return view->panelWb->geometry().top() == panel->height(); },
                           2000);
        // The page begins just below the shown panel, at 49 for the wide panel and 104 for the
        // narrow one.
        EXPECT_EQ(view->panelWb->geometry().top(), panel->height()) << "the page starts below";
        const QList<QWidget*> shown = VisibleControls(panel);
        // Either panel shows seven controls at each of the three widths.
        EXPECT_EQ(shown.size(), 7);
        // The hidden size label keeps its place free too.
        const QRect hiddenLabel = (narrow ? view->lbFontSizeNarrow : view->lbFontSize)->geometry();
        for (QWidget* w : shown) {
            const std::string name = w->objectName().toStdString();
            EXPECT_TRUE(panel->rect().contains(w->geometry())) << name;
            auto* box = qobject_cast<QCheckBox*>(w);
            if (!box) {
                continue;
            }
            // A box narrower than its size hint would cut its text, and one lower than 17 pixels
            // would clip its indicator.
            EXPECT_GE(box->width(), box->sizeHint().width()) << name << " is cut";
            EXPECT_GE(box->height(), 17) << name;
            // The boxes must leave the hidden label's place free, so the label can appear without
            // covering them.
            EXPECT_FALSE(box->geometry().intersects(hiddenLabel)) << name;
            // Every pair among the seven shown controls is compared, so no two controls overlap in
            // either order.
            for (QWidget* other : shown) {
                if (other != w) {
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                        << name << " and " << other->objectName().toStdString();
                }
            }
        }
        if (!shots.isEmpty()) {
            Screenshot(QString("%1-%2.png").arg(shots).arg(width));
        }
    }

    // A click on either box of a pair sets both and saves only its own key.
    view->resize(718, 400);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->PanelMain->isVisible(); }, 2000));
    // The file before the click; the click may add only its own line to it.
    QByteArray expected = ReadFile(IniPath());
    // The click lands at x = 8, on the box's indicator, at half the box's height.
    QTest::mouseClick(view->cbSlowMotion, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, view->cbSlowMotion->height() / 2));
    EXPECT_TRUE(view->cbSlowMotion->isChecked());
    EXPECT_TRUE(view->cbSlowMotionNarrow->isChecked());
    // The wide box also checks its narrow twin, and exactly "SlowMotion=1\n" is appended.
    EXPECT_EQ(ReadFile(IniPath()), expected + "SlowMotion=1\n");

    view->resize(280, 400);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->PanelNarrowWidth->isVisible(); }, 2000));
    expected = ReadFile(IniPath());
    QTest::mouseClick(view->cbMirrorNarrow, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, view->cbMirrorNarrow->height() / 2));
    EXPECT_TRUE(view->cbMirror->isChecked());
    EXPECT_EQ(ReadFile(IniPath()), expected + "Mirror=1\n");
    QTest::mouseClick(view->cbSlowMotionNarrow, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, view->cbSlowMotionNarrow->height() / 2));
    EXPECT_FALSE(view->cbSlowMotion->isChecked());
    // Turning slow motion off changes its line in place to 0 instead of appending a new one, and
    // the Mirror line stays after it.
    EXPECT_EQ(ReadFile(IniPath()), expected.replace("SlowMotion=1", "SlowMotion=0") + "Mirror=1\n");
    // The preset InflectedForms line is left as it was.
    EXPECT_FALSE(ReadFile(IniPath()).contains("InflectedForms=1"));

    // A click on a word plays it as the boxes now say; the next window opens with them.
    bool can = true;
    // A direct word click plays with the boxes as they are now.
    view->WebBrowserCanNavigate(view->WebBrowser(), "file:///12", can);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Playbacks.isEmpty(); }, 2000));
    // TPlayback is read as slow motion then mirror, so {false, true} is normal speed, mirrored.
    const QList<TFormVideo::TPlayback> asSaved = {{false, true}};
    EXPECT_EQ(view->Playbacks, asSaved);
    // The kernel is dropped so the next Open reads the file as saved.
    FKernel.reset();
    auto again = Open("et hus");
    EXPECT_FALSE(again->cbSlowMotion->isChecked() || again->cbSlowMotionNarrow->isChecked());
    EXPECT_TRUE(again->cbMirror->isChecked() && again->cbMirrorNarrow->isChecked());
}

TEST_F(FormViewTest, ARightClickOnAWordOffersThreeWaysToPlayItOnceAndElsewhereThePagesMenu) {
    // Both boxes are on here, so each menu item must choose its own way of playing rather than
    // follow them.
    WriteIni("SlowMotion=1\nMirror=1\n");
    auto view = Open(QString::fromUtf8("et hus og en åben dør"));
    const QByteArray saved = ReadFile(IniPath());
    THtmlView* web = view->WebBrowser();
    ASSERT_EQ(Links(web, "a.wh").size(), 2);

    // While a menu is up: its texts are kept, then the item asked for is clicked, or Esc. The
    // first word menu is photographed at QUORVEL_SCREENSHOT_MENU.
    QString shot = qEnvironmentVariable("QUORVEL_SCREENSHOT_MENU");
    int item = -1;
    QStringList seen;
    bool wordMenu = false;
    QTimer watcher;
    // The watcher handles a menu only while seen is empty, so the same menu is never handled twice
    // before it closes; each case clears seen before its click.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || !seen.isEmpty()) {
            return;
        }
        seen = ActionTexts(menu);
        // LinkMenu tells the word menu apart from the page's own menu.
        wordMenu = menu == view->LinkMenu();
        if (wordMenu && !shot.isEmpty()) {
            Screenshot(shot);
            shot.clear();
        }
        if (item < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else {
            // The item is clicked at the centre of its action's rectangle in the menu.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(menu->actions()[item]).center());
        }
    });
    watcher.start(20);

    const QStringList wordItems = {"Afspil", "Afspil langsomt", "Afspil spejlvendt",
                                   QString::fromUtf8("Afspil sætningen")};
    struct TCase {
        int Link;  // 0: "hus", 1: "åben"
        int Item;  // -1: Esc
        QList<QStringList> Videos;
        QList<TFormVideo::TPlayback> Playbacks;
    };
    // Plain play gives {false, false} even though both boxes are on, slow gives only slow motion,
    // mirrored gives only mirror, and Esc plays nothing; the fourth item is never chosen here.
    const QList<TCase> cases = {
        {0, 0, {{"12"}}, {{false, false}}},
        {1, 1, {{"7"}}, {{true, false}}},
        {0, 2, {{"12"}}, {{false, true}}},
        {1, -1, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Item);
        view->Videos.clear();
        view->Playbacks.clear();
        seen.clear();
        item = c.Item;
        RightClick(web, quorvel::test::ElementCentre(web, c.Link, "a.wh"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !seen.isEmpty(); }, 10000));
        EXPECT_TRUE(wordMenu);
        EXPECT_EQ(seen, wordItems);
        // 5 s are allowed when a video is expected, 300 ms otherwise.
        ProcessEventsUntil([&] { return !view->Videos.isEmpty(); },
                           c.Videos.isEmpty() ? 300 : 5000);
        EXPECT_EQ(view->Videos, c.Videos);
        EXPECT_EQ(view->Playbacks, c.Playbacks);
    }
    // Playing from the menu changes neither the file nor the boxes.
    EXPECT_EQ(ReadFile(IniPath()), saved) << "the saved settings stay as they were";
    EXPECT_TRUE(view->cbSlowMotion->isChecked() && view->cbMirror->isChecked());

    // On the text beside a word: the page's own menu, and no video.
    const QVariantList plain =
        RunJs(web,
              "(function(){var t=document.querySelector('a.wh').previousSibling;"
              "var r=document.createRange();r.setStart(t,0);r.setEnd(t,2);"
              "var b=r.getBoundingClientRect();return [b.left+b.width/2,b.top+b.height/2];})()")
            .toList();
    // The point is the centre of the first two characters of the text just before the first word
    // link, which is plain text rather than a link.
    ASSERT_EQ(plain.size(), 2);
    view->Videos.clear();
    seen.clear();
    item = -1;
    RightClick(web, QPoint(qRound(plain[0].toDouble()), qRound(plain[1].toDouble())));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_FALSE(wordMenu);
    // The page's menu holds only Copy and Select All, compared with the engine's own action texts
    // so the check does not depend on the language.
    EXPECT_EQ(seen, (QStringList{web->page()->action(QWebEnginePage::Copy)->text(),
                                 web->page()->action(QWebEnginePage::SelectAll)->text()}));
    ProcessEventsUntil([&] { return false; }, 300);
    EXPECT_TRUE(view->Videos.isEmpty());

    // A link written "File:///" (as a hostile page could hold it; the engine reports it as
    // "file:///") gets the page's menu; one beside it written "file:///" the word menu.
    web->LoadFromUtf8(
        "<body><a href=\"File:///12\" class=\"wh\">Hus</a> og "
        "<a href=\"file:///12\" class=\"wh\">hus</a></body>");
    ASSERT_TRUE(WaitLoaded(*view));
    for (const auto& [link, isWord] : QList<QPair<int, bool>>{{0, false}, {1, true}}) {
        seen.clear();
        RightClick(web, quorvel::test::ElementCentre(web, link, "a.wh"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !seen.isEmpty(); }, 10000));
        EXPECT_EQ(wordMenu, isWord) << link;
        EXPECT_EQ(seen.size(), isWord ? 4 : 2) << link;
    }
    ProcessEventsUntil([&] { return false; }, 300);
    // No right-click in this last part opened a video.
    EXPECT_TRUE(view->Videos.isEmpty());
}

// The focused element lies whole inside the view, and shows the ring of the keyboard.
bool FocusedWordInViewWithRing(THtmlView* view) {
    // True only when the focused element is whole inside the viewport, matches :focus-visible and
    // has a solid outline, as keyboard focus shows it.
    return RunJs(view,
                 "(function(){var a=document.activeElement,r=a.getBoundingClientRect();"
                 "return r.top>=0&&r.bottom<=innerHeight&&r.left>=0&&r.right<=innerWidth&&"
                 "a.matches(':focus-visible')&&getComputedStyle(a).outlineStyle==='solid';})()")
        .toBool();
}

// Words on every twentieth of 200 lines, four blocks of lines, and one at the very end.
QString LongTextWithWords(int* words) {
    const QStringList cycle = {"hus", "morgen", QString::fromUtf8("åben")};
    QString text;
    *words = 0;
    for (int i = 0; i < 200; ++i) {
        text += QString("Linje %1").arg(i);
        if (i % 20 == 7) {
            text += " med " + cycle[(*words)++ % cycle.size()];
        }
        text += "\n";
    }
    // Counts the word of the closing line.
    ++*words;
    return text + "Til sidst et hus";
}

TEST_F(FormViewTest, TabAndShiftTabVisitEveryWordInViewAndEnterPlaysTheFocusedOne) {
    int words = 0;
    const QString text = LongTextWithWords(&words);
    auto view = Open(text);
    THtmlView* web = view->WebBrowser();
    const auto links = Links(web, "a.wh");
    ASSERT_EQ(links.size(), words);
    // More than two blocks, so Tab and Shift+Tab must cross block borders.
    ASSERT_GT(RunJs(web, "document.querySelectorAll('div.b').length").toInt(), 2);
    // Keys are sent to the widget that receives the page's input.
    QWidget* keys = quorvel::test::InputTarget(web);
    view->activateWindow();
    web->setFocus();

    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods, int expected) {
        QTest::keyClick(keys, key, mods);
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == expected; }, 5000))
            << "word " << expected << ", focused " << FocusedWord(web);
        // Each word must also be scrolled whole into view and show the keyboard ring.
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWordInViewWithRing(web); }, 2000))
            << "word " << expected << " out of view or without its ring";
    };
    for (int i = 0; i < words; ++i) {
        press(Qt::Key_Tab, Qt::NoModifier, i);
    }
    // Tab has reached the last word, so Shift+Tab starts at the one before it and goes back to the
    // first.
    for (int i = words - 2; i >= 0; --i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier, i);
    }
    // Enter plays the focused word, as it was written in the page.
    press(Qt::Key_Tab, Qt::NoModifier, 1);
    QTest::keyClick(keys, Qt::Key_Return);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Videos.isEmpty(); }, 5000));
    EXPECT_EQ(view->Videos, QList<QStringList>{{links[1].first.mid(8)}});
    EXPECT_EQ(links[1].second, "morgen");
}

// The page has the keyboard as soon as the text view is open, as the user meets it: the first
// Tab goes to the first word, not through the panel's controls.
TEST_F(FormViewTest, TheFirstTabOfAnOpenedViewGoesToTheFirstWord) {
    auto view = Open(QString::fromUtf8("et hus og en åben dør"));
    view->activateWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->isActiveWindow(); }, 5000));
    THtmlView* web = view->WebBrowser();
    // Right after activation the keyboard focus is the page or a widget inside it, not a panel
    // control.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused == web || web->isAncestorOf(focused))
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
    // As the keyboard delivers it: to the widget with the focus.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == 0; }, 5000))
        << "focused word " << FocusedWord(web);
}

TEST_F(FormViewTest, AfterTheVideoWindowClosesTheWordThatOpenedItHasTheFocus) {
    // Clips for the three ids the visited words use.
    for (const char* id : {"12", "4", "7"}) {
        FServer.SetResponse("/video/" + QByteArray(id) + ".mp4",
                            THttpResponse::Make(200, "OK", ReadFile(quorvel::test::AvClip().Path)));
    }
    parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
    // With only slow motion saved, every window should play at half speed, not mirrored.
    WriteIni("SlowMotion=1\n");
    int words = 0;
    const QString text = LongTextWithWords(&words);
    TFormView view;
    view.Init(text, Kernel());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));
    THtmlView* web = view.WebBrowser();
    QWidget* keys = quorvel::test::InputTarget(web);
    view.activateWindow();
    web->setFocus();

    // The video window as it comes up: what it plays and how; Esc on it when asked.
    QPointer<TFormVideo> video;
    QList<TFormVideo::TPlayback> playbacks;
    int escAfterFrames = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* v = qobject_cast<TFormVideo*>(w);
            if (!v || !v->isVisible() || v->Plays() == 0) {
                continue;
            }
            // The playback is recorded once for each new window, found by comparing it with the
            // last window seen.
            if (v != video) {
                video = v;
                // A player speed of 0.5 is read as slow motion.
                playbacks << TFormVideo::TPlayback{v->Player()->Speed() == 0.5,
                                                   v->Player()->Mirror()};
            }
            // Esc is sent once the window has painted the case's number of frames; 0 sends it as
            // soon as the window is seen playing.
            if (escAfterFrames >= 0 && v->View()->PaintedFrames() >= escAfterFrames) {
                QTest::keyClick(v, Qt::Key_Escape);
            }
        }
    });
    watcher.start(20);

    struct TCase {
        // Esc once the window has shown so many pictures; -1: the clip plays to its end and
        // the window closes itself.
        int EscAfterFrames;
        int Word;
    };
    int focused = -1;
    // Words 2, 4 and 6 are "åben", "morgen" and "hus" in the cycle, ids 7, 4 and 12, so each clip
    // is fetched once and three fetches are checked at the end.
    for (const TCase& c : {TCase{0, 2}, TCase{3, 4}, TCase{-1, 6}}) {
        SCOPED_TRACE(c.EscAfterFrames);
        // focused carries over between cases, so Tab goes on from the word the last case returned
        // to.
        while (focused < c.Word) {
            QTest::keyClick(keys, Qt::Key_Tab);
            ++focused;
            ASSERT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == focused; }, 5000));
        }
        escAfterFrames = c.EscAfterFrames;
        const qsizetype before = playbacks.size();
        QTest::keyClick(keys, Qt::Key_Return);
        // Waits for a new playback and for that window to be gone.
        ASSERT_TRUE(ProcessEventsUntil([&] { return playbacks.size() > before && !video; }, 20000))
            << "the window came and went";
        EXPECT_EQ(playbacks.last(), (TFormVideo::TPlayback{true, false})) << "as saved";
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == c.Word; }, 5000))
            << FocusedWord(web);
        // The page's input widget gets the keyboard back, not only the word inside the page.
        EXPECT_TRUE(ProcessEventsUntil([&] { return keys->hasFocus(); }, 2000));
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWordInViewWithRing(web); }, 2000));
        // Tab goes on from there.
        QTest::keyClick(keys, Qt::Key_Tab);
        ++focused;
        EXPECT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == c.Word + 1; }, 5000))
            << FocusedWord(web);
    }
    // One fetch for each of the three plays.
    EXPECT_EQ(FServer.Requests("/video/12.mp4").size() + FServer.Requests("/video/4.mp4").size() +
                  FServer.Requests("/video/7.mp4").size(),
              3);
}

// The ring round the focused word, as the display shows it: the share of the band along the
// word's sides (its outline's width, past its offset) that has the ring's dark colour.
double RingShare(THtmlView* view, double* outlinePx, double* fontPx) {
    // Seven numbers: the word's box, the outline's width and offset, and the font size.
    const QVariantList box =
        RunJs(view,
              "(function(){var a=document.activeElement,r=a.getBoundingClientRect(),"
              "s=getComputedStyle(a);return [r.left,r.top,r.width,r.height,"
              "parseFloat(s.outlineWidth),parseFloat(s.outlineOffset),parseFloat(s.fontSize)];})()")
            .toList();
    // Any other length means the script did not return the box, and -1 tells the caller so.
    if (box.size() != 7) {
        return -1;
    }
    const QRectF word(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble());
    *outlinePx = box[4].toDouble();
    *fontPx = box[6].toDouble();
    const double offset = box[5].toDouble();
    // The whole screen is grabbed, and origin maps page coordinates to screen pixels.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint origin = view->mapToGlobal(QPoint(0, 0));
    // Inside the band, a pixel's share of a corner may blend into the page: one pixel kept clear
    // of each edge of the band.
    const QRectF inner = word.adjusted(-offset - 1, -offset - 1, offset + 1, offset + 1);
    // The outer edge is also pulled in by one pixel: with an outline of 3 and an offset of 2, the
    // band is the pixels 3 to 4 outside the word.
    const QRectF outer = word.adjusted(-offset - *outlinePx + 1, -offset - *outlinePx + 1,
                                       offset + *outlinePx - 1, offset + *outlinePx - 1);
    int band = 0;
    int dark = 0;
    for (int y = int(std::floor(outer.top())); y < int(std::ceil(outer.bottom())); ++y) {
        for (int x = int(std::floor(outer.left())); x < int(std::ceil(outer.right())); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            // A pixel beside neither side span lies in a corner of the band.
            const bool besideX = centre.x() > inner.left() && centre.x() < inner.right();
            const bool besideY = centre.y() > inner.top() && centre.y() < inner.bottom();
            // The rounded corners are left out.
            if (!outer.contains(centre) || inner.contains(centre) || (!besideX && !besideY)) {
                continue;
            }
            ++band;
            const QColor c = screen.pixelColor(origin + QPoint(x, y));
            // A pixel counts as dark when blue is above 80 and red and green are both below 80.
            dark += c.blue() > 80 && c.red() < 80 && c.green() < 80 ? 1 : 0;
        }
    }
    // -1 when the band is empty, for example around a word with no size.
    return band > 0 ? double(dark) / band : -1;
}

TEST_F(FormViewTest, TheFocusRingStandsOutAroundTheYellowAtEveryTextSize) {
    auto view = Open(QString::fromUtf8("et hus og en åben dør"));
    THtmlView* web = view->WebBrowser();
    view->activateWindow();
    web->setFocus();
    QTest::keyClick(quorvel::test::InputTarget(web), Qt::Key_Tab);
    ASSERT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == 0; }, 5000));
    const QString shots = qEnvironmentVariable("QUORVEL_SCREENSHOT_FOCUS");
    // The smallest, the default and the largest text size.
    for (const int size : {10, 100, 500}) {
        SCOPED_TRACE(size);
        view->tbTextSize->SetValue(float(size));
        ASSERT_TRUE(WaitLoaded(*view));
        ASSERT_TRUE(Styles(web).contains(QString("font-size: %1%").arg(size)));
        // The focus stays on the first word, because the size change does not reload the page.
        ASSERT_EQ(FocusedWord(web), 0) << "the size changes in the shown page";
        ProcessEventsUntil([&] { return false; }, 300);  // painted
        double outline = 0;
        double font = 0;
        const double share = RingShare(web, &outline, &font);
        // The outline must be at least 3 pixels and at least a tenth of the font's pixel size, and
        // more than 80% of the band must be dark.
        EXPECT_GE(outline, 3);
        EXPECT_GE(outline, 0.1 * font) << "the ring grows with the text";
        EXPECT_GT(share, 0.8) << "outline " << outline << " px around a " << font << " px word";
        if (!shots.isEmpty()) {
            Screenshot(QString("%1-%2.png").arg(shots).arg(size));
        }
    }
}

// The page's base-form links as "address|text|title".
QStringList BaseFormLinks(THtmlView* view) {
    // SkipEmptyParts turns a page with no base-form links into an empty list instead of one empty
    // string.
    return RunJs(view,
                 "Array.from(document.querySelectorAll('a.bf')).map("
                 "a=>a.getAttribute('href')+'|'+a.textContent+'|'+a.title).join('\\n')")
        .toString()
        .split('\n', Qt::SkipEmptyParts);
}

double ScrollPlace(THtmlView* view) {
    // The scroll position as a fraction of the scrollable height, 0 at the top and 1 at the
    // bottom.
    return RunJs(view, "scrollY/(document.documentElement.scrollHeight-innerHeight)").toDouble();
}

// The text view with a word list of base words.
class InflectedFormsTest : public FormViewTest {
  protected:
    void SetUp() override {
        // "huse" has id 0, so it is never linked; "gik" is listed itself beside its base "gå".
        FServer.SetResponse("/video/velko_video.js",
                            THttpResponse::Make(200, "OK",
                                                WordList({{12, "hus"},
                                                          {21, "butik"},
                                                          {22, QString::fromUtf8("gå")},
                                                          {23, "gik"},
                                                          {0, "huse"}})));
    }
    static QString LongText() {
        QString text;
        // Each line has "butikken" and "huset", so 400 lines give 800 base-form links.
        for (int i = 0; i < 400; ++i) {
            text += QString::fromUtf8("Linje %1: Vi gik i butikken og så huset.\n").arg(i);
        }
        return text;
    }
};

TEST_F(InflectedFormsTest, OnForANewUserBothBoxesAgreeReloadInPlaceAndAnOffIsKept) {
    // The file holds a hex-written width, a comment line and a size of 150, but no InflectedForms
    // line, so the box starts on.
    const QByteArray settings = "FormViewWidth=0x2D0\n; a note\nFontSizePercents=150\n";
    WriteIni(settings);
    auto view = Open(LongText());
    THtmlView* web = view->WebBrowser();
    for (QCheckBox* box : {view->cbInflectedForms, view->cbInflectedFormsNarrow}) {
        EXPECT_EQ(box->text(), QString::fromUtf8("Bøjede former"));
        EXPECT_TRUE(box->isChecked()) << "on while the file does not say otherwise";
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(box->toolTip(), QString::fromUtf8("Markerer også bøjede ord (vejen → vej) og "
                                                    "sammensatte ord (skolebussen → skole + bus)"));
    }
    // Right of "Skriftstørrelse" above the bar, clear of every control the design places.
    const QRect wide = view->cbInflectedForms->geometry();
    EXPECT_EQ(wide, QRect(120, 6, 150, 19));
    for (QWidget* w : QList<QWidget*>{view->lbTextSize, view->tbTextSize, view->btReset,
                                      view->btInsertText, view->lbFontSize}) {
        EXPECT_FALSE(wide.intersects(w->geometry())) << w->objectName().toStdString();
    }
    const QStringList linked = BaseFormLinks(web);
    // 800 base-form links, two on each of the 400 lines.
    EXPECT_EQ(linked.size(), 800);
    // Each link goes to the base word's id, shows the text as written and names the base word in
    // its title: butikken to butik (21), huset to hus (12).
    EXPECT_EQ(linked.mid(0, 2), (QStringList{"file:///21|butikken|butik", "file:///12|huset|hus"}));
    const auto wholeWords = Links(web, "a.wh:not(.bf)");
    EXPECT_EQ(ReadFile(IniPath()), "[SETTINGS]\n" + settings) << "opening writes nothing";

    web->page()->runJavaScript(
        "window.scrollTo(0,(document.documentElement.scrollHeight-innerHeight)*0.6)");
    ProcessEventsUntil([&] { return false; }, 300);
    const double place = ScrollPlace(web);
    ASSERT_NEAR(place, 0.6, 0.02);

    QTest::mouseClick(view->cbInflectedForms, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, view->cbInflectedForms->height() / 2));
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_FALSE(view->cbInflectedForms->isChecked());
    EXPECT_FALSE(view->cbInflectedFormsNarrow->isChecked());
    // Turning the box off appends exactly one line and keeps the rest.
    EXPECT_EQ(ReadFile(IniPath()), "[SETTINGS]\n" + settings + "InflectedForms=0\n");
    EXPECT_TRUE(BaseFormLinks(web).isEmpty());
    // "gik" is listed itself; the whole-word links are those of the page with base forms.
    EXPECT_EQ(Links(web, "a.wh"), wholeWords);
    EXPECT_TRUE(Styles(web).contains("font-size: 150%"));
    ProcessEventsUntil([&] { return false; }, 300);
    // The reload keeps the reader's place within 0.05.
    EXPECT_NEAR(ScrollPlace(web), place, 0.05);

    // A user who switched it off finds it off at the next start.
    view.reset();
    FKernel.reset();
    view = Open(LongText());
    web = view->WebBrowser();
    EXPECT_FALSE(view->cbInflectedForms->isChecked());
    EXPECT_TRUE(view->cbInflectedForms->isEnabled());
    EXPECT_TRUE(BaseFormLinks(web).isEmpty());

    // The narrow panel's box turns both on again.
    view->resize(280, 500);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->PanelNarrowWidth->isVisible(); }, 2000));
    QWidget* narrow = view->cbInflectedFormsNarrow;
    // The narrow box keeps its design place and does not overlap the controls next to it.
    EXPECT_EQ(narrow->geometry(), QRect(110, 9, 150, 20));
    EXPECT_FALSE(narrow->geometry().intersects(view->Button2->geometry()));
    EXPECT_FALSE(narrow->geometry().intersects(view->Label1->geometry()));
    QTest::mouseClick(narrow, Qt::LeftButton, Qt::NoModifier, QPoint(8, narrow->height() / 2));
    ASSERT_TRUE(WaitLoaded(*view));
    EXPECT_TRUE(view->cbInflectedForms->isChecked());
    EXPECT_EQ(BaseFormLinks(web), linked);
    // Turning it back on changes the saved line to 1 in place rather than adding a second line.
    EXPECT_TRUE(ReadFile(IniPath()).contains("\nInflectedForms=1\n"));
    EXPECT_FALSE(ReadFile(IniPath()).contains("InflectedForms=0"));
    EXPECT_TRUE(Kernel()->GetConfig().InflectedForms);
}

TEST_F(InflectedFormsTest, ASavedSwitchIsOnAtOnceAndAClickPlaysTheBaseWord) {
    FServer.SetResponse("/video/21.mp4",
                        THttpResponse::Make(200, "OK", ReadFile(quorvel::test::AvClip().Path)));
    parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
    // A saved on applies as soon as the view opens.
    WriteIni("InflectedForms=1\n");
    // The real text view and video window: the click goes through the navigation veto.
    TFormView view;
    view.Init(QString::fromUtf8("Han gik til butikken."), Kernel());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_TRUE(view.cbInflectedForms->isChecked());
    EXPECT_TRUE(view.cbInflectedFormsNarrow->isChecked());
    // "gik" is itself in the list, and "Han" and "til" are not, so only "butikken" gets a
    // base-form link.
    ASSERT_EQ(BaseFormLinks(view.WebBrowser()), QStringList{"file:///21|butikken|butik"});

    // The video window runs modally inside the click's handling: seen while it runs, freed after.
    QPointer<TFormVideo> video;
    bool seen = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<TFormVideo*>(w); v && v->isVisible()) {
                video = v;
                seen = true;
            }
        }
    });
    watcher.start(20);
    TMessageBoxes boxes;
    // The click must fetch the base word's clip 21, not one for "butikken".
    ClickLink(view.WebBrowser(), 1);
    // The clip plays to its end and the window closes itself.
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen && video.isNull(); }, 20000));
    EXPECT_EQ(FServer.Requests("/video/21.mp4").size(), 1);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join("|").toStdString();
    EXPECT_TRUE(view.isVisible());
}

// A press does not wait for the dictionary: while it loads, the page is shown without base
// forms and the box stays on; once it is in, the page gets them in place, unasked. Switched off
// meanwhile, the page stays plain.
TEST_F(InflectedFormsTest, ThePageDoesNotWaitForTheDictionaryAndGetsItsBaseFormsOnceItIsIn) {
    struct TRestore {
        // The destructor puts the dictionary path back even when an ASSERT ends the test early.
        QString Path = TBaseFormsDictionary::Path();
        ~TRestore() { TBaseFormsDictionary::SetPath(Path); }
    } restore;
    const QString real = TBaseFormsDictionary::Path();
    const QString text = LongText();
    const auto trie =
        quorvel::test::MakeTrie({{"hus", 12}, {"butik", 21}, {u"gå"_qs, 22}, {"gik", 23}});
    // The page without base forms, which is what the view shows until the dictionary is in.
    const QString plain = parts::TTextUtils::ConvertToHtml(text, *trie, true);
    for (const bool switchOff : {false, true}) {
        SCOPED_TRACE(switchOff ? "switched off while loading" : "left on");
        // A dictionary of its own: its load has not started yet.
        const QString dictionary = quorvel::test::MakeTempDir("dict") + "/da_DK";
        for (const char* ext : {".aff", ".dic"}) {
            // Links to the real dictionary files under a new path, so a fresh load is needed for
            // this path.
            ASSERT_TRUE(QFile::link(real + ext, dictionary + ext));
        }
        TBaseFormsDictionary::SetPath(dictionary);
        // A file holding only a comment line counts as a new user, with the box on by default.
        WriteIni("; new\n");
        auto view = std::make_unique<TTestFormView>();
        view->Init(text, Kernel());
        // Init starts the load and returns before it ends, so the first page is the plain one.
        EXPECT_TRUE(TBaseFormsDictionary::LoadStarted());
        EXPECT_FALSE(TBaseFormsDictionary::Ready()) << "the view did not wait";
        EXPECT_EQ(view->LastHtmlTemplate(), plain);
        for (QCheckBox* box : {view->cbInflectedForms, view->cbInflectedFormsNarrow}) {
            EXPECT_TRUE(box->isChecked());
            EXPECT_TRUE(box->isEnabled());
        }
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        if (switchOff) {
            // Turned off while the dictionary is still loading.
            view->cbInflectedForms->click();
        }
        ASSERT_TRUE(ProcessEventsUntil([] { return TBaseFormsDictionary::Ready(); }, 30000));
        QTest::qWait(100);  // the load's notice
        // Once the dictionary is in, a view left on reloads with base forms; one turned off keeps
        // the plain page.
        ASSERT_TRUE(WaitLoaded(*view));
        if (switchOff) {
            EXPECT_EQ(view->LastHtmlTemplate(), plain);
            EXPECT_TRUE(BaseFormLinks(view->WebBrowser()).isEmpty());
            EXPECT_FALSE(view->cbInflectedForms->isChecked());
        } else {
            EXPECT_NE(view->LastHtmlTemplate(), plain);
            EXPECT_EQ(BaseFormLinks(view->WebBrowser()).size(), 800)
                << "butikken and huset on each line";
            EXPECT_TRUE(view->cbInflectedForms->isChecked());
        }
    }
    // A text that base forms do not change is not loaded again when they come.
    const QString dictionary = quorvel::test::MakeTempDir("dict") + "/da_DK";
    for (const char* ext : {".aff", ".dic"}) {
        ASSERT_TRUE(QFile::link(real + ext, dictionary + ext));
    }
    TBaseFormsDictionary::SetPath(dictionary);
    WriteIni("; new\n");
    // "et hus" has no inflected or compound word, so a page with base forms would be the same as
    // the plain one.
    auto view = Open("et hus");
    const int loads = view->WebBrowser()->LoadsStarted();
    ASSERT_TRUE(ProcessEventsUntil([] { return TBaseFormsDictionary::Ready(); }, 30000));
    QTest::qWait(300);
    // No second load once the dictionary comes.
    EXPECT_EQ(view->WebBrowser()->LoadsStarted(), loads);
    EXPECT_TRUE(view->cbInflectedForms->isChecked());
}

TEST_F(InflectedFormsTest, WithoutTheDictionaryTheBoxIsDisabledAndThePageIsPlain) {
    struct TRestore {
        QString Path = TBaseFormsDictionary::Path();
        ~TRestore() { TBaseFormsDictionary::SetPath(Path); }
    } restore;
    // An empty folder: no dictionary can be loaded from this path.
    TBaseFormsDictionary::SetPath(quorvel::test::MakeTempDir("nodict") + "/da_DK");
    const QString text = QString::fromUtf8("Han gik til butikken og huset.");
    const auto trie =
        quorvel::test::MakeTrie({{"hus", 12}, {"butik", 21}, {u"gå"_qs, 22}, {"gik", 23}});
    // Switched on by the user, and on as a new user's default.
    for (const QByteArray& ini : {QByteArray("InflectedForms=1\n"), QByteArray("; new\n")}) {
        SCOPED_TRACE(ini.toStdString());
        WriteIni(ini);
        auto view = Open(text);
        for (QCheckBox* box : {view->cbInflectedForms, view->cbInflectedFormsNarrow}) {
            EXPECT_FALSE(box->isEnabled());
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(box->toolTip(),
                      QString::fromUtf8("Den danske ordbog til bøjede former "
                                        "(pakken hunspell-da) kunne ikke indlæses."));
        }
        // The page is exactly the plain conversion of the text.
        EXPECT_EQ(view->LastHtmlTemplate(), parts::TTextUtils::ConvertToHtml(text, *trie, true));
        EXPECT_TRUE(BaseFormLinks(view->WebBrowser()).isEmpty());
        // Only "gik" is a whole word of the list: "butikken" and "huset" are not, and "huse" has
        // id 0.
        EXPECT_EQ(Links(view->WebBrowser(), "a.wh").size(), 1);
        // The saved choice is left alone, so it applies again once the dictionary can be loaded.
        EXPECT_EQ(ReadFile(IniPath()), "[SETTINGS]\n" + ini) << "the choice is kept";
    }
}

TEST(FormViewPageTest, FontSizeIsRoundedHalfToEvenEverywhereInThePage) {
    // Two upper-case placeholders and one lower-case one: only the upper-case spelling is
    // replaced.
    const QString page = "a $$QUORVEL_FONT_SIZE$$% b $$QUORVEL_FONT_SIZE$$ $$quorvel_font_size$$";
    // Halves go to the even neighbour (12.5 to 12, 13.5 to 14, 499.5 to 500), and 100.49 rounds
    // down to 100.
    for (const auto& [size, text] : QList<QPair<float, QString>>{
             {12.5f, "12"}, {13.5f, "14"}, {10, "10"}, {499.5f, "500"}, {100.49f, "100"}}) {
        EXPECT_EQ(TFormView::ApplyFontSize(page, size),
                  "a " + text + "% b " + text + " $$quorvel_font_size$$");
    }
}

// A kernel that fetched the sample library's word list from server.
std::shared_ptr<IKernel> SampleKernel(THttpTestServer& server) {
    QFile tsv(QString(QUORVEL_SOURCE_DIR) + "/sample/words.tsv");
    EXPECT_TRUE(tsv.open(QIODevice::ReadOnly));
    QList<QPair<int, QString>> words;
    // Lines are "id<tab>text"; lines starting with '#' or without exactly one tab are skipped.
    for (const QString& line : QString::fromUtf8(tsv.readAll()).split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() == 2 && !line.startsWith('#')) {
            words.append({parts[0].toInt(), parts[1]});
        }
    }
    // More than 100 words, or the sample list was not read.
    EXPECT_GT(words.size(), 100);
    server.SetResponse("/video/velko_video.js", THttpResponse::Make(200, "OK", WordList(words)));
    auto kernel = std::make_shared<TKernel>(server.BaseUrl());
    // The word list must be loaded before the kernel is handed to a view.
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    return kernel;
}

QString SampleText() {
    return QString::fromUtf8(ReadFile(QString(QUORVEL_SOURCE_DIR) + "/sample/eksempel.txt"));
}

// The sample library's word list and text, as a new user sees them: with "Bøjede former" on, in
// the wide and the narrow window, then with it turned off. Shots of the display with the box on
// at QUORVEL_SCREENSHOT_INFLECTED + "-wide.png" and "-narrow.png", and off at QUORVEL_SCREENSHOT.
TEST(FormViewScreenTest, SampleTextWithItsHighlights) {
    THttpTestServer server;
    // The dictionary is in, as once the pointer has passed over the small window.
    qv::TBaseFormsDictionary::Get();
    TFormView view;
    view.Init(SampleText(), SampleKernel(server));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The sample page gets up to 60 s to load.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    ASSERT_TRUE(view.cbInflectedForms->isChecked()) << "on for a new user";
    const QStringList linked = BaseFormLinks(view.WebBrowser());
    EXPECT_GE(linked.size(), 5) << linked.join(", ").toStdString();
    // Base forms and compounds: the links that the box adds.
    const qsizetype added = Links(view.WebBrowser(), "a.bf,a.cp").size();
    const qsizetype all = Links(view.WebBrowser(), "a.wh").size();
    const QString shot = qEnvironmentVariable("QUORVEL_SCREENSHOT_INFLECTED");
    // Screenshot does nothing for an empty path, so an unset variable skips both shots.
    Screenshot(shot.isEmpty() ? shot : shot + "-wide.png");
    // 270 is at or below 280, so the narrow panel shows.
    view.resize(270, 420);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.PanelNarrowWidth->isVisible(); }, 2000));
    EXPECT_TRUE(view.cbInflectedFormsNarrow->isChecked());
    Screenshot(shot.isEmpty() ? shot : shot + "-narrow.png");

    view.resize(718, 522);
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.PanelMain->isVisible(); }, 2000));
    QTest::mouseClick(view.cbInflectedForms, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, view.cbInflectedForms->height() / 2));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    const qsizetype plain = Links(view.WebBrowser(), "a.wh").size();
    EXPECT_GT(plain, 40);
    // Turning the box off must remove exactly the added links and leave the plain ones.
    EXPECT_EQ(all, plain + added);
    Screenshot(qEnvironmentVariable("QUORVEL_SCREENSHOT"));
}

}  // namespace
