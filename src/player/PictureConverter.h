#pragma once

#include <QImage>
#include <QSize>

#include "player/AvDeleter.h"

namespace player {

// Turns decoded pictures into RGB images for painting. A picture larger than the place it is
// shown in is converted down to that size, so that painting it is a plain copy; a smaller one
// keeps its own size and is scaled up when painted. With forceYv12 a picture passes through
// planar YUV 4:2:0 first, as it would on a YV12 overlay. Keeps its scalers between pictures;
// used by one thread at a time.
class TPictureConverter {
  public:
    explicit TPictureConverter(bool forceYv12) : FForceYv12(forceYv12) {}

    // The largest size of that aspect (width over height) that fits in box; empty for an empty
    // box or no aspect.
    static QSize FitSize(const QSize& box, double aspectRatio);
    // The size a picture of size own is converted at when shown in shownIn.
    static QSize ConvertedSize(const QSize& own, const QSize& shownIn, double aspectRatio);

    // A null image when the picture is empty or memory runs out. shownIn is the size of the
    // view in device pixels (empty: unknown), aspectRatio the picture's as seen; smooth
    // filters when converting down, otherwise each pixel is the nearest one of the picture.
    QImage Convert(const AVFrame* src, const QSize& shownIn, double aspectRatio, bool smooth);

  private:
    // The picture in YUV 4:2:0, in a frame kept for the next call; null on failure.
    const AVFrame* ToYv12(const AVFrame* src);

    const bool FForceYv12;
    TAvPtr<SwsContext> FSws;
    TAvPtr<SwsContext> FSwsYv12;
    TAvPtr<AVFrame> FYv12;
};

}  // namespace player
