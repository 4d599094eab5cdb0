#pragma once

#include <cstdint>

namespace Velora {

class AssetMetadata;

// The frame arithmetic of a clip from its record's rate: frame numbers follow from the rate
// rather than from duration / frame count, since the duration Media Foundation reports spans
// every stream (audio often runs longer), which would number the last frames one too low.
// The record is read at each call, so a record filled later counts at once.
class FrameTiming
{
public:
    explicit FrameTiming(const AssetMetadata* metadata) : m_metadata(metadata) {}

    // Whether the record has a rate to count by.
    bool isKnown() const;
    // The number of the frame shown at time (100-ns units from the clip's first picture).
    int frameNumberAt(int64_t time) const;
    // The time of frame n: n at the clip's rate, which the frame numbers of the pictures' own
    // times round to.
    int64_t timeOfFrame(unsigned int frame) const;
    // Whether a picture or sound at time is at or past the ending point (a frame number).
    bool reaches(int64_t time, unsigned int endingPoint) const;

private:
    double framesAt(int64_t time) const;

    const AssetMetadata* m_metadata;
};

} // namespace Velora
