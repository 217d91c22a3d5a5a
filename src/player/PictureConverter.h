#pragma once

#include <QImage>

#include "player/AvDeleter.h"

namespace player {

// Turns decoded pictures into RGB images for painting, at their own size. With forceYv12 a
// picture passes through planar YUV 4:2:0 first, as it would on a YV12 overlay. Keeps its
// scalers between pictures; used by one thread at a time.
class TPictureConverter {
  public:
    explicit TPictureConverter(bool forceYv12) : FForceYv12(forceYv12) {}

    // A null image when the picture is empty or memory runs out.
    QImage Convert(const AVFrame* src);

  private:
    // The picture in YUV 4:2:0, in a frame kept for the next call; null on failure.
    const AVFrame* ToYv12(const AVFrame* src);

    const bool FForceYv12;
    TAvPtr<SwsContext> FSws;
    TAvPtr<SwsContext> FSwsYv12;
    TAvPtr<AVFrame> FYv12;
};

}  // namespace player
