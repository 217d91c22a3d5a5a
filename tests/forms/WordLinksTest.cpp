// The text view's links of compounds ("file:///31+32") and of inflected forms with several base
// words ("file:///41,42"): what a click, the word's menu and the keyboard play.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "FormViewFixture.h"
#include "ViewProbe.h"
#include "forms/WordAddress.h"
#include "parts/TextUtils.h"
#include "support/Clips.h"

using namespace qv;
using quorvel::test::ActionTexts;
using quorvel::test::ClickLink;
using quorvel::test::ElementCentre;
using quorvel::test::FocusedWord;
using quorvel::test::InputTarget;
using quorvel::test::Links;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::RightClick;
using quorvel::test::RunJs;
using quorvel::test::Screenshot;
using quorvel::test::THttpResponse;
using quorvel::test::TMessageBoxes;
using quorvel::test::TTestFormView;
using quorvel::test::WordList;

namespace {

using TPlays = QList<QStringList>;
using TPlayback = TFormVideo::TPlayback;

TEST(WordAddressTest, SequencesAlternativesAndWordsAndNothingForAnythingElse) {
    using K = TWordAddress::TKind;
    // Kind, Ids and Played are read only when Valid is true; the invalid cases leave them
    // default-built.
    struct TCase {
        QString Rest;
        bool Valid;
        K Kind;
        QStringList Ids;
        QStringList Played;
    };
    const QList<TCase> cases = {
        {"12", true, K::Word, {"12"}, {"12"}},
        {"-7", true, K::Word, {"-7"}, {"-7"}},
        {"31+32", true, K::Sequence, {"31", "32"}, {"31", "32"}},
        {"1+2+3", true, K::Sequence, {"1", "2", "3"}, {"1", "2", "3"}},
        {"41,42", true, K::Alternatives, {"41", "42"}, {"41"}},
        {"5,6,7", true, K::Alternatives, {"5", "6", "7"}, {"5"}},
        {"", false, {}, {}, {}},
        {"+", false, {}, {}, {}},
        {"31+", false, {}, {}, {}},
        {"+31", false, {}, {}, {}},
        {"31++32", false, {}, {}, {}},
        {",41", false, {}, {}, {}},
        {"41,", false, {}, {}, {}},
        {"31+32,41", false, {}, {}, {}},
        {"3a", false, {}, {}, {}},
        {"abc", false, {}, {}, {}},
        {"-", false, {}, {}, {}},
        {"1-2", false, {}, {}, {}},
        {" 12", false, {}, {}, {}},
        {"12/", false, {}, {}, {}},
        {QString::fromUtf8("１２"), false, {}, {}, {}},  // digits, but not ASCII ones
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rest.toStdString());
        const auto address = TWordAddress::Parse(c.Rest);
        // ASSERT stops the test at the first wrong validity, so the next lines never dereference
        // an empty optional.
        ASSERT_EQ(address.has_value(), c.Valid);
        if (address) {
            EXPECT_EQ(address->Kind, c.Kind);
            EXPECT_EQ(address->Ids, c.Ids);
            EXPECT_EQ(address->Played(), c.Played);
        }
    }
}

// A word list with a compound's parts and an inflected form's base words.
class WordLinksTest : public quorvel::test::FormViewTest {
  protected:
    // Serves a word list that maps ids to words through the fixture's server: 12 hus, 31 skole, 32
    // bus, 41 vej, 42 veje and 43 R&B. These are the names that the word menus show below.
    void SetUp() override {
        FServer.SetResponse("/video/velko_video.js", THttpResponse::Make(200, "OK",
                                                                         WordList({{12, "hus"},
                                                                                   {31, "skole"},
                                                                                   {32, "bus"},
                                                                                   {41, "vej"},
                                                                                   {42, "veje"},
                                                                                   {43, "R&B"}})));
    }

