/*
 * Turns 100-ns times into frame numbers and back by the record's rate, kept as a fraction so that
 * 30000/1001 stays exact; without a rate the answers are 0 or false.
 */
#include "media/FrameTiming.h"

#include "libav/HundredNanoseconds.h"
#include "records/AssetMetadata.h"

#include <QtGlobal>

extern "C" {
#include <libavutil/mathematics.h>
}

#include <climits>

namespace Velora {

bool FrameTiming::isKnown() const
{
    return m_metadata && m_metadata->fpsNumerator > 0 && m_metadata->fpsDenominator > 0;
}

double FrameTiming::framesAt(int64_t time) const
{
    return double(time) * m_metadata->fpsNumerator /
           (double(m_metadata->fpsDenominator) * HundredNsPerSecond);
}

int FrameTiming::frameNumberAt(int64_t time) const
{
    if (!isKnown())
        return 0;
    // Rounds to the nearest frame: at 25 fps, 790000 is 1.975 frames, so 2; negative times give 0.
    return int(qBound(0.0, framesAt(time) + 0.5, double(INT_MAX)));
}

int64_t FrameTiming::timeOfFrame(unsigned int frame) const
{
    if (!isKnown())
        return 0;
    return av_rescale(int64_t(frame), HundredNsPerSecond * m_metadata->fpsDenominator,
                      m_metadata->fpsNumerator);
}

bool FrameTiming::reaches(int64_t time, unsigned int endingPoint) const
{
    return isKnown() && framesAt(time) + 0.5 > double(endingPoint);
}

} // namespace Velora
