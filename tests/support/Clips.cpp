/*
 * Builds the test movies with the ffmpeg command-line tool and provides helpers that judge decoded
 * output. Each clip function keeps its TClip in a function-local static, and ColourToneClip keeps
 * its clips in a map, so ffmpeg runs only on first use and every file lands in one temporary
 * folder. MakeClip passes generated inputs and codec options to RunProgram, which spawns ffmpeg
 * directly and captures its error output. AnalyseSound and DominantFrequency read raw signed
 * 16-bit interleaved samples and look only at the first channel.
 */
#include "support/Clips.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QColor>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "support/TestEnv.h"

namespace quorvel::test {

namespace {

// The folder is made on the first call and kept for the whole process, so every clip shares it.
QString ClipDir() {
    static const QString dir = MakeTempDir("clips");
    return dir;
}

// Runs a program to its end, its error output kept in *error. Not QProcess: the way it forks
// leaves ThreadSanitizer's view of this process broken, and later locks look unseen to it.
bool RunProgram(const QString& program, const QStringList& args, QString* error) {
    // argv needs writable char pointers that stay valid through the spawn. The converted strings
    // therefore live in bytes and argv points into them, ending with the null that posix_spawnp
    // expects.
    std::vector<QByteArray> bytes{program.toLocal8Bit()};
    for (const QString& a : args) {
        bytes.push_back(a.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    // The child's descriptor 2 is redirected into this file, truncated on each run, so a failure
    // can report what the program printed.
    const QByteArray errFile = (ClipDir() + "/stderr.txt").toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Success needs all of these: the spawn started, waitpid reaped this child, and it exited
    // normally with status 0. A signal or a non-zero exit counts as failure.
    const bool ok =
        rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        QFile f(QString::fromLocal8Bit(errFile));
        *error = f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll())
                                             : QString("cannot start %1").arg(program);
    }
    return ok;
}

TClip MakeClip(const QString& name, const QStringList& inputs, const QStringList& codecs,
               int frames, double seconds, double audioSeconds) {
    // HasAudio is derived from audioSeconds, so a clip asked for with 0 seconds of sound is
    // recorded as silent.
    TClip clip{ClipDir() + "/" + name, frames, seconds, audioSeconds > 0, audioSeconds};
    // -y overwrites an output file of the same name. The final order is these options, then the
    // inputs, the codecs and the output path.
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    args << inputs << codecs << clip.Path;
    QString error;
    // ADD_FAILURE records the error without ending the test, and the clip is still returned with
    // its expected values.
    if (!RunProgram("ffmpeg", args, &error)) {
        ADD_FAILURE() << "ffmpeg failed: " << error.toStdString();
    }
    return clip;
}

}  // namespace

const TClip& AvClip() {
    static const TClip clip =
        MakeClip("av.mp4",
                 {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.6", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=44100:duration=1.6"},
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
                 40, 1.6, 1.6);
    return clip;
}

const TClip& LateSoundClip() {
    // -itsoffset applies to the input after it, the tone, and delays it by 0.5 s. With 1.1 s of
    // tone it ends with the 1.6 s picture, which is 40 frames at 25 fps.
    static const TClip clip =
        MakeClip("late.mp4",
                 {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.6", "-itsoffset",
                  "0.5", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.1"},
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
                 40, 1.6, 1.1);
    return clip;
}

const TClip& SilentClip() {
    static const TClip clip = MakeClip(
        "silent.mp4", {"-f", "lavfi", "-i", "color=c=red:size=160x120:rate=25:duration=1.2"},
        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, 30, 1.2, 0);
    return clip;
}

const TClip& FullColourClip() {
    static const TClip clip =
        MakeClip("yuv444.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.4"},
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p"}, 10, 0.4, 0);
    return clip;
}

const TClip& SoundOnlyClip() {
    static const TClip clip = MakeClip(
        "sound.mp4", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"},
        {"-c:a", "aac"}, 0, 1.0, 1.0);
    return clip;
}

const TClip& FastStartClip() {
    static const TClip clip =
        MakeClip("faststart.mp4",
                 {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.6", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=44100:duration=1.6"},
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                  "-movflags", "+faststart"},
                 40, 1.6, 1.6);
    return clip;
}

QString TruncatedCopy(const TClip& clip, double share) {
    const QByteArray bytes = ReadFile(clip.Path);
    // The name carries the share as a whole percentage; for example, share 0.3 gives
    // "<path>.30.cut.mp4", so different shares get separate files. The byte count is truncated.
    const QString path = QString("%1.%2.cut.mp4").arg(clip.Path).arg(qRound(share * 100));
    return WriteFile(path, bytes.left(qsizetype(bytes.size() * share)));
}

const TClip& LargeClip() {
    static const TClip clip =
        MakeClip("large.mp4", {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=0.8"},
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}, 20, 0.8, 0);
    return clip;
}

const TClip& LopsidedClip() {
    static const TClip clip = MakeClip(
        "lopsided.mp4",
        {"-f", "lavfi", "-i",
         "testsrc=size=160x120:rate=25:duration=2,drawbox=x=0:y=0:w=24:h=120:color=white:t=fill",
         "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=2"},
        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac",
         "2"},
        50, 2.0, 2.0);
    return clip;
}

