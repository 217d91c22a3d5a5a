#pragma once

#include <SDL.h>

namespace player {

// The process's SDL sound output. SDL's audio subsystem is started once, by the first player
// that needs it, and stays up until the process ends.
class TSdlAudio {
  public:
    TSdlAudio() = delete;

    // False when SDL has no working audio driver here.
    static bool Init();
    // Opens the default output device paused, trying fewer channels and common rates when the
    // wanted ones are refused; 0 when no device can be opened.
    static SDL_AudioDeviceID Open(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained);
    // Waits for a running callback to return, then closes the device.
    static void Close(SDL_AudioDeviceID device);
    // Devices opened here and not yet closed.
    static int OpenDevices();
};

}  // namespace player
