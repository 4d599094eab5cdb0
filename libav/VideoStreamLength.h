#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace Velora {

// How many frames a video stream holds at its rate (FrameRate): the count the container stores,
// else its duration at that rate (the stream's own duration, or the file's where the stream has
// none). A file's duration spans every stream, and the sound often runs longer than the picture,
// so it is never taken where the stream knows its own. A variable rate is counted at its nominal
// rate, over the stream's duration and one frame more: more frames than the stream has pictures.
class VideoStreamLength
{
public:
    static VideoStreamLength of(const AVFormatContext* format, const AVStream* stream);

    uint32_t frames = 0;
    double seconds = 0.0;
    // Whether the count was worked out from a duration rather than stored.
    bool estimated = true;
    // The frames an estimated count can be over what the stream holds: the duration does not
    // say whether it takes in the last picture's length, and it is rounded to a time base.
    uint32_t error() const { return estimated ? EstimateError : 0; }
    static constexpr uint32_t EstimateError = 2;
};

} // namespace Velora
