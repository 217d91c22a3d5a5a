#pragma once

namespace player {

// Figures of one movie's playback, for tests and benchmarks.
struct TPlaybackStats {
    // Pictures handed to the view, and pictures skipped because they were late.
    int FramesShown = 0;
    int FramesDropped = 0;
    // Seconds from the start of OpenMovie to the first picture shown; negative before it.
    double FirstFrameDelay = -1;
    // Picture time minus sound clock at the moment each picture was shown, while the picture
    // was timed to the sound: mean of its absolute value and its largest absolute value. In
    // seconds of playback (as heard, also in slow motion).
    double MeanAvOffset = 0;
    double MaxAvOffset = 0;
    int AvOffsetSamples = 0;
    // Whether sound went to an output device, and in which form (signed 16-bit samples).
    bool AudioOpened = false;
    int AudioRate = 0;
    int AudioChannels = 0;
    // The speed played at (1: as recorded, 0.5: half speed).
    double Speed = 1;
};

}  // namespace player
