// Figures of the video player: time from OpenMovie to the first picture, CPU time while a clip
// plays, and how far pictures are from the sound clock when shown. Clips are made with the
// ffmpeg command-line tool at start; sound goes to SDL's disk driver unless a driver is set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "player/AVPlayer.h"
#include "player/AVView.h"
#include "player/Tempo.h"

namespace {

std::map<int, QString> g_clips;  // by picture width

QString MakeClip(const QString& dir, int width, int height) {
    const QString path = QStringLiteral("%1/clip%2.mp4").arg(dir).arg(width);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc=size=%1x%2:rate=25:duration=2").arg(width).arg(height),
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                  "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        qFatal("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
    }
    return path;
}

bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Sleeps until an event comes: the player posts one per picture and checks every 50 ms.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time from OpenMovie until the first picture is current.
void BM_OpenToFirstFrame(benchmark::State& state) {
    const QString clip = g_clips.at(static_cast<int>(state.range(0)));
    player::TAVPlayer p;
    double sum = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p.OpenMovie(clip, false, true);
        if (!RunUntil([&] { return p.Stats().FramesShown > 0; }, 10000)) {
            state.SkipWithError("no picture");
            break;
        }
        const double seconds = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        sum += p.Stats().FirstFrameDelay;
        p.CloseMovie();
    }
    state.counters["first_frame_ms"] =
        benchmark::Counter(sum * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenToFirstFrame)->Arg(160)->Arg(640)->UseManualTime()->Unit(benchmark::kMillisecond);

// Replay as the video window does it (G, or L at half speed): the same file opened again while
// it plays. Wall time from that OpenMovie until the new movie's first picture is current, the
// old movie's threads and sound device closed on the way.
void BM_ReplayToFirstFrame(benchmark::State& state) {
    const QString clip = g_clips.at(static_cast<int>(state.range(0)));
    player::TAVPlayer p;
    player::TAVView view;
    view.SetPlayer(&p);
    view.resize(490, 379);
    view.show();
    p.SetSpeed(state.range(1) / 100.0);
    double closeMs = 0;
    for (auto _ : state) {
        p.OpenMovie(clip, false, true);
        if (!RunUntil([&] { return p.Stats().FramesShown >= 10; }, 10000)) {
            state.SkipWithError("no picture");
            break;
        }
        QElapsedTimer t;
        t.start();
        p.OpenMovie(clip, false, true);
        if (!RunUntil([&] { return p.Stats().FramesShown > 0; }, 10000)) {
            state.SkipWithError("no picture after the replay");
            break;
        }
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        QElapsedTimer c;
        c.start();
        p.CloseMovie();
        closeMs += c.nsecsElapsed() / 1e6;
    }
    state.counters["close_ms"] = benchmark::Counter(closeMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplayToFirstFrame)
    ->Args({160, 100})
    ->Args({640, 100})
    ->Args({640, 50})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the mirror adds per picture: one converted picture flipped in place, as the decoding
// thread does it. Sizes: a 640x480 and a 1080p picture converted for the video window's view.
void BM_MirrorPicture(benchmark::State& state) {
    QImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x, y, x ^ y));
        }
    }
    for (auto _ : state) {
        image.mirror(true, false);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_MirrorPicture)->Args({490, 368})->Args({490, 276})->Unit(benchmark::kMicrosecond);

// What slow motion adds to the sound: one second of a tone (48 kHz, 16-bit) stretched to two,
// in the decoder's chunks of 1024 samples, per channel count.
void BM_StretchSound(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    constexpr int kRate = 48000;
    constexpr int kChunk = 1024;
    std::vector<uint8_t> chunk(kChunk * channels * 2);
    auto* samples = reinterpret_cast<int16_t*>(chunk.data());
    for (int i = 0; i < kChunk * channels; ++i) {
        samples[i] = static_cast<int16_t>(4096 * std::sin(2 * M_PI * 440 * (i / channels) / kRate));
    }
    std::vector<uint8_t> out;
    int64_t produced = 0;
    for (auto _ : state) {
        player::TTempo tempo(channels, kRate, 0.5);
        for (int done = 0; done < kRate; done += kChunk) {
            produced += tempo.Process(chunk, kChunk, out);
        }
        produced += tempo.Flush(out);
    }
    state.counters["out_seconds"] = benchmark::Counter(static_cast<double>(produced) / kRate,
                                                       benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StretchSound)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Plays a 2 s clip to its end in a shown view; CPU time of the whole process per second played,
// and the picture-to-sound offsets.
void BM_PlayToEnd(benchmark::State& state) {
    const QString clip = g_clips.at(static_cast<int>(state.range(0)));
    player::TAVPlayer p;
    player::TAVView view;
    view.SetPlayer(&p);
    view.resize(490, 379);
    view.show();
    bool finished = false;
    p.SetOnPlaybackFinished([&] { finished = true; });
    double cpu = 0;
    double wall = 0;
    double meanOffset = 0;
    double maxOffset = 0;
    int dropped = 0;
    int shown = 0;
    for (auto _ : state) {
        finished = false;
        const double cpu0 = CpuSeconds();
        QElapsedTimer t;
        t.start();
        p.OpenMovie(clip, false, true);
        if (!RunUntil([&] { return finished; }, 20000)) {
            state.SkipWithError("did not finish");
            break;
        }
        wall += t.nsecsElapsed() / 1e9;
        cpu += CpuSeconds() - cpu0;
        const player::TPlaybackStats s = p.Stats();
        meanOffset += s.MeanAvOffset;
        maxOffset = std::max(maxOffset, s.MaxAvOffset);
        dropped += s.FramesDropped;
        shown += s.FramesShown;
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        p.CloseMovie();
    }
    using C = benchmark::Counter;
    state.counters["cpu_percent"] = C(wall > 0 ? 100 * cpu / wall : 0);
    state.counters["av_offset_mean_ms"] = C(meanOffset * 1000, C::kAvgIterations);
    state.counters["av_offset_max_ms"] = C(maxOffset * 1000);
    state.counters["frames_shown"] = C(shown, C::kAvgIterations);
    state.counters["frames_dropped"] = C(dropped, C::kAvgIterations);
}
BENCHMARK(BM_PlayToEnd)
    ->Arg(160)
    ->Arg(640)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QTemporaryDir dir;
    if (!std::getenv("SDL_AUDIODRIVER")) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir.path() + "/sound.raw").toLocal8Bit().constData(), 1);
    }
    QApplication app(argc, argv);
    g_clips[160] = MakeClip(dir.path(), 160, 120);
    g_clips[640] = MakeClip(dir.path(), 640, 480);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
