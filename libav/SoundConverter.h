#pragma once

#include "libav/AVHandle.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <QByteArray>

struct AVFrame;
struct SwrContext;

namespace Velora {

// Converts decoded sound to interleaved samples of one format, channel count and rate,
// remaking its resampler when the decoder's format, rate or channels change.
class SoundConverter
{
public:
    SoundConverter() = default;
    SoundConverter(const SoundConverter&) = delete;
    SoundConverter& operator=(const SoundConverter&) = delete;

    // Replaces *output with the converted samples (frames of all channels); their count, or -1
    // when the sound cannot be converted. A frame of null gives what the resampler still holds.
    int convert(const AVFrame* frame, AVSampleFormat format, int channels, int rate, QByteArray* output);
    // Samples held back by the resampler, in units of 1 / base seconds.
    int64_t delay(int64_t base) const;
    void reset();

private:
    bool prepare(const AVFrame* frame, AVSampleFormat format, int channels, int rate);

    ResamplerHandle m_resampler;
    int m_setting[6] = {-1, -1, -1, -1, -1, -1};
};

} // namespace Velora
