// Faults the reader meets through the windows: a silent server when the button is pressed, the
// settings folder turning read-only under an open text view, a temporary folder planted by
// someone else, and clipboard texts that are huge or made of what is hardly text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "ViewProbe.h"
#include "core/AppLocal.h"
#include "core/Folders.h"
#include "forms/FormMain.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "forms/TrackBar.h"
#include "parts/Clipboard.h"
#include "support/FileModes.h"
#include "support/HttpTestServer.h"
#include "support/ShortTimeouts.h"
#include "support/TestEnv.h"

using namespace qv;
using namespace quorvel::test;

namespace {

const QByteArray kListPath = "/video/velko_video.js";
const QByteArray kCopy =
    "SignWordArray=[\"12:hus\",\"3:god morgen\",\"7:\xC3\xA5"
    "ben\"];CallBackFromWordsFile();";

using TWords = std::vector<std::pair<int32_t, QString>>;
const TWords kCopyWords = {{12, "hus"}, {3, "god morgen"}, {7, QString::fromUtf8("åben")}};

TWords Plain(const TSignWordsManager::TWordList& words) {
    TWords result;
    for (const auto& w : *words) {
        result.emplace_back(w.WordId, w.WordText);
    }
    return result;
}

QString LocalCopy() {
    return TAppLocal::GetAppLocalFolder() + "/velko_video.js";
}

// A press of "Indsæt tekst" while the server has accepted the refresh's request and says
// nothing: the view opens once the request is given up, with the words of the local copy.
TEST(PressFaultsTest, SilentServerHoldsThePressOnlyUntilTheRequestIsGivenUp) {
    constexpr long kLimitSec = 2;
    TShortTimeouts limits(kLimitSec);
    WriteFile(LocalCopy(), kCopy);
    THttpTestServer server;
    THttpResponse silent = THttpResponse::Make(200, "OK", "SignWordArray=[\"1:ny\"];");
    silent.StallBeforeHead = true;
    server.SetResponse(kListPath, silent);

    TFormMain form(server.BaseUrl());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(server.WaitForRequests(1));
    QElapsedTimer clock;
    qint64 shownAfterMs = -1;
    TWords words;
    form.SetShowTextView([&](QWidget*, const QString&, std::shared_ptr<IKernel> kernel) {
        shownAfterMs = clock.elapsed();
        words = Plain(kernel->GetSignWordsManager()->GetSignWords());
    });
    clock.start();
    QTest::mouseClick(form.InsertTextButton(), Qt::LeftButton);
    ASSERT_GE(shownAfterMs, 0) << "no text view";
    EXPECT_LT(shownAfterMs, (kLimitSec + 8) * 1000) << "the press waited past the request's limit";
    EXPECT_EQ(words, kCopyWords);
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(ReadFile(LocalCopy()), kCopy);
    server.ReleaseStalls();
    QFile::remove(LocalCopy());
}

// A kernel whose word list came from the local copy (the server is unreachable).
std::shared_ptr<IKernel> OfflineKernel() {
    WriteFile(LocalCopy(), kCopy);
    auto kernel =
        std::make_shared<TKernel>(QString("http://127.0.0.1:%1").arg(quorvel::test::ClosedPort()));
    kernel->GetSignWordsManager()->WaitForTaskCompleted();
    QFile::remove(LocalCopy());
    return kernel;
}

bool WaitLoaded(TFormView& view, int timeoutMs = 60000) {
    return ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, timeoutMs);
}

