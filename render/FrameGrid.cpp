/*
 * Converts between 100-ns times and slot numbers by rounding to the nearest; placeOf leaves m_next
 * alone, so callers must fill() the slot they use.
 */
#include "render/FrameGrid.h"

#include "libav/HundredNanoseconds.h"

#include <algorithm>
#include <cmath>

namespace Velora {

FrameGrid::FrameGrid(double framesPerSecond, double origin) : m_rate(framesPerSecond), m_origin(origin) {}

int FrameGrid::slotOf(double time) const
{
    return std::max(0, int(std::llround((time - m_origin) * m_rate / HundredNsPerSecond)));
}

int FrameGrid::placeOf(double time, int last) const
{
    const int nearest = std::min(slotOf(time), last);
    const int place = std::max(nearest, m_next);
    // With m_next at 6, a picture nearest slot 5 gets 6, one nearest slot 4 gets -1.
    return place - nearest > 1 || place > last ? -1 : place;
}

int FrameGrid::slotsUntil(double endTime) const
{
    return slotOf(endTime);
}

int64_t FrameGrid::timeOf(int slot) const
{
    return std::llround(slot * HundredNsPerSecond / m_rate);
}

int64_t FrameGrid::slotDuration() const
{
    return timeOf(1);
}

} // namespace Velora
