#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "core/ColorScheme.h"
#include "forms/AniIndicator.h"
#include "forms/DarkPage.h"
#include "forms/EnginePage.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/VideoSurround.h"
#include "parts/convert/PageFormat.h"
#include "player/AVView.h"
#include "support/HttpTestServer.h"
#include "support/PortalBus.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::Links;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::ReadFile;
using quorvel::test::RunJs;
using quorvel::test::Styles;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;
using quorvel::test::TPortalSettings;
using quorvel::test::TPrivateBus;

namespace {

constexpr uint kDark = 1;
constexpr uint kLight = 2;

// A colour as getComputedStyle writes it; a transparent one is what lies under it, given.
QColor CssColour(const QString& css, QColor under = Qt::white) {
    static const QRegularExpression rgb(R"(rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([0-9.]+))?\))");
    const QRegularExpressionMatch m = rgb.match(css);
    EXPECT_TRUE(m.hasMatch()) << css.toStdString();
    if (!m.hasMatch()) {
        return {};
    }
    if (!m.captured(4).isEmpty() && m.captured(4).toDouble() == 0) {
        return under;
    }
    return QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the engine shows: the page's background, its text colour, and for each link style (plain,
// base form, compound) that the page holds its text colour, highlight and underline style.
struct TShownColours {
    QColor Page;
    QColor Text;
    struct TLink {
        QString Name;
        QColor Colour;
        QColor Highlight;
        QString Underline;
    };
    QList<TLink> Links;
};

TShownColours ShownColours(THtmlView* view) {
    const QJsonObject read =
        QJsonDocument::fromJson(
            RunJs(view,
                  "JSON.stringify((function(){function c(e,p){return getComputedStyle(e)[p];}"
                  "var r={page:c(document.documentElement,'backgroundColor'),"
                  "text:c(document.querySelector('.txt')||document.body,'color'),links:[]};"
                  "['a.wh:not(.bf):not(.cp)','a.wh.bf','a.wh.cp'].forEach(function(s){"
                  "var a=document.querySelector(s);r.links.push(a?[s,c(a,'color'),"
                  "c(a,'backgroundColor'),c(a,'textDecorationStyle')]:[s]);});return r;})())")
                .toString()
                .toUtf8())
            .object();
    TShownColours shown;
    shown.Page = CssColour(read["page"].toString());
    shown.Text = CssColour(read["text"].toString());
    for (const QJsonValue& link : read["links"].toArray()) {
        const QJsonArray a = link.toArray();
        if (a.size() == 4) {
            shown.Links.append({a[0].toString(), CssColour(a[1].toString()),
                                CssColour(a[2].toString(), shown.Page), a[3].toString()});
        }
    }
    return shown;
}

bool PageIsDark(THtmlView* view) {
    return Luminance(ShownColours(view).Page) < 0.05;
}

// A page as the conversion writes it, with a word of each link style (the compound's rule as
// the conversion writes it beside the base forms' one).
QByteArray ThreeLinkStylesPage() {
    using namespace parts::convert;
    QString page = QString::fromUtf16(kPageHead) + QString::fromUtf16(kBaseFormRule) +
                   QStringLiteral(".cp {  text-decoration: underline dashed; }") +
                   QString::fromUtf16(kPageHeadEnd);
    page.replace(QStringLiteral("$$QUORVEL_FONT_SIZE$$"), QStringLiteral("300"));
    page += QString::fromUtf8(
        "Et <a href=\"file:///1\" class=\"wh\">hus</a> med "
        "<a href=\"file:///2\" class=\"wh bf\" title=\"hus\">husene</a> og en "
        "<a href=\"file:///3\" class=\"wh cp\" title=\"skole + bus\">skolebus</a>.<br/>"
        "Almindelig tekst uden ord.");
    page += QString::fromUtf16(kPageSuffix);
    return page.toUtf8();
}

// A PNG of the whole display at path, when path is given.
void Screenshot(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    ProcessEventsUntil([] { return false; }, 1000);  // let the windows paint
    QProcess sh;
    sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", path});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
}

class DarkPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FBus.IsUp());
        FPortal = std::make_unique<TPortalSettings>(FBus, kDark);
        FScheme = std::make_unique<TColorScheme>(FBus.Connect());
        ASSERT_TRUE(ProcessEventsUntil([&] { return FScheme->PortalAnswered(); }));
        ASSERT_TRUE(FScheme->IsDark());
    }

    TPrivateBus FBus;
    std::unique_ptr<TPortalSettings> FPortal;
    std::unique_ptr<TColorScheme> FScheme;
};

