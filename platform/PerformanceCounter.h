#pragma once

#include <cstdint>

namespace Velora {

// The high-resolution performance counter: a monotonic clock in nanosecond ticks.
bool QueryPerformanceCounter(int64_t* count);
bool QueryPerformanceFrequency(int64_t* frequency);

} // namespace Velora