// The folder made read-only while the view is open (root's override of file modes is dropped on
// the thread that saves): the error is shown, the view goes on, the old file stays whole.
TEST(SettingsFaultsViewTest, ReadOnlySettingsFolderIsShownAndTheViewGoesOn) {
    const QString settings = TFolders::SettingsFolder();
    const QString ini = settings + "quorvel.ini";
    const QByteArray old = "[SETTINGS]\nFontSizePercents=125\n; mine\n";
    WriteFile(ini, old);
    auto kernel = OfflineKernel();
    TFormView view;
    view.Init(QString::fromUtf8("et hus og en åben dør"), kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_TRUE(Styles(view.WebBrowser()).contains("font-size: 125%"));

    const QFileDevice::Permissions writable = QFileInfo(QDir::cleanPath(settings)).permissions();
    ASSERT_TRUE(
        QFile::setPermissions(QDir::cleanPath(settings),
                              writable & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                           QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    {
        TFileModesHold modes;
        ASSERT_TRUE(modes.Holds());
        TMessageBoxes boxes;
        view.tbTextSize->SetValue(200);
        ProcessEventsUntil([&] { return !boxes.Texts.isEmpty(); }, 10000);
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts[0], "Unable to write to " + ini);
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(ReadFile(ini), old) << "the old file is whole";
        EXPECT_EQ(QDir(settings).entryList(QDir::Files | QDir::Hidden), QStringList{"quorvel.ini"});
        // The page follows the bar all the same.
        ASSERT_TRUE(WaitLoaded(view));
        EXPECT_TRUE(Styles(view.WebBrowser()).contains("font-size: 200%"));
    }
    QFile::setPermissions(QDir::cleanPath(settings), writable);
    view.resize(650, 400);
    ProcessEventsUntil([&] { return ReadFile(ini).contains("FormViewWidth="); }, 5000);
    const QByteArray now = ReadFile(ini);
    EXPECT_TRUE(now.contains("FontSizePercents=200")) << now.toStdString();
    EXPECT_TRUE(now.contains("; mine\n")) << now.toStdString();
    QFile::remove(ini);
}

struct TPlantCase {
    const char* Name;
    // Plants folder (no trailing separator); elsewhere is an empty folder it may point to.
    // Returns false when this user cannot plant it.
    std::function<bool(const QString& folder, const QString& elsewhere)> Plant;
    const char* Says;
};

void PrintTo(const TPlantCase& c, std::ostream* os) {
    *os << c.Name;
}

class PlantedTempFolderTest : public ::testing::TestWithParam<TPlantCase> {};

// Someone else made our temporary folder's name before us: the program does not start on it,
// says why, and writes nothing there.
TEST_P(PlantedTempFolderTest, StartIsRefusedWithAClearErrorAndNothingIsWrittenThere) {
    const TPlantCase& c = GetParam();
    const QString folder = QDir::cleanPath(TFolders::TempFolder());
    const QString elsewhere = MakeTempDir("planted");
    QDir(folder).removeRecursively();
    if (!c.Plant(folder, elsewhere)) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    THttpTestServer server;
    server.SetResponse(kListPath, THttpResponse::Make(200, "OK", kCopy));
    try {
        TFormMain form(server.BaseUrl());
        ADD_FAILURE() << "the main window was created";
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(folder)) << e.what();
        EXPECT_TRUE(message.contains(c.Says)) << e.what();
    }
    const auto entries = [](const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(entries(elsewhere), QStringList());
    EXPECT_EQ(entries(folder), QStringList());
    EXPECT_TRUE(QFileInfo(folder).isSymLink() || QFileInfo(folder).isDir()) << "left in place";
    EXPECT_TRUE(server.Requests().isEmpty()) << "nothing was started";
    QFile::remove(folder);
    QDir(folder).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(
    , PlantedTempFolderTest,
    ::testing::Values(TPlantCase{"SymbolicLink",
                                 [](const QString& folder, const QString& elsewhere) {
                                     return QFile::link(elsewhere, folder);
                                 },
                                 "symbolic link"},
                      TPlantCase{"OwnedByAnotherUser",
                                 [](const QString& folder, const QString&) {
                                     const QByteArray path = QFile::encodeName(folder);
                                     return ::geteuid() == 0 &&
                                            ::mkdir(path.constData(), 0700) == 0 &&
                                            ::chown(path.constData(), 65534, 65534) == 0;
                                 },
                                 "belongs to another user"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The text as the clipboard gives it back.
QString ThroughTheClipboard(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    return parts::TClipboard::GetTextFromClipboard();
}

// A text whose page would kill the engine's renderer (about ten million links): its first part
// is shown with every link, and the page says how much of how much.
TEST(ClipboardFaultsTest, FiftyMegabyteTextShowsItsFirstPartAndSaysSo) {
    const QString line = QString::fromUtf8("Et hus med en åben dør, god morgen og farvel.\n");
    QString text;
    text.reserve(50 * 1024 * 1024 + line.size());
    while (text.size() < 50 * 1024 * 1024) {
        text += line;
    }
    const QString got = ThroughTheClipboard(text);
    ASSERT_TRUE(got == text) << "the clipboard gave back " << got.size() << " units";
    const qsizetype shown = TFormView::ShownLength(text);
    ASSERT_LE(shown, TFormView::kMaxShownUnits);
    ASSERT_GT(shown, TFormView::kMaxShownUnits - line.size());
    EXPECT_TRUE(text.left(shown).endsWith(line)) << "cut after a line";

    auto kernel = OfflineKernel();
    TFormView view;
    int failedLoads = 0;
    QObject::connect(view.WebBrowser(), &THtmlView::PageLoaded,
                     [&](bool ok) { failedLoads += ok ? 0 : 1; });
    view.Init(got, kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view, 240000));
    EXPECT_EQ(failedLoads, 0) << "the renderer gave up";
    const QLocale danish(QLocale::Danish);
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.getElementById('qv-cut').textContent").toString(),
              QString::fromUtf8("Teksten er for lang til at blive vist hel: her vises de første "
                                "%1 af %2 tegn.")
                  .arg(danish.toString(shown), danish.toString(text.size())));
    const qsizetype links = view.LastHtmlTemplate().count("class=\"wh\"");
    EXPECT_EQ(links, 3 * (shown / line.size())) << "three words a line";
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.querySelectorAll('a.wh').length").toLongLong(),
              links);
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.body.textContent.slice(-21)").toString(),
              "god morgen og farvel.");
}

// Only control characters and surrogate halves without their other half: the page shows every
// one of them, a lone half as "?" (UTF-8 cannot carry it; Qt's encoder writes "?").
TEST(ClipboardFaultsTest, ControlCharactersAndLoneSurrogatesAreShown) {
    QString text;
    for (char16_t c = 1; c < 0x20; ++c) {
        text += QChar(c);
    }
    text += QChar(0xDC00);
    text += QChar(0xD800);
    for (char16_t c = 0x7F; c < 0xA0; ++c) {
        text += QChar(c);
    }
    text += QChar(0xDBFF);
    text += QChar(0x01);
    text += QChar(0xDFFF);
    text += QChar(0xD83D);
    const QString got = ThroughTheClipboard(text);
    ASSERT_EQ(got, text);

    auto kernel = OfflineKernel();
    TFormView view;
    bool loadedOk = false;
    QObject::connect(view.WebBrowser(), &THtmlView::PageLoaded, [&](bool ok) { loadedOk = ok; });
    view.Init(got, kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(WaitLoaded(view));
    EXPECT_TRUE(loadedOk);
    // What the page holds: line feeds became line breaks, a lone carriage return reads as a line
    // feed (HTML's own rule), lone halves are "?".
    QString expected;
    for (const QChar c : text) {
        if (c == u'\n') {
            continue;
        }
        expected += c.isSurrogate() ? QChar(u'?') : c == u'\r' ? QChar(u'\n') : c;
    }
    const QString shownText =
        RunJs(view.WebBrowser(),
              "(function(){var s=document.querySelector('span.txt').cloneNode(true);"
              "s.querySelectorAll('style').forEach(e=>e.remove());return s.textContent;})()")
            .toString();
    EXPECT_EQ(shownText.toStdU16String(), expected.toStdU16String());
    EXPECT_EQ(RunJs(view.WebBrowser(), "document.querySelectorAll('br').length").toInt(), 1);
}

}  // namespace