// Each link style keeps its words readable on its highlight (WCAG AA, 4.5:1), the highlight
// stands out from the dark page (3:1), the three still differ by their underline, and the page
// follows the desktop back and forth while it is shown, its document untouched. A shot of the
// display at QUORVEL_SCREENSHOT_DARK_LINKS.
TEST_F(DarkPageTest, LinkStylesStayReadableAndApartAndFollowAChange) {
    THtmlView view;
    TDarkPage* dark = TDarkPage::Follow(&view, *FScheme);
    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.LoadFromUtf8(TEnginePage::Prepare(ThreeLinkStylesPage()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.IsBusy(); }, 60000));
    EXPECT_TRUE(dark->IsDark());
    const QString documentDark = RunJs(&view, "document.documentElement.outerHTML").toString();

    const TShownColours shown = ShownColours(&view);
    EXPECT_LT(Luminance(shown.Page), 0.05) << qPrintable(shown.Page.name());
    EXPECT_GE(Contrast(shown.Text, shown.Page), 7.0) << qPrintable(shown.Text.name());
    ASSERT_EQ(shown.Links.size(), 3);
    QSet<QString> underlines;
    for (const TShownColours::TLink& link : shown.Links) {
        SCOPED_TRACE(link.Name.toStdString());
        EXPECT_GE(Contrast(link.Colour, link.Highlight), 4.5)
            << qPrintable(link.Colour.name()) << " on " << qPrintable(link.Highlight.name());
        EXPECT_GE(Contrast(link.Highlight, shown.Page), 3.0) << qPrintable(link.Highlight.name());
        underlines.insert(link.Underline);
    }
    EXPECT_EQ(underlines, (QSet<QString>{"solid", "dotted", "dashed"}));
    Screenshot(qEnvironmentVariable("QUORVEL_SCREENSHOT_DARK_LINKS"));

    // Light: the page's own yellow and white again, without a load.
    const int loads = view.LoadsStarted();
    FPortal->SetScheme(kLight);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !PageIsDark(&view); }));
    const TShownColours light = ShownColours(&view);
    EXPECT_EQ(light.Page, QColor(Qt::white));
    for (const TShownColours::TLink& link : light.Links) {
        EXPECT_EQ(link.Highlight, QColor(Qt::yellow)) << link.Name.toStdString();
    }
    EXPECT_EQ(RunJs(&view, "document.documentElement.outerHTML").toString(), documentDark);

    FPortal->SetScheme(kDark);
    ASSERT_TRUE(ProcessEventsUntil([&] { return PageIsDark(&view); }));
    EXPECT_EQ(view.LoadsStarted(), loads);
    // A page loaded afterwards comes dark from its start.
    view.LoadFromUtf8(TEnginePage::Prepare(ThreeLinkStylesPage()));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.IsBusy(); }, 60000));
    EXPECT_TRUE(PageIsDark(&view));
    EXPECT_EQ(view.page()->backgroundColor(), TDarkPage::kBackground);
}

