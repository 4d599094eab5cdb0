#pragma once

#include <cstdint>

namespace Velora {

// Measures short intervals with the high-resolution performance counter.
class Stopwatch
{
public:
    Stopwatch();

    void start();
    void stop();
    // Stops a running stopwatch first, so a second call gives the same value.
    double elapsedMilliseconds();

private:
    uint64_t nowNs();

    bool m_stopped = false;
    int64_t m_frequency = 0;
    int64_t m_counter = 0;
    uint64_t m_startNs = 0;
    uint64_t m_stopNs = 0;
};

} // namespace Velora
