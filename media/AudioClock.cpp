/*
 * Keeps one smoothed offset between played sound and wall time, and turns wall times into sound
 * positions with it.
 */
#include "media/AudioClock.h"

#include <algorithm>
#include <cmath>

namespace Velora {

void AudioClock::addReading(double wallMs, double playedMs)
{
    m_lastPlayed = playedMs;
    const double offset = playedMs - wallMs;
    if (!m_valid || std::abs(offset - m_offset) > JumpMs) {
        m_offset = offset;
        m_valid = true;
        return;
    }
    // A reading 16 ms off the estimate shifts it by 1 ms.
    m_offset += (offset - m_offset) * Weight;
}

double AudioClock::at(double wallMs) const
{
    return std::min(wallMs + m_offset, m_lastPlayed + MaxAheadMs);
}

} // namespace Velora
