#pragma once

#include <QString>
#include <atomic>
#include <memory>

#include "player/AvDeleter.h"
#include "player/Decoder.h"

namespace player {

// An open movie file: its container and the decoders of the video and the audio stream that
// are played (the best of each kind; every other stream is skipped by the demuxer). Opened by
// one thread, then read by the demuxer thread while the decoding threads use the decoders.
class TMediaFile {
  public:
    struct TRequest {
        // Container format name; empty: detected from the file.
        QString InputFormat;
        bool Video = true;
        bool Audio = true;
    };

    // Opens the container and the decoders of the requested kinds, the video half first. A
    // set `abort` interrupts a blocking read. Raises std::runtime_error "Failed to open the
    // file: <path> (<reason>)" when the file has no sound or picture, or none of the requested
    // streams can be decoded. Call once.
    void Open(const QString& path, const TRequest& request, const std::atomic<bool>& abort);

    // Null for a kind that is not played.
    TDecoder* Video() const { return FVideo.get(); }
    TDecoder* Audio() const { return FAudio.get(); }
    // Stops playing the sound (there is nowhere to play it); before reading starts.
    void DropAudio();

    // Stream time at which the movie begins (the earliest stream's start), in seconds.
    double StartTime() const { return FStartTime; }
    // How long each picture stays up, from the stream's frame rate.
    double FrameDuration() const { return FFrameDuration; }

    // Reads the next packet of any stream into pkt: 0, AVERROR(EAGAIN) to try again later, or
    // another negative code at the end of the file or on a read error.
    int Read(AVPacket* pkt);

  private:
    void OpenContainer(const QString& inputFormat, const std::atomic<bool>& abort);
    bool OpenVideo();
    bool OpenAudio();
    [[noreturn]] void Fail(const QString& reason) const;

    QString FPath;
    TAvPtr<AVFormatContext> FFormat;
    std::unique_ptr<TDecoder> FVideo;
    std::unique_ptr<TDecoder> FAudio;
    double FStartTime = 0;
    double FFrameDuration = 0.04;
};

}  // namespace player
