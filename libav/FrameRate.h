#pragma once

extern "C" {
#include <libavutil/rational.h>
}

struct AVStream;

namespace Velora {

// The rate a video stream's pictures are counted, shown and exported at. A constant rate is the
// stream's average rate. A variable rate (a phone that slows down in the dark) is its nominal
// rate: the rate its fast parts run at, as editors conform such footage, so that every picture
// has a frame of its own and the slower parts repeat theirs. The pictures' times come from the
// container's index where it holds every picture (MP4, MOV); elsewhere the stream's real base
// rate stands for them, within one and a half times the average and never for an interlaced
// stream, whose base rate can be its field rate.
class FrameRate
{
public:
    static FrameRate of(const AVStream* stream);

    // 0/1 when the stream gives no rate.
    AVRational nominal{0, 1};
    AVRational average{0, 1};
    bool variable = false;

    bool isKnown() const { return nominal.num > 0 && nominal.den > 0; }
    double framesPerSecond() const { return isKnown() ? av_q2d(nominal) : 0.0; }
};

} // namespace Velora
