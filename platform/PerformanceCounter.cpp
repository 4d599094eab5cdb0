/*
 * Offers the monotonic clock as a tick count with its fixed frequency.
 */
#include "platform/PerformanceCounter.h"

#include <time.h>

namespace Velora {

bool QueryPerformanceCounter(int64_t* count)
{
    if (!count)
        return false;
    // Seconds and nanoseconds fold into one number: 2 s and 5 ns give 2000000005.
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *count = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(int64_t* frequency)
{
    if (!frequency)
        return false;
    *frequency = 1000000000;
    return true;
}

} // namespace Velora
