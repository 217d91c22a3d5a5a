// The picture at the top of the README: the sample text in the text view, and a sign played over
// it after a real click on a highlighted word. With QUORVEL_README_SHOT set, the text view with
// the video window over it is written there as a PNG while the clip plays. The clips are the
// sample library's (QUORVEL_SAMPLE_LIBRARY, built by sample/build_library.sh) when given, else
// the tests' own clip for every word.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "ViewProbe.h"
#include "core/BaseFormsDictionary.h"
#include "core/Kernel.h"
#include "core/SignWordsManager.h"
#include "forms/FormVideo.h"
#include "forms/FormView.h"
#include "forms/HtmlView.h"
#include "parts/TextUtils.h"
#include "player/AVView.h"
#include "support/Clips.h"
#include "support/HttpTestServer.h"
#include "support/TestEnv.h"

using namespace quorvel::test;
using qv::TFormVideo;
using qv::TFormView;

namespace {

const QString kSource = QString(QUORVEL_SOURCE_DIR);

// The sample library's words as the server's word list, and a clip for each.
void ServeSampleLibrary(THttpTestServer& server) {
    const QString library = qEnvironmentVariable("QUORVEL_SAMPLE_LIBRARY");
    const QByteArray testClip = ReadFile(AvClip().Path);
    QStringList items;
    for (const QString& line :
         QString::fromUtf8(ReadFile(kSource + "/sample/words.tsv")).split('\n')) {
        const QStringList parts = line.split('\t');
        if (parts.size() != 2 || line.startsWith('#')) {
            continue;
        }
        items << QString("\"%1:%2\"").arg(parts[0], parts[1]);
        const QString clip = library + "/video/" + parts[0] + ".mp4";
        server.SetResponse(
            ("/video/" + parts[0] + ".mp4").toUtf8(),
            THttpResponse::Make(200, "OK", library.isEmpty() ? testClip : ReadFile(clip)));
    }
    ASSERT_GT(items.size(), 100);
    server.SetResponse(
        "/video/velko_video.js",
        THttpResponse::Make(
            200, "OK",
            ("SignWordArray=[" + items.join(",") + "];CallBackFromWordsFile();").toUtf8()));
}

QImage ShootDisplay(const QString& path) {
    QProcess sh;
    sh.start("sh", {"-c", "xwd -root -silent | convert xwd:- \"$0\"", path});
    EXPECT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    return QImage(path);
}

int Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

TEST(ReadmeShotTest, TextViewWithASignPlaying) {
    THttpTestServer server;
    ServeSampleLibrary(server);
    parts::TTextUtils::SetServerUrl(server.BaseUrl());
    auto kernel = std::make_shared<qv::TKernel>(server.BaseUrl());
    kernel->GetSignWordsManager()->WaitForTaskCompleted();

    // The page with its base forms from the start.
    qv::TBaseFormsDictionary::Get();
    TFormView view;
    view.Init(QString::fromUtf8(ReadFile(kSource + "/sample/eksempel.txt")), kernel);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view.WebBrowser()->IsBusy(); }, 60000));
    const auto links = Links(view.WebBrowser());
    qsizetype word = -1;
    for (qsizetype i = 0; i < links.size() && word < 0; ++i) {
        if (links[i].second == "tegnsprog") {
            word = i;
        }
    }
    ASSERT_GE(word, 0) << "the sample text links \"tegnsprog\"";

    // Once the video window has painted a few pictures: the shot, cut to the text view.
    const QString shot = qEnvironmentVariable("QUORVEL_README_SHOT");
    const QString full = MakeTempDir("shot") + "/display.png";
    QPointer<TFormVideo> video;
    bool shotTaken = false;
    int coloursInVideo = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* v = qobject_cast<TFormVideo*>(w); v && v->isVisible()) {
                video = v;
            }
        }
        if (shotTaken || !video || video->View()->PaintedFrames() < 8) {
            return;
        }
        shotTaken = true;
        const QImage display = ShootDisplay(full);
        const QRect inVideo(video->View()->mapToGlobal(QPoint(0, 0)), video->View()->size());
        coloursInVideo = Colours(display.copy(inVideo));
        if (!shot.isEmpty()) {
            QDir().mkpath(QFileInfo(shot).absolutePath());
            EXPECT_TRUE(display.copy(view.frameGeometry()).save(shot));
        }
    });
    watcher.start(20);
    ClickLink(view.WebBrowser(), int(word));
    ASSERT_TRUE(ProcessEventsUntil([&] { return shotTaken && video.isNull(); }, 30000))
        << "the video window did not play and close";
    EXPECT_EQ(server.Requests("/video/" + links[word].first.mid(8).toUtf8() + ".mp4").size(), 1);
    // A window that showed no picture is one colour (or two, with its frame's edge).
    EXPECT_GT(coloursInVideo, 8) << "no picture in the video window";
}

}  // namespace