    // The page as the conversion writes such links, with malformed ones after them.
    static QByteArray Page() {
        // Links 0 to 3 are well formed: a compound 31+32, alternatives 41,42, a plain word 12, and
        // alternatives 41,43 whose second name holds an "&". Links 4 to 9 carry the same kinds of
        // broken addresses that the Parse table rejects. Their order is the index order the tests
        // use.
        return QByteArray(
            "<body><a href=\"file:///31+32\" class=\"wh cp\" title=\"skole + bus\">skolebussen</a> "
            "ad <a href=\"file:///41,42\" class=\"wh bf\" title=\"vej, veje\">vejen</a> til "
            "<a href=\"file:///12\" class=\"wh\">huset</a>, "
            "<a href=\"file:///41,43\" class=\"wh bf\" title=\"vej, R&amp;B\">x</a><br/>"
            "<a href=\"file:///31++32\" class=\"wh cp\">a</a> "
            "<a href=\"file:///+31\" class=\"wh cp\">b</a> "
            "<a href=\"file:///41,\" class=\"wh bf\">c</a> "
            "<a href=\"file:///3a\" class=\"wh\">d</a> "
            "<a href=\"file:///31+32,41\" class=\"wh cp\">e</a> "
            "<a href=\"file:///\" class=\"wh\">f</a></body>");
    }
    // The index, among the "a.wh" links of Page(), of the first malformed one; the malformed loops
    // run from here to 10.
    static constexpr int kMalformedFrom = 4;

    // Opens a view on "et hus" and then replaces what it shows with Page(). The check for ten
    // links guards every index the tests pass to ClickLink and ElementCentre.
    std::unique_ptr<TTestFormView> OpenPage() {
        auto view = Open("et hus");
        view->WebBrowser()->LoadFromUtf8(Page());
        EXPECT_TRUE(WaitLoaded(*view));
        EXPECT_EQ(Links(view->WebBrowser(), "a.wh").size(), 10);
        return view;
    }
};

// A saved SlowMotion=1 makes a click play as saved. Playbacks then read {true, false}, where the
// first field is slow playing, as the menu cases' "Afspil langsomt" item shows.
TEST_F(WordLinksTest, ARealClickPlaysACompoundsPartsInOrderTheFirstBaseWordAndMalformedNothing) {
    WriteIni("SlowMotion=1\n");
    auto view = OpenPage();
    THtmlView* web = view->WebBrowser();
    const QString url = RunJs(web, "document.URL").toString();
    struct TCase {
        int Link;
        TPlays Videos;
    };
    const QList<TCase> cases = {
        {0, {{"31", "32"}}},
        {1, {{"41"}}},
        {2, {{"12"}}},
        {3, {{"41"}}},
        {4, {}},
        {5, {}},
        {6, {}},
        {7, {}},
        {8, {}},
        {9, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Link);
        view->Videos.clear();
        view->Playbacks.clear();
        ClickLink(web, c.Link);
        // The wait is short when nothing should play, because the wait is expected to time out
        // then. It still lasts long enough for a wrongly started play to show up in Videos.
        ProcessEventsUntil([&] { return !view->Videos.isEmpty(); },
                           c.Videos.isEmpty() ? 500 : 5000);
        EXPECT_EQ(view->Videos, c.Videos);
        if (!c.Videos.isEmpty()) {
            // Only checked when something played, since nothing is recorded for a malformed link.
            EXPECT_EQ(view->Playbacks, (QList<TPlayback>{TPlayback{true, false}})) << "as saved";
        }
        EXPECT_EQ(RunJs(web, "document.URL").toString(), url) << "the page stays";
    }
    EXPECT_TRUE(view->isVisible());
}

// Watches for a popup menu: keeps its texts and whether it is the word's menu, then does what
// the test asks with it.
class TMenuWatcher {
  public:
    // A 20 ms timer polls the active popup. Only the first visible menu is handled, until Seen is
    // cleared again, so each test clears Seen before it opens the next menu. WordMenu is true only
    // when the popup is the view's own LinkMenu; the page's built-in menu leaves it false.
    TMenuWatcher(TFormView& view, std::function<void(QMenu*)> act)
        : FView(view), FAct(std::move(act)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || !Seen.isEmpty()) {
                return;
            }
            // Seen is filled before FAct runs, so FAct may close the menu without losing its
            // texts.
            Seen = ActionTexts(menu);
            WordMenu = menu == FView.LinkMenu();
            FAct(menu);
        });
        FTimer.start(20);
    }
    void SetAct(std::function<void(QMenu*)> act) { FAct = std::move(act); }
    QStringList Seen;
    bool WordMenu = false;

  private:
    // A reference to the view: each watcher is declared after its view, so it is destroyed first
    // and its timer stops before the view goes.
    TFormView& FView;
    std::function<void(QMenu*)> FAct;
    QTimer FTimer;
};

