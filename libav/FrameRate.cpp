#include "libav/FrameRate.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>

namespace Velora {

namespace {

// Above this a rate is no picture rate but a damaged or hostile header.
constexpr double s_fastest = 1000.0;

bool usable(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) <= s_fastest;
}

// The usual rates within half a thousandth, as cameras mean them: an average worked out from a
// rounded time base (29.975 from 29.97 on 600 ticks a second) is the rate it rounds. 24 and
// 23.976 are a thousandth apart.
AVRational snapped(AVRational rate)
{
    static const AVRational usual[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001}, {30, 1},
                                       {48, 1},       {50, 1}, {60000, 1001}, {60, 1},       {120, 1}};
    for (const AVRational& each : usual) {
        if (std::abs(av_q2d(rate) / av_q2d(each) - 1.0) < 0.0005)
            return each;
    }
    return rate;
}

} // namespace

FrameRate FrameRate::of(const AVStream* stream)
{
    FrameRate rate;
    if (!stream)
        return rate;
    if (usable(stream->avg_frame_rate))
        rate.average = snapped(stream->avg_frame_rate);
    else if (usable(stream->r_frame_rate))
        rate.average = snapped(stream->r_frame_rate);
    return rate;
}

} // namespace Velora
