// The video window as a click opens it: time from the click (the window is created, Init and
// exec) to the first picture painted in it, once with the clip downloaded and once from the
// cache, each plain, at half speed and mirrored (the argument: 0, 1, 2), and the CPU time of a
// whole clip played in the window, and the gap between the clips of a sequence (a compound's three
// parts, a sentence of twenty words). A sign chosen under "Senest sete tegn" in the main window's
// menu, from the choice to its first picture; the process's anonymous memory after fifty
// sentences played in a row against after the first. The sample library
// (sample/build_library.sh) is served by sample/serve.sh on 127.0.0.1; sound goes to SDL's disk
// driver unless SDL_AUDIODRIVER is set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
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
#include "core/Kernel.h"
#include "forms/FormMain.h"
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

// The word ids of the sample library, in the order of sample/words.tsv.
const QStringList& LibraryIds() {
    static const QStringList ids = [] {
        QStringList out;
        QFile file(QStringLiteral(QUORVEL_SOURCE_DIR) + "/sample/words.tsv");
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QByteArray id = line.split('\t').value(0).trimmed();
                if (!id.isEmpty() && !id.startsWith('#')) {
                    out << QString::fromUtf8(id);
                }
            }
        }
        return out;
    }();
    return ids;
}

// count ids of the library from index first on (wrapping round).
QStringList LibrarySlice(int first, int count) {
    const QStringList& all = LibraryIds();
    QStringList out;
    for (int i = 0; i < count && !all.isEmpty(); ++i) {
        out << all[(first + i) % all.size()];
    }
    return out;
}

// Plays ids in one window, as a click on a compound or a sentence does: the window is created,
// Init and run modally until it closes itself after the last clip. Adds the time from the last
// picture of one clip to the first picture of the next to gaps, each taken when the player
// reports it on the GUI thread (where the view paints it). Returns the time from the request
// (the window's creation) to its first picture, or -1 when the sequence did not play whole.
double PlaySequence(const std::shared_ptr<qv::TFileManager>& files, const QStringList& ids,
                    std::vector<double>& gaps) {
    QElapsedTimer clock;
    clock.start();
    qv::TFormVideo window(nullptr);
    window.Init(files, ids);
    qint64 movie = -1;
    double lastPictureMs = -1;
    double firstPictureMs = -1;
    int clips = 0;
    QObject::connect(window.Player(), &player::TAVPlayer::FrameShown, [&] {
        const player::TVideoFrame frame = window.Player()->CurrentFrame();
        if (frame.Image.isNull()) {
            return;
        }
        const double now = clock.nsecsElapsed() / 1e6;
        if (firstPictureMs < 0) {
            firstPictureMs = now;
        }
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
    guard.start(5000 + 3000 * static_cast<int>(ids.size()));
    window.exec();
    if (clips != static_cast<int>(ids.size()) || window.Plays() != clips) {
        return -1;
    }
    return firstPictureMs;
}

void GapCounters(benchmark::State& state, std::vector<double> gaps) {
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        state.counters["gap_median_ms"] = gaps[gaps.size() / 2];
        state.counters["gap_max_ms"] = gaps.back();
        state.counters["gaps"] = static_cast<double>(gaps.size());
    }
}

// A compound's parts played in one window: the gaps between its clips. Clips downloaded (an
// empty cache each click) or all from the cache; the counters give the median and the worst of
// every gap seen.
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
        if (PlaySequence(files, ids, gaps) < 0) {
            state.SkipWithError("the sequence did not play whole");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    GapCounters(state, gaps);
}

void BM_SequenceGap_Download(benchmark::State& state) {
    SequenceGaps(state, true);
}
BENCHMARK(BM_SequenceGap_Download)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SequenceGap_Cache(benchmark::State& state) {
    SequenceGaps(state, false);
}
BENCHMARK(BM_SequenceGap_Cache)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// A sentence of twenty words of the library played in one window, as the text view plays a
// sentence: the gaps between its signs, and the time from the request to the first picture.
// Downloaded: an empty cache each time; cached: every clip fetched by one play before.
void SentenceGaps(benchmark::State& state, bool download) {
    const QStringList ids = LibrarySlice(10, 20);
    auto files = NewFileManager();
    std::vector<double> gaps;
    std::vector<double> firstPictures;
    if (!download) {
        std::vector<double> warmUp;
        if (PlaySequence(files, ids, warmUp) < 0) {
            state.SkipWithError("the sentence did not play whole");
            return;
        }
    }
    for (auto _ : state) {
        if (download) {
            files = NewFileManager();
        }
        QElapsedTimer clock;
        clock.start();
        const double first = PlaySequence(files, ids, gaps);
        if (first < 0) {
            state.SkipWithError("the sentence did not play whole");
            return;
        }
        firstPictures.push_back(first);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    GapCounters(state, gaps);
    std::sort(firstPictures.begin(), firstPictures.end());
    state.counters["first_picture_ms"] = firstPictures[firstPictures.size() / 2];
}

void BM_SentenceGap_Download(benchmark::State& state) {
    SentenceGaps(state, true);
}
BENCHMARK(BM_SentenceGap_Download)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SentenceGap_Cache(benchmark::State& state) {
    SentenceGaps(state, false);
}
BENCHMARK(BM_SentenceGap_Cache)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main window as the program makes it (its kernel with this run's own settings and
// temporary folder), made once; not shown, so the browser engine is not started beside it.
std::unique_ptr<qv::TFormMain> g_form;
qv::TFormMain& MainForm() {
    if (!g_form) {
        g_form = std::make_unique<qv::TFormMain>(g_baseUrl);
    }
    return *g_form;
}

// The sign id chosen under "Senest sete tegn" (put at the front of the list first): the time from
// the choice to the first picture painted in its video window, which is closed then; -1 when no
// picture came.
double ChooseRecentSign(const QString& id) {
    qv::TFormMain& form = MainForm();
    form.Kernel()->GetRecentSigns().Add(id, "w" + id);
    QMenu* menu = form.ShowMenu(QPoint(100, 100));
    const auto* recent = menu->findChild<QMenu*>("menuRecentSigns");
    QAction* choice = recent ? recent->actions().value(0) : nullptr;
    if (!choice) {
        menu->close();
        return -1;
    }
    QElapsedTimer clock;
    double firstPictureMs = -1;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        bool open = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* video = qobject_cast<qv::TFormVideo*>(w);
            if (!video || !video->isVisible()) {
                continue;
            }
            open = true;
            if (firstPictureMs < 0 && video->View()->PaintedFrames() > 0) {
                firstPictureMs = clock.nsecsElapsed() / 1e6;
            }
            if (firstPictureMs >= 0 || clock.elapsed() > 20000) {
                video->reject();
            }
        }
        // Once the video window's modal run is over.
        if (!open && (firstPictureMs >= 0 || clock.elapsed() > 20000)) {
            loop.quit();
        }
    });
    clock.start();
    choice->trigger();
    menu->close();
    poll.start();
    loop.exec();
    return firstPictureMs;
}

