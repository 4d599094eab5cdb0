#pragma once

#include <cstdint>

struct AVFormatContext;
struct AVStream;

namespace Velora {

// How many frames a video stream holds at its average rate (FrameRate): the pictures it
// presents as the container counts them, else its duration at that rate (the stream's own
// duration, or the file's where the stream has none). A file's duration spans every stream, and
// the sound often runs longer than the picture, so it is never taken where the stream knows its
// own. A stream cut without coding again (an edit list) stores pictures from the key frame
// before its cut and presents only those after it: the presented ones are counted.
class VideoStreamLength
{
public:
    static VideoStreamLength of(const AVFormatContext* format, const AVStream* stream);

    // Longer than this, or counting more frames, a clip's numbers are not believed: the record
    // holds its length in milliseconds and its frame numbers as 32-bit integers.
    static constexpr double MostSeconds = 2147483.0;
    static constexpr double MostFrames = 2147483647.0;
    // Whether a number the container gives (seconds, frames) can be held and cast as such.
    static bool inRange(double value, double most) { return value >= 0.0 && value <= most; }

    // 0 for a stream without a length, or with one out of range.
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
