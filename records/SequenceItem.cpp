/*
 * Keeps a clip's in and out points and derives its length from them. The out point is exclusive
 * and a start of 0 means the file's first frame. Clamping and refitting adjust the points when the
 * file's length changes, and both tell the caller whether anything moved.
 */
#include "records/SequenceItem.h"

#include "records/AssetMetadata.h"

#include <algorithm>
#include <climits>

namespace Velora {

SequenceItem::SequenceItem(AssetMetadata* asset, ClipSettings* settings, uint startingPoint, uint endingPoint,
                           const QUuid& uuid)
    : m_asset(asset), m_settings(settings), m_startingPoint(startingPoint), m_endingPoint(endingPoint),
      m_uuid(uuid.isNull() ? QUuid::createUuid() : uuid)
{
}

int SequenceItem::frameCount() const
{
    return frameCount(m_asset ? int(m_asset->frames) : 0, m_startingPoint, m_endingPoint);
}

int SequenceItem::frameCount(int assetFrames, uint startingPoint, uint endingPoint)
{
    const int frames = assetFrames;
    const int start = int(startingPoint);
    const int end = int(endingPoint);
    // A record not filled yet has no frames: the count is never below none.
    if (start == 0)
        return std::max(end, 0);
    if (end == frames)
        return std::max(frames - start, 0);
    // With 100 frames, points 10 and 50 give min(100, 49) - 10 + 1 = 40.
    return std::max(std::min(frames, end - 1) - start + 1, 0);
}

bool SequenceItem::clampTrims(uint frames)
{
    // The INT_MAX bound keeps the points valid for frameCount, which converts them to int.
    const uint last = frames > 0 ? std::min(frames, uint(INT_MAX)) : uint(INT_MAX);
    const uint end = std::min(m_endingPoint, last);
    // At least one frame is kept unless end is 0: points 120 and 150 in a 100-frame file become 99
    // and 100.
    const uint start = m_startingPoint < end ? m_startingPoint : (end > 0 ? end - 1 : 0);
    const bool changed = start != m_startingPoint || end != m_endingPoint;
    m_startingPoint = start;
    m_endingPoint = end;
    return changed;
}

bool SequenceItem::refitTrims(uint previousFrames, uint frames)
{
    if (frames == 0)
        return false;
    // A whole clip of 0 to 100 grows to 0 to 120 with its file, while 10 to 100 stays as it is.
    if (previousFrames > 0 && m_startingPoint == 0 && m_endingPoint == previousFrames) {
        const bool changed = m_endingPoint != frames;
        m_endingPoint = frames;
        return changed;
    }
    return clampTrims(frames);
}

bool SequenceItem::isUntrimmedClipOf(const AssetMetadata* asset) const
{
    // Assets are matched by id, so two records of one file count as the same.
    return asset && m_asset && m_asset->id == asset->id && m_startingPoint == 0 &&
           m_endingPoint == asset->frames;
}

} // namespace Velora
