/*
 * Each overload passes the pointer to FFmpeg's matching free or close function. The ones taking
 * the pointer's address clear only the local copy p, which the owning unique_ptr discards anyway.
 */
#include "player/AvDeleter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace player {

void TAvDeleter::operator()(AVFormatContext* p) const {
    avformat_close_input(&p);
}

void TAvDeleter::operator()(AVCodecContext* p) const {
    avcodec_free_context(&p);
}

void TAvDeleter::operator()(AVFilterGraph* p) const {
    avfilter_graph_free(&p);
}

void TAvDeleter::operator()(AVFrame* p) const {
    av_frame_free(&p);
}

void TAvDeleter::operator()(AVPacket* p) const {
    av_packet_free(&p);
}

void TAvDeleter::operator()(SwsContext* p) const {
    // Takes the pointer itself, not its address.
    sws_freeContext(p);
}

void TAvDeleter::operator()(SwrContext* p) const {
    swr_free(&p);
}

}  // namespace player