// The play items that open every word menu. A word with parts or base words adds a separator, read
// as "", and then one item per name.
const QStringList kPlayItems = {"Afspil", "Afspil langsomt", "Afspil spejlvendt",
                                QString::fromUtf8("Afspil sætningen")};

// The page as the conversion makes it for a new user ("Bøjede former" on): a compound leads to
// its parts and an inflected form to its likeliest base word; the compound's menu names its
// parts. Shots of the page and of the menu at QUORVEL_SCREENSHOT_WORDLINKS + ".png" and
// "-menu.png".
TEST_F(WordLinksTest, OnTheConvertedPageACompoundPlaysItsPartsAndVejenPlaysVej) {
    // Empty settings stand for a new user; the next assertion relies on "Bøjede former" being on
    // by default.
    WriteIni("");  // a new user's settings
    auto view = Open(QString::fromUtf8("Skolebussen kørte ad vejen til huset."));
    THtmlView* web = view->WebBrowser();
    ASSERT_TRUE(view->cbInflectedForms->isChecked());
    // One line per word link, "href|class|text|title", so that the links the conversion wrote can
    // be compared as plain strings.
    const QString links =
        RunJs(web,
              "Array.from(document.querySelectorAll('a.wh')).map(a=>a.getAttribute('href')+'|'+"
              "a.className+'|'+a.textContent+'|'+a.title).join('\\n')")
            .toString();
    const QStringList shown = links.split('\n');
    ASSERT_EQ(shown.size(), 3) << links.toStdString();
    EXPECT_EQ(shown[0], "file:///31+32|wh cp|Skolebussen|skole + bus");
    // Only the start is fixed: the link of "vejen" must begin with 41, either alone or as the
    // first alternative, and show "vej" first in its title.
    EXPECT_TRUE(shown[1].startsWith("file:///41")) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains("|wh bf|vejen|vej")) << shown[1].toStdString();
    EXPECT_TRUE(shown[2].startsWith("file:///12|wh bf|huset|hus")) << shown[2].toStdString();
    // Compound links, class "cp", are told apart by a dashed underline.
    EXPECT_TRUE(RunJs(web,
                      "getComputedStyle(document.querySelector('a.cp'))"
                      ".textDecorationStyle")
                    .toString() == "dashed");
    const QString shots = qEnvironmentVariable("QUORVEL_SCREENSHOT_WORDLINKS");
    // The suffix is added only when the variable is set, so an unset variable passes an empty name
    // on.
    Screenshot(shots.isEmpty() ? shots : shots + ".png");

    // What a plain click on links 0 to 2 should play: both parts of the compound, the first base
    // word of "vejen", and "hus".
    const QList<TPlays> plays = {{{"31", "32"}}, {{"41"}}, {{"12"}}};
    for (int link = 0; link < 3; ++link) {
        SCOPED_TRACE(link);
        view->Videos.clear();
        ClickLink(web, link);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Videos.isEmpty(); }, 5000));
        EXPECT_EQ(view->Videos, plays[link]);
    }

    // The last action of the compound's menu is its last part, "bus", so choosing it must play
    // only 32.
    TMenuWatcher watcher(*view, [&](QMenu* menu) {
        Screenshot(shots.isEmpty() ? shots : shots + "-menu.png");
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(menu->actions().last()).center());
    });
    view->Videos.clear();
    RightClick(web, ElementCentre(web, 0, "a.wh"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Videos.isEmpty(); }, 10000));
    EXPECT_TRUE(watcher.WordMenu);
    // The four play items, the separator, then the compound's parts in order.
    EXPECT_EQ(watcher.Seen, (kPlayItems + QStringList{"", "skole", "bus"}));
    EXPECT_EQ(view->Videos, TPlays{{"32"}});
}