std::shared_ptr<IKernel> SampleKernel(THttpTestServer& server) {
    QStringList items;
    for (const QString& line :
         QString::fromUtf8(ReadFile(QString(QUORVEL_SOURCE_DIR) + "/sample/words.tsv"))
             .split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() == 2 && !line.startsWith('#')) {
            items << QString("\"%1:%2\"").arg(parts[0], parts[1]);
        }
    }
    server.SetResponse(
        "/video/velko_video.js",
        THttpResponse::Make(
            200, "OK",
            ("SignWordArray=[" + items.join(",") + "];CallBackFromWordsFile();").toUtf8()));
    auto kernel = std::make_shared<TKernel>(server.BaseUrl());
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    return kernel;
}

// The text view with the program's scheme: the sample text comes dark, and the page the
// conversion wrote is the same document in both schemes. A shot of the display at
// QUORVEL_SCREENSHOT_DARK.
TEST_F(DarkPageTest, TheTextViewShowsTheSampleTextDarkWithItsPageUnchanged) {
    TColorScheme::UseInstance(FScheme.get());
    struct TRestore {
        ~TRestore() { TColorScheme::UseInstance(nullptr); }
    } restore;
    THttpTestServer server;
    // The page with its base forms from the start.
    qv::TBaseFormsDictionary::Get();
    TFormView view;
    view.Init(QString::fromUtf8(ReadFile(QString(QUORVEL_SOURCE_DIR) + "/sample/eksempel.txt")),
              SampleKernel(server));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    ASSERT_TRUE(PageIsDark(view.WebBrowser()));
    EXPECT_GT(Links(view.WebBrowser(), "a.wh").size(), 40);
    const TShownColours shown = ShownColours(view.WebBrowser());
    ASSERT_FALSE(shown.Links.isEmpty());
    EXPECT_GE(Contrast(shown.Links[0].Colour, shown.Links[0].Highlight), 4.5);
    Screenshot(qEnvironmentVariable("QUORVEL_SCREENSHOT_DARK"));

    const QString document =
        RunJs(view.WebBrowser(), "document.documentElement.outerHTML").toString();
    const QString styles = Styles(view.WebBrowser());
    const QString template_ = view.LastHtmlTemplate();
    FPortal->SetScheme(kLight);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !PageIsDark(view.WebBrowser()); }));
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.documentElement.outerHTML").toString(), document);
    EXPECT_EQ(Styles(view.WebBrowser()), styles);
    // Shown again in light, the same text gives the same page.
    view.InsertText(
        QString::fromUtf8(ReadFile(QString(QUORVEL_SOURCE_DIR) + "/sample/eksempel.txt")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    EXPECT_EQ(view.LastHtmlTemplate(), template_);
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.documentElement.outerHTML").toString(), document);
}

// The video window's surround and its waiting dots take the page's colours and follow a change.
// Shots of the display at QUORVEL_SCREENSHOT_VIDEO_SURROUND + "-dark.png" and "-light.png".
TEST_F(DarkPageTest, TheVideoWindowsSurroundFollows) {
    TColorScheme::UseInstance(FScheme.get());
    struct TRestore {
        ~TRestore() { TColorScheme::UseInstance(nullptr); }
    } restore;
    TFormVideo window(nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto surround = [&] { return window.View()->grab().toImage().pixelColor(5, 5); };
    auto dots = [&] { return window.AniIndicator()->palette().color(QPalette::WindowText); };
    EXPECT_EQ(surround(), TVideoSurround::kDarkSurround);
    EXPECT_GE(Contrast(dots(), TVideoSurround::kDarkSurround), 4.5);
    const QString shots = qEnvironmentVariable("QUORVEL_SCREENSHOT_VIDEO_SURROUND");
    Screenshot(shots.isEmpty() ? shots : shots + "-dark.png");

    FPortal->SetScheme(kLight);
    ASSERT_TRUE(ProcessEventsUntil([&] { return surround() == TVideoSurround::kLightSurround; }));
    EXPECT_GE(Contrast(dots(), TVideoSurround::kLightSurround), 4.5);
    Screenshot(shots.isEmpty() ? shots : shots + "-light.png");
}

}  // namespace
