#pragma once

#include "libav/AVHandle.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

#include <cstdint>

struct AVStream;

namespace Velora {

// Makes progressive pictures of an interlaced stream's woven frames before they are graded, one
// for each, so that the picture rate, the frame count and the presentation times stay the
// source's: FFmpeg's bwdif, motion adaptive (where nothing moves both fields' lines are kept,
// where something moves the first field's lines and lines made from them and from the pictures
// around it). Pictures the decoder marks progressive pass unchanged. A picture comes out one
// picture late, as the filter looks at the next: push each decoded picture and pull until
// nothing is ready; at the end push null and pull the last ones.
class Deinterlacer
{
public:
    // The order of a stream's fields as its parameters give it, by the field shown first.
    enum FieldOrder : uint32_t
    {
        Progressive = 0,
        TopFieldFirst = 1,
        BottomFieldFirst = 2,
    };
    static FieldOrder fieldOrderOf(const AVStream* stream);

    // For pictures of a stream whose fields come in the order; Progressive makes a deinterlacer
    // that passes every picture on.
    explicit Deinterlacer(FieldOrder order = Progressive) : m_order(order) {}
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    bool isActive() const { return m_order != Progressive; }
    // Takes the picture's reference (the frame is left empty); null ends the stream. The filter
    // is made from the first picture, and made again when the size or format changes; where it
    // cannot be made, the pictures pass on as they are. A negative AVERROR, the picture left as
    // it was, when the filter cannot take it.
    int push(AVFrame* picture);
    // The next picture: 0, AVERROR(EAGAIN) when it needs another one first, AVERROR_EOF after
    // the last. Its best-effort time stamp is its presentation time.
    int pull(AVFrame* picture);
    // Forgets every picture (after a seek): the next push starts anew.
    void reset();

private:
    int build(const AVFrame* picture);

    FieldOrder m_order;
    AVHandle<AVFilterGraph, &avfilter_graph_free> m_graph;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    // A picture held back while the filter is off: passed on by the next pull.
    FrameHandle m_waiting;
    bool m_ended = false;
    int m_width = 0;
    int m_height = 0;
    int m_format = -1;
};

} // namespace Velora
