#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Velora {

// Media Foundation's clock, which the readers and the sink writer count samples in: 100 ns ticks.
constexpr int64_t HundredNsPerSecond = 10000000;
// The same clock as an FFmpeg time base.
constexpr AVRational HundredNsTimeBase = {1, int(HundredNsPerSecond)};
// The furthest a time worked out from a container's stamps goes (about 29 000 years): the
// readers add times and offsets, and a hostile stamp must not overflow them.
constexpr double MostHundredNs = 9.0e18 / 1000.0;

// A time in 100-ns units worked out in floating point, held within MostHundredNs before it is
// cast (0 for a number that is none).
inline int64_t boundedHundredNs(double ticks)
{
    return std::isnan(ticks) ? 0 : int64_t(std::clamp(ticks, -MostHundredNs, MostHundredNs));
}

} // namespace Velora