void RecentSignToFirstPicture(benchmark::State& state, bool download) {
    // Downloaded: a sign not fetched before at each choice; cached: one sign, fetched once first.
    int next = 40;
    const QString cached = LibraryIds().value(30);
    if (!download && ChooseRecentSign(cached) < 0) {
        state.SkipWithError("no picture");
        return;
    }
    for (auto _ : state) {
        const double ms = ChooseRecentSign(download ? LibraryIds().value(next++) : cached);
        if (ms < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
}

void BM_RecentSignToFirstPicture_Download(benchmark::State& state) {
    RecentSignToFirstPicture(state, true);
}
BENCHMARK(BM_RecentSignToFirstPicture_Download)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RecentSignToFirstPicture_Cache(benchmark::State& state) {
    RecentSignToFirstPicture(state, false);
}
BENCHMARK(BM_RecentSignToFirstPicture_Cache)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// This process's anonymous memory in KiB (/proc/self/smaps_rollup); -1 when it cannot be read.
double AnonymousKib() {
    QFile file("/proc/self/smaps_rollup");
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Anonymous:")) {
            return line.mid(10).trimmed().split(' ').value(0).toDouble();
        }
    }
    return -1;
}

// Fifty sentences of range(0) words played in a row, each in a new window as each press of a
// sentence opens one, with one file manager as the program has (new words downloaded, each word
// of the library at most once): the anonymous memory after the first sentence and after the
// last.
void BM_SentenceMemory(benchmark::State& state) {
    constexpr int kSentences = 50;
    const int words = static_cast<int>(state.range(0));
    const auto files = NewFileManager();
    std::vector<double> gaps;
    double afterFirst = -1;
    double afterLast = -1;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < kSentences; ++n) {
            if (PlaySequence(files, LibrarySlice(n * words, words), gaps) < 0) {
                state.SkipWithError("a sentence did not play whole");
                return;
            }
            // The windows freed, as the program's event loop frees them between presses.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (n == 0) {
                afterFirst = AnonymousKib();
            }
        }
        afterLast = AnonymousKib();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["anon_first_mib"] = afterFirst / 1024;
    state.counters["anon_last_mib"] = afterLast / 1024;
    state.counters["growth_mib"] = (afterLast - afterFirst) / 1024;
    GapCounters(state, gaps);
}
BENCHMARK(BM_SentenceMemory)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    // The main window's kernel keeps its settings and files in this run's own folders, with
    // "Bøjede former" off so that no dictionary is loaded beside the measures.
    setenv("HOME", (dir.path() + "/home").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit().constData(), 1);
    QDir().mkpath(dir.path() + "/config/.quorvel");
    QDir().mkpath(dir.path() + "/tmp");
    QFile ini(dir.path() + "/config/.quorvel/quorvel.ini");
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write("[SETTINGS]\nInflectedForms=0\n");
        ini.close();
    }
    setenv("TMPDIR", (dir.path() + "/tmp").toLocal8Bit().constData(), 1);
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
    g_form.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