TEST_F(WordLinksTest, TheMenuOffersEachPartAndEachBaseWordByNameAndPlaysTheOneChosen) {
    // Slow motion and mirroring are both saved, but the menu's first three items play with only
    // their own setting. Item 0 therefore plays plainly, item 1 only slowly, and item 2 only
    // mirrored.
    WriteIni("SlowMotion=1\nMirror=1\n");
    auto view = OpenPage();
    THtmlView* web = view->WebBrowser();
    // The first compound menu with its parts is photographed at QUORVEL_SCREENSHOT_WORDMENU.
    QString shot = qEnvironmentVariable("QUORVEL_SCREENSHOT_WORDMENU");
    // Shared with the watcher's callback and set before each right click: an index into the menu's
    // actions, or -1 for Escape.
    int item = -1;
    TMenuWatcher watcher(*view, [&](QMenu* menu) {
        // Taken once, on the first case that chooses item 5 in the word menu, which is the
        // compound's first part; clearing shot skips every later case.
        if (!shot.isEmpty() && item == 5 && menu == view->LinkMenu()) {
            Screenshot(shot);
            shot.clear();
        }
        if (item < 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else {
            // The separator is action 4, so 5 and 6 are the first and second names.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(menu->actions()[item]).center());
        }
    });
    struct TCase {
        int Link;
        int Item;  // index among the menu's actions, the separator counted; -1: Esc
        QStringList Items;
        TPlays Videos;
        QList<TPlayback> Playbacks;
    };
    const QStringList compound = kPlayItems + QStringList{"", "skole", "bus"};
    const QStringList bases = kPlayItems + QStringList{"", "vej", "veje"};
    // "R&&B" is the menu text for the name "R&B", because a single "&" in a QMenu action text
    // marks a shortcut letter and is not shown.
    const QList<TCase> cases = {
        // The whole compound, as a click plays it but once slowly or mirrored.
        {0, 0, compound, {{"31", "32"}}, {{false, false}}},
        {0, 1, compound, {{"31", "32"}}, {{true, false}}},
        {0, 2, compound, {{"31", "32"}}, {{false, true}}},
        // One part alone.
        {0, 5, compound, {{"31"}}, {{false, false}}},
        {0, 6, compound, {{"32"}}, {{false, false}}},
        {0, -1, compound, {}, {}},
        // The likeliest base word, or the one chosen.
        {1, 0, bases, {{"41"}}, {{false, false}}},
        {1, 6, bases, {{"42"}}, {{false, false}}},
        {1, 5, bases, {{"41"}}, {{false, false}}},
        // A plain word keeps its four items; a name with "&" keeps it.
        {2, 2, kPlayItems, {{"12"}}, {{false, true}}},
        {3, 6, kPlayItems + QStringList{"", "vej", "R&&B"}, {{"43"}}, {{false, false}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString("link %1 item %2").arg(c.Link).arg(c.Item).toStdString());
        view->Videos.clear();
        view->Playbacks.clear();
        watcher.Seen.clear();
        item = c.Item;
        RightClick(web, ElementCentre(web, c.Link, "a.wh"));
        // Waiting for Seen proves the menu opened, even in the Escape case where nothing plays.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.Seen.isEmpty(); }, 10000));
        EXPECT_TRUE(watcher.WordMenu);
        EXPECT_EQ(watcher.Seen, c.Items);
        // After Escape a full 300 ms passes with no play; otherwise the wait ends at the first
        // play.
        ProcessEventsUntil([&] { return !view->Videos.isEmpty(); },
                           c.Videos.isEmpty() ? 300 : 5000);
        EXPECT_EQ(view->Videos, c.Videos);
        EXPECT_EQ(view->Playbacks, c.Playbacks);
    }

    // A malformed address is no word: the page's own menu, and nothing plays.
    for (int link = kMalformedFrom; link < 10; ++link) {
        SCOPED_TRACE(link);
        view->Videos.clear();
        watcher.Seen.clear();
        item = -1;
        RightClick(web, ElementCentre(web, link, "a.wh"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.Seen.isEmpty(); }, 10000));
        EXPECT_FALSE(watcher.WordMenu);
        EXPECT_EQ(watcher.Seen.size(), 2) << watcher.Seen.join("|").toStdString();
    }
    // Always waits the full 300 ms, so a late play from any malformed link would still be caught
    // below.
    ProcessEventsUntil([&] { return false; }, 300);
    EXPECT_TRUE(view->Videos.isEmpty());
}

// The real video window: a click on a compound fetches and plays its parts in order in one
// window, which closes itself after the last.
TEST_F(WordLinksTest, AClickOnACompoundPlaysBothSignsInOneVideoWindow) {
    // Both parts are served the same clip, so the test needs only one media file.
    for (const char* id : {"31", "32"}) {
        FServer.SetResponse("/video/" + QByteArray(id) + ".mp4",
                            THttpResponse::Make(200, "OK", ReadFile(quorvel::test::AvClip().Path)));
    }
    parts::TTextUtils::SetServerUrl(FServer.BaseUrl());
    WriteIni("");
    // A plain TFormView, not the test view, so a click opens a real TFormVideo window in place of
    // recording into Videos.
    TFormView view;
    view.Init(QString::fromUtf8("Skolebussen kom."), Kernel());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));
    ASSERT_EQ(Links(view.WebBrowser(), "a.cp").value(0).first, "file:///31+32");

    // Collects the text of any message box shown during the play; the test expects none.
    TMessageBoxes boxes;
    // QPointer turns null once a window is deleted, so a null last entry means the window has
    // closed and gone.
    QList<QPointer<TFormVideo>> seen;
    int played = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<TFormVideo*>(w); v && v->isVisible()) {
                if (!seen.contains(v)) {
                    seen << v;
                }
                // The highest play count seen while any window was visible: 2 means both parts
                // played in the same window.
                played = std::max(played, v->Plays());
            }
        }
    });
    watcher.start(20);
    ClickLink(view.WebBrowser(), 0);
    // Waits until a window has appeared and its pointer has gone null; up to 30 s, because two
    // clips are fetched and played.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !seen.isEmpty() && !seen.last(); }, 30000))
        << "the window came and closed itself";
    EXPECT_EQ(seen.size(), 1) << "one window for the whole compound";
    EXPECT_EQ(played, 2);
    QList<QByteArray> clips;
    // Only the clip requests, in the order the server got them, so the parts are fetched in
    // sequence order.
    for (const auto& request : FServer.Requests()) {
        if (request.Target.endsWith(".mp4")) {
            clips << request.Target;
        }
    }
    EXPECT_EQ(clips, (QList<QByteArray>{"/video/31.mp4", "/video/32.mp4"}));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join("|").toStdString();
    // Each part is a sign seen, by its own name; the last one played is the newest.
    const QList<TRecentSigns::TSign> recent = {{"32", "bus"}, {"31", "skole"}};
    EXPECT_EQ(Kernel()->GetRecentSigns().Signs(), recent);
}

