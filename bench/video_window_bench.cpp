// The video window as a click opens it: time from the click (the window is created, Init and
// exec) to the first picture painted in it, once with the clip downloaded and once from the
// cache, each plain, at half speed and mirrored (the argument: 0, 1, 2), and the CPU time of a
// whole clip played in the window, and the gap between the clips of a sequence. The sample library
// (sample/build_library.sh) is served by sample/serve.sh on 127.0.0.1; sound goes to SDL's disk
// driver unless SDL_AUDIODRIVER is set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/FileManager.h"
#include "forms/FormVideo.h"
#include "parts/TextUtils.h"
#include "player/AVPlayer.h"
#include "player/AVView.h"

namespace {

QString g_baseUrl;
QString g_tempRoot;
// A word of the sample library, the first in sample/words.tsv.
const QString kWordId = "101";

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString VideoUrl() {
    return g_baseUrl + "/video/" + kWordId + ".mp4";
}

std::shared_ptr<qv::TFileManager> NewFileManager() {
    static int n = 0;
    return std::make_shared<qv::TFileManager>(g_tempRoot + QString("/files%1").arg(++n));
}

struct TClick {
    bool Ok = false;
    // The window (with its spinning indicator) is on screen.
    double ShownMs = 0;
    double FirstPictureMs = 0;
    double WallMs = 0;
    double CpuMs = 0;
};

// How the clip is played: the player's settings before the window opens its movie.
enum TPlayMode { pmPlain, pmSlow, pmMirror };

// One click: the window is created, Init and run modally. With toEnd, it plays the clip to its
// end and closes itself; otherwise it is closed at the first picture.
TClick Click(const std::shared_ptr<qv::TFileManager>& files, bool toEnd, TPlayMode mode = pmPlain) {
    TClick result;
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    qv::TFormVideo window(nullptr);
    window.Init(files, VideoUrl(), kWordId, {mode == pmSlow, mode == pmMirror});
    // Checked at every turn of the modal loop's timers; a finer grain than the 40 ms a picture
    // lasts.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (result.ShownMs == 0 && window.windowHandle() && window.windowHandle()->isExposed()) {
            result.ShownMs = clock.nsecsElapsed() / 1e6;
        }
        if (result.FirstPictureMs == 0 && window.View()->PaintedFrames() > 0) {
            result.FirstPictureMs = clock.nsecsElapsed() / 1e6;
            if (!toEnd) {
                window.reject();
            }
        }
        if (clock.elapsed() > 20000) {
            window.reject();
        }
    });
    poll.start();
    window.exec();
    poll.stop();
    result.WallMs = clock.nsecsElapsed() / 1e6;
    result.CpuMs = (CpuSeconds() - cpu0) * 1000;
    result.Ok = result.FirstPictureMs > 0 && (!toEnd || result.WallMs < 20000);
    return result;
}

void BM_ClickToFirstPicture_Download(benchmark::State& state) {
    double shownMs = 0;
    for (auto _ : state) {
        // An empty cache every time.
        const TClick c = Click(NewFileManager(), false, static_cast<TPlayMode>(state.range(0)));
        if (!c.Ok) {
            state.SkipWithError("no picture");
            break;
        }
        shownMs += c.ShownMs;
        state.SetIterationTime(c.FirstPictureMs / 1000);
    }
    state.counters["window_shown_ms"] =
        benchmark::Counter(shownMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ClickToFirstPicture_Download)
    ->DenseRange(pmPlain, pmMirror)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ClickToFirstPicture_Cache(benchmark::State& state) {
    const auto files = NewFileManager();
    const auto mode = static_cast<TPlayMode>(state.range(0));
    if (!Click(files, false, mode).Ok) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        const TClick c = Click(files, false, mode);
        if (!c.Ok) {
            state.SkipWithError("no picture");
            break;
        }
        state.SetIterationTime(c.FirstPictureMs / 1000);
    }
}
BENCHMARK(BM_ClickToFirstPicture_Cache)
    ->DenseRange(pmPlain, pmMirror)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A whole clip played in the window (from the cache): CPU time of the process for the click, and
