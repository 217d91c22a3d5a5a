#include "player/SdlAudio.h"

#include <atomic>
#include <mutex>

namespace player {

namespace {
std::once_flag g_initOnce;
bool g_initOk = false;
std::atomic<int> g_openDevices{0};
}  // namespace

bool TSdlAudio::Init() {
    std::call_once(g_initOnce, [] {
        SDL_SetMainReady();
        // Sound starts SDL's events, which by default take over SIGINT and SIGTERM as a quit
        // event that nobody here reads: the process would no longer end on them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        g_initOk = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return g_initOk;
}

SDL_AudioDeviceID TSdlAudio::Open(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained) {
    if (!Init()) {
        return 0;
    }
    const int channels[] = {wanted.channels, 2, 1};
    const int rates[] = {wanted.freq, 48000, 44100};
    for (int ch : channels) {
        for (int rate : rates) {
            SDL_AudioSpec spec = wanted;
            spec.channels = static_cast<Uint8>(ch);
            spec.freq = rate;
            const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(
                nullptr, 0, &spec, &obtained,
                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
            if (dev != 0) {
                ++g_openDevices;
                return dev;
            }
        }
    }
    return 0;
}

void TSdlAudio::Close(SDL_AudioDeviceID device) {
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        --g_openDevices;
    }
}

int TSdlAudio::OpenDevices() {
    return g_openDevices.load();
}

}  // namespace player
