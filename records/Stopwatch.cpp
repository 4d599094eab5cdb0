/*
 * Converts performance counter ticks to nanoseconds and reports the span between start and stop in
 * milliseconds.
 */
#include "records/Stopwatch.h"

#include "platform/PerformanceCounter.h"

namespace Velora {

Stopwatch::Stopwatch()
{
    QueryPerformanceFrequency(&m_frequency);
}

uint64_t Stopwatch::nowNs()
{
    QueryPerformanceCounter(&m_counter);
    if (m_frequency <= 0)
        return 0;
    // Computed in double because ticks times 1e9 can overflow 64 bits; 25,000,000 ticks at 10 MHz
    // give 2.5e9 ns.
    return static_cast<uint64_t>(double(m_counter) * 1e9 / double(m_frequency));
}

void Stopwatch::start()
{
    m_stopped = false;
    m_startNs = nowNs();
}

void Stopwatch::stop()
{
    m_stopped = true;
    m_stopNs = nowNs();
}

double Stopwatch::elapsedMilliseconds()
{
    if (!m_stopped)
        stop();
    return double(m_stopNs - m_startNs) * 0.001 * 0.001;
}

} // namespace Velora
