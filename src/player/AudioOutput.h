#pragma once

#include <atomic>

#include "player/Clock.h"
#include "player/SampleQueue.h"
#include "player/SdlAudio.h"

namespace player {

// The sound output of a player: an SDL output device whose callback plays the samples queued in
// Samples() at the set volume and sets the audio clock to the stream time now heard. One movie
// uses it at a time and opens it (on the movie's control thread, or its demuxer while opening);
// Stop readies it for the next movie and keeps the device, which that movie takes over when it
// wants the same form: SDL's closing waits for two device buffers to drain (about 0.1 s), too
// long for a replay. The player closes it. The callback runs on SDL's audio thread.
class TAudioOutput {
  public:
    explicit TAudioOutput(double volume);
    TAudioOutput(const TAudioOutput&) = delete;
    TAudioOutput& operator=(const TAudioOutput&) = delete;
    ~TAudioOutput();

    // Opens a device, paused, for sound of that rate and channel count (at most two are used),
    // or keeps the one open for the same; false when no device takes it. `follower`, when not
    // null, is set along with the clock. Only after Stop (or before any movie).
    bool Open(int rate, int channels, TClock* follower);
    bool IsOpen() const { return FDevice != 0; }
    // The form the device plays: signed 16-bit samples at Spec().freq, Spec().channels.
    const SDL_AudioSpec& Spec() const { return FSpec; }
    TSampleQueue& Samples() { return FSamples; }
    // Stream time now heard; NaN until the first samples played. Thread-safe.
    TClock& Clock() { return FClock; }
    const TClock& Clock() const { return FClock; }

    // Starts or stops the device's callback (the clock is paused separately).
    void SetDevicePaused(bool paused);
    // Loudness from 0 to 1; thread-safe, takes effect with the next callback.
    void SetVolume(double volume);
    // Every sample is queued, handed over and given one device buffer to play. Thread-safe.
    bool IsFinished() const;
    // From now on the callback plays silence and the queue refuses samples. Thread-safe.
    void Abort();
    // After a movie: the device paused and open, the queue empty, the clock unset, no abort.
    void Stop();
    // Waits for a running callback to return and closes the device.
    void Close();

  private:
    static void SDLCALL Callback(void* opaque, uint8_t* stream, int len);
    void Fill(uint8_t* stream, int len);

    TSampleQueue FSamples;
    TClock FClock;
    std::atomic<TClock*> FFollower{nullptr};
    SDL_AudioDeviceID FDevice = 0;
    // What the open device was asked for.
    int FWantedRate = 0;
    int FWantedChannels = 0;
    SDL_AudioSpec FSpec{};
    int FBytesPerSecond = 0;
    std::atomic<double> FVolume;
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FDrained{false};
    std::atomic<double> FDrainedAt{0};
};

}  // namespace player
