/*
 * Feeds decoded frames through one swresample context and returns packed samples in a byte array.
 * Each frame is first checked against the settings the resampler was made for, and a difference
 * replaces it before any sample is converted. A rate change leaves samples inside the resampler
 * between calls, so a stream ends with a call for a null frame, which drains them.
 */
#include "libav/SoundConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <iterator>

namespace Velora {

void SoundConverter::reset()
{
    m_resampler.reset();
    std::fill(std::begin(m_setting), std::end(m_setting), -1);
}

// With a base of 1000 the answer is in milliseconds; before the first frame and after a reset it
// is 0.
int64_t SoundConverter::delay(int64_t base) const
{
    return m_resampler ? swr_get_delay(m_resampler.get(), base) : 0;
}

bool SoundConverter::prepare(const AVFrame* frame, AVSampleFormat format, int channels, int rate)
{
    const int setting[6] = {frame->format, frame->sample_rate, frame->ch_layout.nb_channels,
                            format,        channels,           rate};
    if (m_resampler && std::equal(std::begin(setting), std::end(setting), std::begin(m_setting)))
        return true;
    // Samples still held by the old resampler are dropped with it.
    reset();
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || channels <= 0 || rate <= 0)
        return false;
    // A layout that gives only a channel count is replaced by the usual one for that count, such
    // as stereo for 2, so that the resampler knows which channels it mixes.
    AVChannelLayout input = {};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&input, &frame->ch_layout);
    // The source's own layout when the channel count stays, so no channel is moved.
    AVChannelLayout output = {};
    if (input.nb_channels == channels)
        av_channel_layout_copy(&output, &input);
    else
        av_channel_layout_default(&output, channels);
    SwrContext* made = nullptr;
    const int result = swr_alloc_set_opts2(&made, &output, format, rate, &input,
                                           AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    // Owned before the result is checked, so the failure path below frees it through reset.
    m_resampler.reset(made);
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    if (result < 0 || swr_init(m_resampler.get()) < 0) {
        reset();
        return false;
    }
    // Stored only once the resampler works; after a failure the next frame tries again.
    std::copy(std::begin(setting), std::end(setting), std::begin(m_setting));
    return true;
}

// The format has to be a packed one, as swr_convert is given a single output plane.
int SoundConverter::convert(const AVFrame* frame, AVSampleFormat format, int channels, int rate,
                            QByteArray* output)
{
    output->clear();
    if (frame && (frame->nb_samples <= 0 || !prepare(frame, format, channels, rate)))
        return -1;
    if (!m_resampler)
        return 0;
    // An upper bound that counts held samples too. The array is sized for it and cut to the real
    // count afterwards: 1024 stereo 16-bit samples take 1024 * 2 * 2 = 4096 bytes.
    const int room = swr_get_out_samples(m_resampler.get(), frame ? frame->nb_samples : 0);
    if (room <= 0)
        return 0;
    output->resize(room * channels * av_get_bytes_per_sample(format));
    auto* bytes = reinterpret_cast<uint8_t*>(output->data());
    const int converted =
        frame ? swr_convert(m_resampler.get(), &bytes, room,
                            const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples)
              : swr_convert(m_resampler.get(), &bytes, room, nullptr, 0);
    if (converted < 0) {
        output->clear();
        return -1;
    }
    output->resize(converted * channels * av_get_bytes_per_sample(format));
    return converted;
}

} // namespace Velora