// that time against the wall time.
void BM_PlayWholeClip(benchmark::State& state) {
    const auto files = NewFileManager();
    if (!Click(files, false).Ok) {
        state.SkipWithError("no picture");
        return;
    }
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        const TClick c = Click(files, true);
        if (!c.Ok) {
            state.SkipWithError("did not play to its end");
            break;
        }
        cpuMs += c.CpuMs;
        wallMs += c.WallMs;
        state.SetIterationTime(c.WallMs / 1000);
    }
    using C = benchmark::Counter;
    state.counters["cpu_ms"] = C(cpuMs, C::kAvgIterations);
    state.counters["cpu_percent"] = C(wallMs > 0 ? 100 * cpuMs / wallMs : 0);
}
BENCHMARK(BM_PlayWholeClip)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A compound's parts played in one window: the time from the last picture of one clip to the
// first picture of the next, each taken when the player reports it on the GUI thread (where the
// view paints it). Clips downloaded (an empty cache each click) or all from the cache; the
// counters give the median and the worst of every gap seen.
void SequenceGaps(benchmark::State& state, bool download) {
    const QStringList ids{"101", "102", "103"};
    auto files = NewFileManager();
    std::vector<double> gaps;
    for (auto _ : state) {
        if (download) {
            files = NewFileManager();
        }
        QElapsedTimer clock;
        clock.start();
        qv::TFormVideo window(nullptr);
        window.Init(files, ids);
        qint64 movie = -1;
        double lastPictureMs = -1;
        int clips = 0;
        QObject::connect(window.Player(), &player::TAVPlayer::FrameShown, [&] {
            const player::TVideoFrame frame = window.Player()->CurrentFrame();
            if (frame.Image.isNull()) {
                return;
            }
            const double now = clock.nsecsElapsed() / 1e6;
            // Each movie numbers its pictures apart from the one before.
            const qint64 serialMovie = frame.Serial >> 32;
            if (serialMovie != movie) {
                if (movie >= 0) {
                    gaps.push_back(now - lastPictureMs);
                }
                movie = serialMovie;
                ++clips;
            }
            lastPictureMs = now;
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &window, &QDialog::reject);
        guard.start(20000);
        window.exec();
        if (clips != static_cast<int>(ids.size()) || window.Plays() != clips) {
            state.SkipWithError("the sequence did not play whole");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
        state.counters["gap_max_ms"] = gaps.back();
        state.counters["gaps"] = static_cast<double>(gaps.size());
    }
}

void BM_SequenceGap_Download(benchmark::State& state) {
    SequenceGaps(state, true);
}
BENCHMARK(BM_SequenceGap_Download)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SequenceGap_Cache(benchmark::State& state) {
    SequenceGaps(state, false);
}
BENCHMARK(BM_SequenceGap_Cache)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Builds the sample library (kept between runs) and serves it on a port the system picks.
bool StartSampleServer(QProcess& server) {
    const QString source = QStringLiteral(QUORVEL_SOURCE_DIR);
    const QString library =
        qEnvironmentVariable("QUORVEL_BENCH_LIBRARY", QDir::tempPath() + "/quorvel-bench-library");
    if (QProcess::execute(source + "/sample/build_library.sh", {library}) != 0) {
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONUNBUFFERED", "1");
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(source + "/sample/serve.sh", {"0", library});
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    const QRegularExpression port("port (\\d+)");
    while (clock.elapsed() < 10000 && server.waitForReadyRead(10000)) {
        out += server.readAll();
        const QRegularExpressionMatch m = port.match(QString::fromLatin1(out));
        if (m.hasMatch()) {
            g_baseUrl = "http://127.0.0.1:" + m.captured(1);
            // Where a sequence's clips are asked for.
            parts::TTextUtils::SetServerUrl(g_baseUrl);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QTemporaryDir dir;
    g_tempRoot = dir.path();
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir.path() + "/sound.raw").toLocal8Bit().constData(), 1);
    }
    QApplication app(argc, argv);
    QProcess server;
    if (!StartSampleServer(server)) {
        qFatal("the sample server did not start");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
