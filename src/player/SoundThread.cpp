#include "player/SoundThread.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>

#include "player/AudioOutput.h"
#include "player/Clock.h"
#include "player/Decoder.h"
#include "player/Resampler.h"
#include "player/Tempo.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace player {

TSoundThread::TSoundThread(TDecoder& decoder, TPacketQueue& packets, TAudioOutput& sound,
                           const std::atomic<bool>& abort, double startTime, double speed)
    : FDecoder(decoder),
      FPackets(packets),
      FSound(sound),
      FAbort(abort),
      FStartTime(startTime),
      FSpeed(speed) {}

void TSoundThread::Run() {
    const int channels = FSound.Spec().channels;
    const int rate = FSound.Spec().freq;
    TResampler resampler(channels, rate);
    std::unique_ptr<TTempo> tempo;
    if (FSpeed < 1.0) {
        try {
            tempo = std::make_unique<TTempo>(channels, rate, FSpeed);
        } catch (const std::exception&) {
            // No stretched sound: the picture plays alone, timed by the system clock.
            FSound.Samples().SetEnd();
            return;
        }
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> stretched;
    // The stretched sound is one run from its first sample on, in playback time.
    double stretchStart = std::numeric_limits<double>::quiet_NaN();
    int64_t stretchedSamples = 0;
    // Queues m more stretched samples, which end where all stretched so far end.
    auto queueStretched = [&](int m) {
        stretchedSamples += m;
        return Queue(std::move(stretched), m,
                     stretchStart + static_cast<double>(stretchedSamples) / rate);
    };
    // Queues n converted samples that end at stream time endPts; false once aborted.
    auto queue = [&](int n, double endPts) {
        if (!tempo) {
            return Queue(std::move(bytes), n, endPts);
        }
        if (n > 0 && std::isnan(stretchStart)) {
            stretchStart =
                StretchedTime(endPts - static_cast<double>(n) / rate, FStartTime, FSpeed);
        }
        return queueStretched(tempo->Process(bytes, n, stretched));
    };
    double nextPts = 0;
    const bool ended = FDecoder.Run(FPackets, FAbort, [&](AVFrame* frame) {
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0 ||
            frame->ch_layout.nb_channels <= 0) {
            return true;
        }
        const double pts = FDecoder.FrameTime(frame, nextPts);
        nextPts = pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
        return queue(resampler.Convert(frame, bytes), nextPts);
    });
    if (ended) {
        try {
            const double endPts = nextPts + resampler.Delay();
            if (queue(resampler.Flush(bytes), endPts) && tempo && !std::isnan(stretchStart)) {
                queueStretched(tempo->Flush(stretched));
            }
        } catch (const std::exception&) {
            // Out of memory or a filter error at the very end: the sound ends here.
        }
    }
    FSound.Samples().SetEnd();
}

bool TSoundThread::Queue(std::vector<uint8_t> bytes, int samples, double endPts) {
    if (samples <= 0) {
        return true;
    }
    const int rate = FSound.Spec().freq;
    const double pts = endPts - static_cast<double>(samples) / rate;
    // Sound that starts after the movie does is preceded by silence, so that the audio clock
    // does not jump the picture ahead.
    const double gap = pts - FStartTime;
    if (!FStarted && gap > kMaxWait && gap < kNoSyncThreshold) {
        const size_t frameBytes = static_cast<size_t>(FSound.Spec().channels) * 2;
        std::vector<uint8_t> silence(static_cast<size_t>(gap * rate) * frameBytes, 0);
        if (!FSound.Samples().Push(std::move(silence), FStartTime)) {
            return false;
        }
    }
    FStarted = true;
    return FSound.Samples().Push(std::move(bytes), pts);
}

}  // namespace player
