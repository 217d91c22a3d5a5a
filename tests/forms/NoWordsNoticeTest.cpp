// The text view with no words at all to mark: the text is shown with a notice at the top saying
// why and naming the server; with a list (from the server or from its local copy) the page is the
// converted text alone. With QUORVEL_SCREENSHOT_NOTICE=PATH set, the notice page is saved there as
// a PNG of the display.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "core/Kernel.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/NoWordsNotice.h"
#include "parts/AhoCorasick.h"
#include "parts/TextUtils.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace qv;
using quorvel::test::MakeTempDir;
using quorvel::test::ProcessEventsUntil;
using quorvel::test::RunJs;
using quorvel::test::THttpResponse;
using quorvel::test::THttpTestServer;

namespace {

const QString kText = QString::fromUtf8("Et hus på en bakke.\nGod morgen.");
const QString kNoticeText = QString::fromUtf8(
    "Ingen ord kan markeres, fordi ordlisten ikke kunne hentes fra serveren %1. Den hentes "
    "igen, næste gang Quorvel starter.");

class NoWordsNoticeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts without a local copy of the word list.
        FConfig = MakeTempDir("config");
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", FConfig.toUtf8());
        FSavedUrl = parts::TTextUtils::ServerUrl();
    }
    void TearDown() override {
        FView.reset();
        qputenv("XDG_CONFIG_HOME", FSavedConfig);
        parts::TTextUtils::SetServerUrl(FSavedUrl);
    }

    // A shown text view on kText with a kernel of serverUrl, once its page has loaded.
    TFormView& Open(const QString& serverUrl) {
        parts::TTextUtils::SetServerUrl(serverUrl);
        auto kernel = std::make_shared<TKernel>(serverUrl);
        kernel->GetSignWordsManager()->WaitForTaskCompleted();
        FView = std::make_unique<TFormView>();
        FView->Init(kText, kernel);
        FView->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
        EXPECT_TRUE(ProcessEventsUntil([&] { return !FView->WebBrowser()->IsBusy(); }, 60000));
        return *FView;
    }
    static QString Notice(TFormView& view) {
        return RunJs(view.WebBrowser(),
                     "(function(){var n=document.getElementById('qv-no-words');"
                     "return n ? n.textContent : '';})()")
            .toString();
    }
    static QString PageText(TFormView& view) {
        return RunJs(view.WebBrowser(), "document.body.innerText").toString();
    }

    QString FConfig;
    QByteArray FSavedConfig;
    QString FSavedUrl;
    std::unique_ptr<TFormView> FView;
};

TEST_F(NoWordsNoticeTest, NoServerAndNoLocalCopyShowTheTextWithTheNotice) {
    // Nothing listens on port 1; the address's "<", ">" and "&" are text on the page, not markup.
    const QString url = "http://127.0.0.1:1/<b>&amp;";
    TFormView& view = Open(url);
    EXPECT_EQ(Notice(view), kNoticeText.arg(url));
    EXPECT_TRUE(PageText(view).contains("Et hus på en bakke.")) << PageText(view).toStdString();
    EXPECT_TRUE(PageText(view).contains("God morgen."));
    EXPECT_TRUE(PageText(view).startsWith(kNoticeText.arg(url))) << "the notice comes first";
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.querySelectorAll('a, b b').length").toInt(), 0);

    const QString shot = qEnvironmentVariable("QUORVEL_SCREENSHOT_NOTICE");
    if (!shot.isEmpty()) {
        ProcessEventsUntil([] { return false; }, 500);
        QProcess sh;
        sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", shot});
        ASSERT_TRUE(sh.waitForFinished(30000));
    }
}

TEST_F(NoWordsNoticeTest, AListWithoutAWordGetsTheNoticeToo) {
    THttpTestServer server;
    server.SetResponse("/video/velko_video.js",
                       THttpResponse::Make(200, "OK", "SignWordArray=[];CallBackFromWordsFile();"));
    TFormView& view = Open(server.BaseUrl());
    EXPECT_EQ(Notice(view), kNoticeText.arg(server.BaseUrl()));
}

// Read from the server, and at the next start from the local copy while the server is down: the
// page is exactly the converted text ("Bøjede former" on, as for a new user), as it was before
// there was a notice.
TEST_F(NoWordsNoticeTest, WithAListThePageIsTheConvertedTextAlone) {
    parts::TTrie trie(true, true);
    trie.Add("hus", 12);
    trie.Build();
    const auto baseForms = TBaseFormsDictionary::Get();
    ASSERT_NE(baseForms, nullptr);
    const QString expected = parts::TTextUtils::ConvertToHtml(kText, trie, true, *baseForms);
    {
        THttpTestServer server;
        server.SetResponse(
            "/video/velko_video.js",
            THttpResponse::Make(200, "OK", "SignWordArray=[\"12:hus\"];CallBackFromWordsFile();"));
        TFormView& view = Open(server.BaseUrl());
        EXPECT_EQ(view.LastHtmlTemplate(), expected);
        EXPECT_EQ(Notice(view), "");
        EXPECT_EQ(RunJs(view.WebBrowser(), "document.querySelectorAll('a').length").toInt(), 1);
    }
    TFormView& offline = Open("http://127.0.0.1:1");
    EXPECT_EQ(offline.LastHtmlTemplate(), expected);
    EXPECT_EQ(Notice(offline), "");
}

TEST(NoWordsNoticePageTest, GoesFirstInTheBodyAndEscapesTheAddress) {
    const QString html = TNoWordsNotice::Html("http://x/?a=1&b=<i>");
    EXPECT_TRUE(html.contains("http://x/?a=1&amp;b=&lt;i&gt;"));
    EXPECT_FALSE(html.contains("<i>"));
    QString page = "<html><body><p>tekst</p></body></html>";
    TNoWordsNotice::InsertInto(page, "http://x");
    EXPECT_EQ(page,
              "<html><body>" + TNoWordsNotice::Html("http://x") + "<p>tekst</p></body></html>");
}

}  // namespace
