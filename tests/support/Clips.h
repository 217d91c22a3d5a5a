#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

namespace quorvel::test {

// A short movie made with the ffmpeg command-line tool for these tests.
struct TClip {
    QString Path;
    int Frames = 0;
    double Seconds = 0;
    bool HasAudio = false;
    // Seconds of tone, when it does not run the whole clip.
    double AudioSeconds = 0;
};

// 160x120, 25 fps, 1.6 s: test pattern with a counter, a 440 Hz tone (44.1 kHz mono, AAC).
const TClip& AvClip();
// As AvClip, but the tone starts 0.5 s after the picture and lasts 1.1 s.
const TClip& LateSoundClip();
// 160x120, 25 fps, 1.2 s: plain red, no sound.
const TClip& SilentClip();
// 160x120, 25 fps, 0.4 s: the test pattern in full-resolution colour (YUV 4:4:4), no sound.
const TClip& FullColourClip();

// 1.0 s of the 440 Hz tone (44.1 kHz mono, AAC) in an MP4 without any picture.
const TClip& SoundOnlyClip();
// AvClip's streams with the index ("moov") before the media, as a web server's clips often are.
const TClip& FastStartClip();
// The first share (0..1) of a clip's bytes, as a download that broke off leaves them.
QString TruncatedCopy(const TClip& clip, double share);
// 640x480, 25 fps, 0.8 s: the test pattern, larger than the video window's view; no sound.
const TClip& LargeClip();

// 160x120, 25 fps, 2.0 s: the test pattern with a white bar down its left edge, so that no
// picture is its own mirror image, and a 1 kHz tone (48 kHz stereo, AAC).
const TClip& LopsidedClip();
constexpr double kLopsidedToneHz = 1000;

// 160x120, 25 fps, `seconds` long: one plain colour (an ffmpeg colour name) and a tone of hz
// (44.1 kHz mono, AAC), as the parts of a compound are played one after another. Made once for
// each set of values.
const TClip& ColourToneClip(const QString& colour, int hz, double seconds);

// Sound written by SDL's disk driver: signed 16-bit native-endian samples.
struct TSoundInfo {
    // Seconds of sound louder than the noise floor (counted in 10 ms blocks).
    double AudibleSeconds = 0;
    // Largest absolute sample value, and the tone's frequency from the zero crossings in the
    // audible blocks.
    int Peak = 0;
    double Frequency = 0;
};
TSoundInfo AnalyseSound(const QByteArray& raw, int rate, int channels);
// The strongest frequency between fromHz and toHz in the first channel of such sound, to about
// 0.5 Hz: Goertzel's filter over a third of a second from the middle of the audible part.
double DominantFrequency(const QByteArray& raw, int rate, int channels, double fromHz, double toHz);

// The share of strongly coloured pixels of image in the 80 x 80 square around centre: the clips'
// test pattern is, a black or blank picture is not.
double ColouredShare(const QImage& image, QPoint centre);

}  // namespace quorvel::test