const TClip& ColourToneClip(const QString& colour, int hz, double seconds) {
    // Clips made so far, keyed by file name, so each set of colour, tone and length is encoded
    // only once.
    static std::map<QString, TClip> made;
    const QString length = QString::number(seconds);
    const QString name = QString("%1-%2-%3.mp4").arg(colour).arg(hz).arg(length);
    auto it = made.find(name);
    if (it == made.end()) {
        const int frames = qRound(seconds * 25);
        it =
            made.emplace(
                    name,
                    MakeClip(
                        name,
                        {"-f", "lavfi", "-i",
                         QString("color=c=%1:size=160x120:rate=25:duration=%2").arg(colour, length),
                         "-f", "lavfi", "-i",
                         QString("sine=frequency=%1:sample_rate=44100:duration=%2")
                             .arg(hz)
                             .arg(length)},
                        {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
                         "aac"},
                        frames, seconds, seconds))
                .first;
    }
    return it->second;
}

// Works in 10 ms blocks of the first channel, which are 441 samples at 44100 Hz, and skips a
// trailing part shorter than a block. A block counts as audible when its peak is above kNoise, and
// zero crossings are counted only in audible blocks. A 440 Hz tone crosses zero about 880 times a
// second, so crossings / 2 / audible seconds comes to about 440.
TSoundInfo AnalyseSound(const QByteArray& raw, int rate, int channels) {
    TSoundInfo info;
    // A rate or channel count of zero or less returns the all-zero info instead of dividing by it.
    if (rate <= 0 || channels <= 0) {
        return info;
    }
    std::vector<int16_t> samples(static_cast<size_t>(raw.size() / 2));
    if (!samples.empty()) {
        std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    }
    // count is the number of frames, and sample(i) reads the first channel of frame i; an odd
    // trailing byte was already dropped.
    const qsizetype count = static_cast<qsizetype>(samples.size()) / channels;
    auto sample = [&](qsizetype i) { return static_cast<int>(samples[i * channels]); };
    constexpr int kNoise = 200;
    const qsizetype block = rate / 100;
    qsizetype loudBlocks = 0;
    int crossings = 0;
    for (qsizetype start = 0; start + block <= count; start += block) {
        int peak = 0;
        for (qsizetype i = start; i < start + block; ++i) {
            peak = std::max(peak, std::abs(sample(i)));
        }
        info.Peak = std::max(info.Peak, peak);
        if (peak <= kNoise) {
            continue;
        }
        ++loudBlocks;
        // Only neighbours inside one block are compared, so a sign change across a block boundary
        // is not counted.
        for (qsizetype i = start + 1; i < start + block; ++i) {
            crossings += (sample(i - 1) < 0) != (sample(i) < 0) ? 1 : 0;
        }
    }
    // For example, 110 loud blocks of 441 samples at 44100 Hz gives 1.1 s.
    info.AudibleSeconds = static_cast<double>(loudBlocks * block) / rate;
    info.Frequency = info.AudibleSeconds > 0 ? crossings / 2.0 / info.AudibleSeconds : 0;
    return info;
}