// Without the mouse: Tab to the compound, the menu key opens its menu, the arrows reach a part
// and Enter plays it.
TEST_F(WordLinksTest, TheMenuKeyOpensTheWordsMenuAndTheArrowsReachThePartsByName) {
    auto view = OpenPage();
    THtmlView* web = view->WebBrowser();
    // Keys must go to the widget that takes the view's input, which may be a focus proxy and not
    // the view itself.
    QWidget* keys = InputTarget(web);
    view->activateWindow();
    web->setFocus();
    QTest::keyClick(keys, Qt::Key_Tab);
    // FocusedWord is 0 when Tab has reached the first word link, the compound.
    ASSERT_TRUE(ProcessEventsUntil([&] { return FocusedWord(web) == 0; }, 5000));

    struct TCase {
        Qt::Key Open;
        Qt::KeyboardModifiers Mods;
        QList<Qt::Key> Travel;  // in the menu, before Enter
        TPlays Videos;
    };
    // Up from the top wraps to the last item; the separator is passed over.
    const QList<TCase> cases = {
        {Qt::Key_Menu, Qt::NoModifier, {Qt::Key_Up}, {{"32"}}},
        {Qt::Key_F10, Qt::ShiftModifier, {Qt::Key_Up, Qt::Key_Up}, {{"31"}}},
        {Qt::Key_Menu, Qt::NoModifier, {Qt::Key_Down}, {{"31", "32"}}},
    };
    QList<Qt::Key> travel;
    // Sends the travel keys and then Return to the open menu; travel is reset for each case before
    // the menu key is pressed.
    TMenuWatcher watcher(*view, [&](QMenu* menu) {
        for (const Qt::Key key : travel) {
            QTest::keyClick(menu, key);
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Videos.value(0).join("+").toStdString());
        view->Videos.clear();
        watcher.Seen.clear();
        travel = c.Travel;
        // Both the Menu key and Shift+F10 must open the word's menu for the focused link.
        QTest::keyClick(keys, c.Open, c.Mods);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !watcher.Seen.isEmpty(); }, 10000));
        EXPECT_TRUE(watcher.WordMenu);
        EXPECT_EQ(watcher.Seen, (kPlayItems + QStringList{"", "skole", "bus"}));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !view->Videos.isEmpty(); }, 5000));
        EXPECT_EQ(view->Videos, c.Videos);
        // The word has the keyboard again for the next menu.
        EXPECT_TRUE(
            ProcessEventsUntil([&] { return FocusedWord(web) == 0 && keys->hasFocus(); }, 5000));
    }
}

}  // namespace
