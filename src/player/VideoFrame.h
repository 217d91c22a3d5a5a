#pragma once

#include <QImage>
#include <QtGlobal>

namespace player {

// One decoded picture, converted for painting.
struct TVideoFrame {
    QImage Image;
    // Presentation time and how long it stays, in seconds of playback: the stream's own times,
    // stretched by 1 / speed in slow motion.
    double Pts = 0;
    double Duration = 0;
    // Width over height as the picture is meant to be seen (sample aspect applied).
    double AspectRatio = 0;
    // Flipped left to right.
    bool Mirrored = false;
    // Grows with every picture a player shows; 0 for no picture.
    qint64 Serial = 0;
};

}  // namespace player