namespace {

// Power of the samples at frequency hz (Goertzel's filter).
double Goertzel(const std::vector<double>& x, double rate, double hz) {
    // The second-order recurrence runs over every sample, and the final expression gives the
    // squared magnitude at hz without a full transform.
    const double coeff = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0;
    double s2 = 0;
    for (const double v : x) {
        const double s = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

}  // namespace

// Trims samples at or under the noise floor from both ends and takes at most a third of a second
// centred in the rest, which is 14700 samples at 44100 Hz. It applies a Hann window, then runs
// Goertzel in 4 Hz steps over the range and in 0.25 Hz steps within 4 Hz of the coarse best.
double DominantFrequency(const QByteArray& raw, int rate, int channels, double fromHz,
                         double toHz) {
    if (rate <= 0 || channels <= 0) {
        return 0;
    }
    const qsizetype count = raw.size() / 2 / channels;
    std::vector<int16_t> all(static_cast<size_t>(count * channels));
    std::memcpy(all.data(), raw.constData(), all.size() * 2);
    // The audible stretch: from the first to the last sample above the noise floor.
    constexpr int kNoise = 200;
    qsizetype first = 0;
    // With no samples, last is -1, the window below is not positive, and 0 is returned. The same
    // happens when no sample rises above the floor.
    qsizetype last = count - 1;
    while (first < count && std::abs(all[first * channels]) <= kNoise) {
        ++first;
    }
    while (last > first && std::abs(all[last * channels]) <= kNoise) {
        --last;
    }
    const qsizetype window = std::min<qsizetype>(rate / 3, last - first);
    if (window <= 0) {
        return 0;
    }
    // Centres the window between first and last; for example, first 1000, last 31000 and window
    // 14700 give start 8650.
    const qsizetype start = (first + last - window) / 2;
    std::vector<double> x(static_cast<size_t>(window));
    for (qsizetype i = 0; i < window; ++i) {
        // A Hann window keeps a strong tone from leaking into its neighbours.
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (window - 1));
        x[i] = all[(start + i) * channels] * hann;
    }
    // Coarse steps over the range, then fine ones around the best.
    auto best = [&](double from, double to, double step) {
        double bestHz = from;
        double bestPower = -1;
        // Only a strictly larger power replaces the best, so ties keep the lower frequency.
        for (double hz = from; hz <= to; hz += step) {
            const double power = Goertzel(x, rate, hz);
            if (power > bestPower) {
                bestPower = power;
                bestHz = hz;
            }
        }
        return bestHz;
    };
    const double coarse = best(fromHz, toHz, 4);
    // The fine range is clamped to the caller's; for example, a coarse best of 440 searches 436 to
    // 444.
    return best(std::max(fromHz, coarse - 4), std::min(toHz, coarse + 4), 0.25);
}

// Counts pixels whose HSV saturation and value both exceed 100 (of 255) in the square from centre
// minus 40 on each axis, and divides by 6400.
double ColouredShare(const QImage& image, QPoint centre) {
    const QRect around(centre - QPoint(40, 40), QSize(80, 80));
    int coloured = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            coloured += c.saturation() > 100 && c.value() > 100 ? 1 : 0;
        }
    }
    return double(coloured) / (around.width() * around.height());
}

}  // namespace quorvel::test
