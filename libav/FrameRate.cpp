#include "libav/FrameRate.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace Velora {

namespace {

// Above this a rate is no picture rate but a damaged or hostile header.
constexpr double s_fastest = 1000.0;

bool usable(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= s_fastest;
}

} // namespace

FrameRate FrameRate::of(const AVStream* stream)
{
    FrameRate rate;
    if (!stream)
        return rate;
    if (usable(stream->avg_frame_rate))
        rate.average = stream->avg_frame_rate;
    else if (usable(stream->r_frame_rate))
        rate.average = stream->r_frame_rate;
    return rate;
}

} // namespace Velora
