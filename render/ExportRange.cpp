/*
 * Turns a clip's starting and ending frame numbers into 100-ns times and sorts samples against
 * them. The two factories differ in how they compute the times and in the flag for sound that
 * spans the whole range; video() and audio() then serve both loops.
 */
#include "render/ExportRange.h"

#include "libav/HundredNanoseconds.h"
#include "records/AssetMetadata.h"
#include "records/SequenceItem.h"

#include <cmath>

namespace Velora {

namespace {

double frameRate(const SequenceItem& item)
{
    const AssetMetadata* asset = item.getAsset();
    return double(asset->fpsNumerator) / asset->fpsDenominator;
}

// A frame's time rounded to whole 100-ns units, half a unit up.
double roundedFrameTime(uint32_t frame, double rate)
{
    const double x = frame / rate * HundredNsPerSecond;
    const double tenths = x * 10.0;
    const double r = x - std::floor(x) >= 0.5 ? std::ceil(tenths) : std::floor(tenths);
    return std::floor(r / 10.0);
}

} // namespace

ExportRange::ExportRange(double start, double end, double halfFrame, bool cutVideoAtEnd, bool soundEndsFirst)
    : m_start(start), m_end(end), m_halfFrame(halfFrame), m_cutVideoAtEnd(cutVideoAtEnd),
      m_soundEndsFirst(soundEndsFirst)
{
}

ExportRange ExportRange::forMediaFoundation(const SequenceItem& item)
{
    const double rate = frameRate(item);
    // At 25 frames a second, starting point 50 becomes 20,000,000 and the half frame 200,000.
    return ExportRange(item.getStartingPoint() / rate * HundredNsPerSecond,
                       item.getEndingPoint() / rate * HundredNsPerSecond, HundredNsPerSecond / rate / 2.0,
                       item.getEndingPoint() != item.getAsset()->frames, false);
}

ExportRange ExportRange::forLibAV(const SequenceItem& item)
{
    const double rate = frameRate(item);
    return ExportRange(roundedFrameTime(item.getStartingPoint(), rate),
                       roundedFrameTime(item.getEndingPoint(), rate), HundredNsPerSecond / rate / 2.0,
                       item.getEndingPoint() != item.getAsset()->frames, true);
}

ExportRange::Cut ExportRange::video(double time) const
{
    // With that start, a picture at 19,800,000 is kept and one at 19,799,999 dropped. The end is
    // shifted by the same half frame, so the ending point's own picture is left out.
    if (time < m_start - m_halfFrame)
        return Cut::Drop;
    return m_cutVideoAtEnd && time >= m_end - m_halfFrame ? Cut::End : Cut::Keep;
}

ExportRange::Cut ExportRange::audio(double time, int64_t duration) const
{
    const bool pastEnd = time + duration > m_end;
    if (time >= m_start)
        return pastEnd ? Cut::End : Cut::Keep;
    // For a range of 100 to 200, a sample at 90 lasting 10 is dropped and one lasting 20 is a
    // Tail.
    if (time + duration <= m_start)
        return Cut::Drop;
    return pastEnd && m_soundEndsFirst ? Cut::End : Cut::Tail;
}

} // namespace Velora
