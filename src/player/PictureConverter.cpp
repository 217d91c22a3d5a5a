/*
 * Converts decoded frames to RGB32 QImages with libswscale. ConvertedSize, built on FitSize, picks
 * the output size first. When forced, Convert first routes a non-4:2:0 frame through ToYv12, which
 * keeps a reusable YUV 4:2:0 frame. Each conversion step keeps its own cached scaler, FSws or
 * FSwsYv12, so pictures of the same size and format reuse it.
 */
#include "player/PictureConverter.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace player {

namespace {

// Converts src to `to` at dstSize; reuses `sws` when it already converts pictures of those sizes
// and forms.
bool Rescale(TAvPtr<SwsContext>& sws, const AVFrame* src, AVPixelFormat to, QSize dstSize,
             int flags, uint8_t* const dst[], const int dstStride[]) {
    // Ownership is released before the call because sws_getCachedContext frees the old context
    // when it cannot reuse it. A null result therefore leaves sws empty.
    SwsContext* ctx = sws_getCachedContext(sws.release(), src->width, src->height,
                                           static_cast<AVPixelFormat>(src->format), dstSize.width(),
                                           dstSize.height(), to, flags, nullptr, nullptr, nullptr);
    sws.reset(ctx);
    if (!ctx) {
        return false;
    }
    sws_scale(ctx, src->data, src->linesize, 0, src->height, dst, dstStride);
    return true;
}

}  // namespace

const AVFrame* TPictureConverter::ToYv12(const AVFrame* src) {
    const int w = src->width;
    const int h = src->height;
    // The kept frame is reallocated only when the picture's size changes.
    if (!FYv12 || FYv12->width != w || FYv12->height != h) {
        FYv12.reset(av_frame_alloc());
        if (!FYv12) {
            return nullptr;
        }
        FYv12->format = AV_PIX_FMT_YUV420P;
        FYv12->width = w;
        FYv12->height = h;
        if (av_frame_get_buffer(FYv12.get(), 0) < 0) {
            FYv12.reset();
            return nullptr;
        }
    }
    return Rescale(FSwsYv12, src, AV_PIX_FMT_YUV420P, QSize(w, h), SWS_BILINEAR, FYv12->data,
                   FYv12->linesize)
               ? FYv12.get()
               : nullptr;
}

QSize TPictureConverter::FitSize(const QSize& box, double aspectRatio) {
    if (box.isEmpty() || !(aspectRatio > 0)) {
        return {};
    }
    int w = box.width();
    // For example, a 1920x1080 box at aspect 4/3 gives h 1440, which exceeds 1080, so h becomes
    // 1080 and w becomes 1440.
    int h = static_cast<int>(std::lround(w / aspectRatio));
    if (h > box.height()) {
        h = box.height();
        w = static_cast<int>(std::lround(h * aspectRatio));
    }
    // A tiny box or an extreme aspect still yields at least one pixel each way.
    return {std::max(w, 1), std::max(h, 1)};
}

QSize TPictureConverter::ConvertedSize(const QSize& own, const QSize& shownIn, double aspectRatio) {
    const QSize shown = FitSize(shownIn, aspectRatio);
    // For example, a 1920x1080 picture in a 1280x720 view at 16/9 is converted at 1280x720. In a
    // 2560x1440 view, or an unknown one, it keeps 1920x1080.
    const bool smaller =
        !shown.isEmpty() && shown.width() <= own.width() && shown.height() <= own.height();
    return smaller ? shown : own;
}

QImage TPictureConverter::Convert(const AVFrame* src, const QSize& shownIn, double aspectRatio,
                                  bool smooth) {
    if (src->width <= 0 || src->height <= 0) {
        return {};
    }
    const AVFrame* input = src;
    if (FForceYv12 && src->format != AV_PIX_FMT_YUV420P) {
        input = ToYv12(src);
        if (!input) {
            return {};
        }
    }
    const QSize own(src->width, src->height);
    const QSize size = ConvertedSize(own, shownIn, aspectRatio);
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    uint8_t* const dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    // A same-size conversion always filters bilinearly. When shrinking, smooth picks fast
    // bilinear, and otherwise nearest-pixel sampling is used.
    const int flags = size == own ? SWS_BILINEAR : smooth ? SWS_FAST_BILINEAR : SWS_POINT;
    if (!Rescale(FSws, input, AV_PIX_FMT_RGB32, size, flags, dst, dstStride)) {
        return {};
    }
    return image;
}

}  // namespace player
