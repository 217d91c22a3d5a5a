/*
 * Keeps one SDL device open across movies while rate and channel count repeat. It fills each
 * device buffer from the sample queue at the current volume, and sets the clock and any follower
 * to the time then heard. When the queue runs dry, the callback stamps the moment, and IsFinished
 * measures from it.
 */
#include "player/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

extern "C" {
#include <libavutil/common.h>
}

namespace player {

namespace {
// Output buffer: about 30 callbacks a second, at least 512 samples.
constexpr int kMinSamples = 512;
constexpr int kMaxCallbacksPerSecond = 30;
}  // namespace

TAudioOutput::TAudioOutput(double volume) : FVolume(std::clamp(volume, 0.0, 1.0)) {}

TAudioOutput::~TAudioOutput() {
    Close();
}

bool TAudioOutput::Open(int rate, int channels, TClock* follower) {
    channels = std::min(2, channels);
    // The check uses the count after clamping, so asking for six channels again reuses a stereo
    // device.
    if (FDevice != 0 && rate == FWantedRate && channels == FWantedChannels) {
        FFollower = follower;
        return true;
    }
    Close();
    if (rate <= 0 || channels <= 0) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    // At 48000 Hz, 48000 / 30 = 1600 and av_log2 gives 10, so 2048 samples; at 8000 Hz the result,
    // 512, equals the floor.
    wanted.samples = static_cast<Uint16>(
        std::max(kMinSamples, 2 << av_log2(static_cast<unsigned>(rate / kMaxCallbacksPerSecond))));
    wanted.callback = &TAudioOutput::Callback;
    wanted.userdata = this;
    FFollower = follower;
    FDevice = TSdlAudio::Open(wanted, FSpec);
    if (FDevice == 0) {
        return false;
    }
    // Stored only after success, so a failed open never matches the reuse test.
    FWantedRate = rate;
    FWantedChannels = channels;
    FBytesPerSecond = FSpec.freq * FSpec.channels * 2;
    // 48000 Hz stereo gives 192000 bytes a second; with an 8192-byte buffer the second argument is
    // max(48000, 32768) = 48000.
    FSamples.SetFormat(FBytesPerSecond,
                       std::max(FBytesPerSecond / 4, 4 * static_cast<int>(FSpec.size)));
    return true;
}

void TAudioOutput::SetDevicePaused(bool paused) {
    if (FDevice != 0) {
        SDL_PauseAudioDevice(FDevice, paused ? 1 : 0);
    }
}

void TAudioOutput::SetVolume(double volume) {
    FVolume = std::clamp(volume, 0.0, 1.0);
}

bool TAudioOutput::IsFinished() const {
    if (!FDrained) {
        return false;
    }
    // The last samples were handed to the device a callback ago; let one more buffer play.
    const double buffer = static_cast<double>(FSpec.samples) / FSpec.freq;
    return TClock::Now() - FDrainedAt.load() >= buffer;
}

void TAudioOutput::Abort() {
    FAborted = true;
    FSamples.Abort();
}

void TAudioOutput::Stop() {
    SetDevicePaused(true);
    // No callback runs while the device is locked.
    if (FDevice != 0) {
        SDL_LockAudioDevice(FDevice);
    }
    FSamples.Reset();
    FClock.Reset();
    FFollower = nullptr;
    FAborted = false;
    FDrained = false;
    FDrainedAt = 0;
    if (FDevice != 0) {
        SDL_UnlockAudioDevice(FDevice);
    }
}

void TAudioOutput::Close() {
    TSdlAudio::Close(FDevice);
    FDevice = 0;
    FWantedRate = 0;
    FWantedChannels = 0;
}

void SDLCALL TAudioOutput::Callback(void* opaque, uint8_t* stream, int len) {
    static_cast<TAudioOutput*>(opaque)->Fill(stream, len);
}

void TAudioOutput::Fill(uint8_t* stream, int len) {
    const double now = TClock::Now();
    // Filled with silence first, so an abort or a short read leaves the rest quiet.
    std::memset(stream, FSpec.silence, static_cast<size_t>(len));
    if (FAborted) {
        return;
    }
    const double volume = FVolume;
    double ptsAfter = std::numeric_limits<double>::quiet_NaN();
    int got = 0;
    if (volume >= 1.0) {
        got = FSamples.Read(stream, len, ptsAfter);
    } else {
        // Reused by the audio thread across callbacks. At volume 0 the samples are still read, so
        // playback advances in silence.
        thread_local std::vector<uint8_t> scratch;
        scratch.resize(static_cast<size_t>(len));
        got = FSamples.Read(scratch.data(), len, ptsAfter);
        if (got > 0 && volume > 0) {
            // Volume 0.5 mixes at lround(0.5 * 128) = 64 onto the silent buffer.
            SDL_MixAudioFormat(stream, scratch.data(), FSpec.format, static_cast<Uint32>(got),
                               static_cast<int>(std::lround(volume * SDL_MIX_MAXVOLUME)));
        }
    }
    if (got > 0) {
        // What is heard now was written about two device buffers ago.
        const double clock = ptsAfter - 2.0 * FSpec.size / FBytesPerSecond;
        FClock.SetAt(clock, now);
        if (TClock* follower = FFollower.load()) {
            follower->SetAt(clock, now);
        }
    } else if (!FDrained && FSamples.IsDrained()) {
        FDrainedAt = now;
        FDrained = true;
    }
}

}  // namespace player
