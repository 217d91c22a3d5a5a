/*
 * Opens a media container with libavformat, checks that it holds sound or picture, and opens at
 * most one decoder of each kind through TDecoder. Open runs OpenContainer first, which marks every
 * stream as discarded. It then runs OpenVideo before OpenAudio, so the audio choice can be tied to
 * the chosen video stream. The caller's abort flag is installed as the container's interrupt
 * callback, so a blocking open or read gives up once the flag is set. Fail turns each failure into
 * std::runtime_error naming the path.
 */
#include "player/MediaFile.h"

#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace player {

namespace {

QString AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

bool HasStream(const AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == type) {
            return true;
        }
    }
    return false;
}

int InterruptCallback(void* opaque) {
    // A nonzero result tells libavformat to abandon the blocking operation in progress.
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

}  // namespace

void TMediaFile::Fail(const QString& reason) const {
    throw std::runtime_error(
        QStringLiteral("Failed to open the file: %1 (%2)").arg(FPath, reason).toStdString());
}

void TMediaFile::Open(const QString& path, const TRequest& request,
                      const std::atomic<bool>& abort) {
    FPath = path;
    OpenContainer(request.InputFormat, abort);
    const bool hasVideo = HasStream(FFormat.get(), AVMEDIA_TYPE_VIDEO);
    const bool hasAudio = HasStream(FFormat.get(), AVMEDIA_TYPE_AUDIO);
    if (!hasVideo && !hasAudio) {
        Fail("no audio or video stream");
    }
    // Short-circuiting means the decoder of a kind that is not requested is never opened.
    const bool video = request.Video && OpenVideo();
    const bool audio = request.Audio && OpenAudio();
    // Streams switched off leave nothing to play, which ends at once; streams that cannot be
    // decoded make the file unplayable.
    const bool wanted = (hasVideo && request.Video) || (hasAudio && request.Audio);
    // For example, an audio-only file opened with request.Audio false gives wanted false: Open
    // returns with no decoder and throws nothing.
    if (wanted && !video && !audio) {
        Fail("no stream can be decoded");
    }
}

void TMediaFile::OpenContainer(const QString& inputFormat, const std::atomic<bool>& abort) {
    FFormat.reset(avformat_alloc_context());
    if (!FFormat) {
        Fail("out of memory");
    }
    FFormat->interrupt_callback.callback = &InterruptCallback;
    // The callback reads the flag whenever libavformat blocks, so the flag must outlive FFormat.
    // The const_cast only fits the non-const opaque field; the callback only loads the flag.
    FFormat->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&abort);

    const AVInputFormat* format = nullptr;
    if (!inputFormat.isEmpty()) {
        format = av_find_input_format(inputFormat.toUtf8().constData());
        if (!format) {
            Fail("unknown input format " + inputFormat);
        }
    }
    // avformat_open_input frees the context when it fails.
    AVFormatContext* ctx = FFormat.release();
    // If the open fails, libavformat frees the context and nulls ctx, so resetting FFormat from
    // ctx afterwards never double-frees.
    int r = avformat_open_input(&ctx, FPath.toUtf8().constData(), format, nullptr);
    FFormat.reset(ctx);
    if (r < 0) {
        Fail(AvError(r));
    }
    r = avformat_find_stream_info(FFormat.get(), nullptr);
    if (r < 0) {
        Fail(AvError(r));
    }
    // start_time is in AV_TIME_BASE units (microseconds): 1,400,000 gives 1.4 s. An unknown start
    // counts as 0.
    FStartTime = FFormat->start_time != AV_NOPTS_VALUE
                     ? static_cast<double>(FFormat->start_time) / AV_TIME_BASE
                     : 0;
    // Subtitles are never drawn; every stream is skipped unless a decoder takes it.
    for (unsigned i = 0; i < FFormat->nb_streams; ++i) {
        FFormat->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool TMediaFile::OpenVideo() {
    const int idx = av_find_best_stream(FFormat.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A stream flagged as an attached picture, such as cover art, is not treated as video.
    if (idx < 0 || (FFormat->streams[idx]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return false;
    }
    FVideo = TDecoder::Open(FFormat.get(), idx);
    if (!FVideo) {
        return false;
    }
    const AVRational rate = av_guess_frame_rate(FFormat.get(), FVideo->Stream(), nullptr);
    if (rate.num > 0 && rate.den > 0) {
        // The frame duration is the inverse of the rate: 25/1 gives 0.04 s and 30000/1001 about
        // 0.0334 s. An unusable rate keeps the default of 0.04.
        FFrameDuration = av_q2d(AVRational{rate.den, rate.num});
    }
    return true;
}

bool TMediaFile::OpenAudio() {
    // The sound that goes with the picture, when there is a choice.
    const int idx = av_find_best_stream(FFormat.get(), AVMEDIA_TYPE_AUDIO, -1,
                                        FVideo ? FVideo->Index() : -1, nullptr, 0);
    if (idx < 0) {
        return false;
    }
    FAudio = TDecoder::Open(FFormat.get(), idx);
    return FAudio != nullptr;
}

void TMediaFile::DropAudio() {
    if (FAudio) {
        // The stream is set back to discarded before the decoder is released, so the demuxer stops
        // delivering its packets.
        FAudio->Stream()->discard = AVDISCARD_ALL;
        FAudio.reset();
    }
}

int TMediaFile::Read(AVPacket* pkt) {
    return av_read_frame(FFormat.get(), pkt);
}

}  // namespace player
