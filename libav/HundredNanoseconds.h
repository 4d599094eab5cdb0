#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

namespace Velora {

// Media Foundation's clock, which the readers and the sink writer count samples in: 100 ns ticks.
constexpr int64_t HundredNsPerSecond = 10000000;
// The same clock as an FFmpeg time base.
constexpr AVRational HundredNsTimeBase = {1, int(HundredNsPerSecond)};

} // namespace Velora
