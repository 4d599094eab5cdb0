#pragma once

extern "C" {
#include <libavutil/rational.h>
}

struct AVStream;

namespace Velora {

// The rate a video stream's frames are numbered, counted and shown at: the stream's average
// rate (its base rate where it gives none), as every program that reads the clip so takes it.
// Time stamps that jitter around a steady rate, as a 600-tick MOV time base writes 29.97, keep
// that rate within a tick over the clip; a project's in and out points mean the same frames
// whatever reads the clip.
class FrameRate
{
public:
    static FrameRate of(const AVStream* stream);

    // 0/1 when the stream gives no rate.
    AVRational average{0, 1};

    bool isKnown() const { return average.num > 0 && average.den > 0; }
    double framesPerSecond() const { return isKnown() ? av_q2d(average) : 0.0; }
};

} // namespace Velora
