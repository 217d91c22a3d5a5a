#include "player/PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace player {

namespace {

// Reuses `sws` when it already converts pictures of that size and form.
bool Rescale(TAvPtr<SwsContext>& sws, const AVFrame* src, AVPixelFormat to, uint8_t* const dst[],
             const int dstStride[]) {
    SwsContext* ctx = sws_getCachedContext(
        sws.release(), src->width, src->height, static_cast<AVPixelFormat>(src->format), src->width,
        src->height, to, SWS_BILINEAR, nullptr, nullptr, nullptr);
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
    return Rescale(FSwsYv12, src, AV_PIX_FMT_YUV420P, FYv12->data, FYv12->linesize) ? FYv12.get()
                                                                                    : nullptr;
}

QImage TPictureConverter::Convert(const AVFrame* src) {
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
    QImage image(src->width, src->height, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    uint8_t* const dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    if (!Rescale(FSws, input, AV_PIX_FMT_RGB32, dst, dstStride)) {
        return {};
    }
    return image;
}

}  // namespace player
