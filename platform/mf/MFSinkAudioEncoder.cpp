/*
 * Turns interleaved 16-bit PCM into AAC packets in three stages. convert resamples input into a
 * FIFO, encodeQueued cuts the FIFO into frames of the encoder's size, and the base class's
 * sendFrame encodes them and hands the packets to the muxer. Two counters carry the timing:
 * m_inputFrames, at the input rate, shows where the next sample belongs, and m_outputFrames, at
 * the encoder's rate, stamps the outgoing frames. open must succeed before encode is called, and
 * flush comes last because it ends the encoder's input.
 */
#include "platform/mf/MFSinkAudioEncoder.h"

#include "libav/HundredNanoseconds.h"

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace Velora {

namespace {

// Samples that start later than the audio written so far by more than this leave a gap,
// which is filled with silence so that what follows keeps its time.
constexpr LONGLONG GapTolerance = 20000;
constexpr int BytesPerInputSample = 2;

} // namespace

MFSinkAudioEncoder::MFSinkAudioEncoder(AVFormatContext* muxer)
    : MFSinkStreamEncoder(muxer), m_converted(av_frame_alloc()), m_frame(av_frame_alloc())
{
}

MFSinkAudioEncoder::~MFSinkAudioEncoder()
{
    // The queue is a raw pointer, still null if open failed before allocating it.
    if (m_queue)
        av_audio_fifo_free(m_queue);
}

int MFSinkAudioEncoder::nearestRate(const int* rates, int wanted)
{
    // Without a list there is nothing to choose from, so the wanted rate stands.
    if (!rates)
        return wanted;
    int best = rates[0];
    // The list ends with a 0. The strict comparison keeps the earlier entry on a tie; with 48000
    // and 44100 listed, a wanted 50000 gives 48000.
    for (const int* rate = rates; *rate; ++rate) {
        if (std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    }
    return best;
}

HRESULT MFSinkAudioEncoder::open(const MFSinkStreamType& output, const MFSinkStreamType& input)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || !m_frame || !m_converted)
        return E_FAIL;
    m_context.reset(avcodec_alloc_context3(codec));
    if (!m_context)
        return E_OUTOFMEMORY;
    m_inputRate = int(input.samplesPerSecond);
    m_inputChannels = int(input.channels);
    const int channels = output.channels ? int(output.channels) : m_inputChannels;
    const int wantedRate = output.samplesPerSecond ? int(output.samplesPerSecond) : m_inputRate;
    m_context->sample_rate = nearestRate(codec->supported_samplerates, wantedRate);
    m_context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&m_context->ch_layout, channels);
    // Bytes become bits: 24000 bytes per second gives 192000. The wider type keeps the product
    // from overflowing 32 bits.
    m_context->bit_rate = output.averageBytesPerSecond ? LONGLONG(output.averageBytesPerSecond) * 8 : 0;
    // One tick is one sample per channel, which lets encodeQueued use a plain sample count as the
    // timestamp.
    m_context->time_base = AVRational{1, m_context->sample_rate};

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, m_inputChannels);
    SwrContext* resampler = nullptr;
    int error =
        swr_alloc_set_opts2(&resampler, &m_context->ch_layout, m_context->sample_fmt, m_context->sample_rate,
                            &inputLayout, AV_SAMPLE_FMT_S16, m_inputRate, 0, nullptr);
    // Ownership is taken before the error check, so the early return below also frees the
    // resampler.
    m_resampler.reset(resampler);
    av_channel_layout_uninit(&inputLayout);
    if (error < 0 || (error = swr_init(m_resampler.get())) < 0)
        return failure("setting up the audio resampler", error);

    HRESULT hr = openCodec("opening the AAC encoder");
    if (FAILED(hr))
        return hr;
    // This has to follow openCodec, because frame_size is known only once the encoder is open.
    // Four frames is just the starting size: av_audio_fifo_write enlarges the queue when needed.
    m_queue = av_audio_fifo_alloc(m_context->sample_fmt, channels, m_context->frame_size * 4);
    if (!m_queue)
        return E_OUTOFMEMORY;
    m_frame->format = m_context->sample_fmt;
    m_frame->nb_samples = m_context->frame_size;
    m_frame->sample_rate = m_context->sample_rate;
    av_channel_layout_copy(&m_frame->ch_layout, &m_context->ch_layout);
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT MFSinkAudioEncoder::convert(const uint8_t* samples, int frames)
{
    // An upper bound that includes what the resampler still holds from earlier calls, so it can
    // exceed what the new input alone would give.
    const int capacity = swr_get_out_samples(m_resampler.get(), frames);
    if (capacity <= 0)
        return S_OK;
    // The buffer is reused and replaced only when too small. Its nb_samples therefore records
    // capacity; the number of valid samples is produced.
    if (m_converted->nb_samples < capacity) {
        av_frame_unref(m_converted.get());
        m_converted->format = m_context->sample_fmt;
        m_converted->nb_samples = capacity;
        av_channel_layout_copy(&m_converted->ch_layout, &m_context->ch_layout);
        if (av_frame_get_buffer(m_converted.get(), 0) < 0)
            return E_OUTOFMEMORY;
    }
    // Interleaved input has a single plane. A null input instead tells swr_convert to give out its
    // buffered tail.
    const uint8_t* input[1] = {samples};
    const int produced =
        swr_convert(m_resampler.get(), m_converted->data, capacity, samples ? input : nullptr, frames);
    if (produced < 0)
        return failure("resampling audio", produced);
    if (produced > 0 &&
        av_audio_fifo_write(m_queue, reinterpret_cast<void**>(m_converted->data), produced) < produced)
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT MFSinkAudioEncoder::encodeQueued(bool draining)
{
    const int frameSize = m_context->frame_size;
    // With a frame size of 1024 and 2500 samples queued, two frames go out and 452 samples wait
    // for the next call; when draining, they leave as a third frame with 572 samples of silence.
    while (av_audio_fifo_size(m_queue) >= frameSize || (draining && av_audio_fifo_size(m_queue) > 0)) {
        // The encoder may still reference the buffer of the previous frame, so writing into it
        // directly could alter audio not yet encoded.
        int error = av_frame_make_writable(m_frame.get());
        if (error < 0)
            return failure("preparing an audio frame", error);
        const int frames = av_audio_fifo_read(m_queue, reinterpret_cast<void**>(m_frame->data), frameSize);
        if (frames < frameSize) {
            // The encoder takes whole frames only: the last one is padded with silence.
            av_samples_set_silence(m_frame->data, frames, frameSize - frames,
                                   m_context->ch_layout.nb_channels, m_context->sample_fmt);
        }
        // Timestamps run on without gaps (0, 1024, 2048 for that frame size), since silence for
        // any gap is already in the queue.
        m_frame->pts = m_outputFrames;
        m_outputFrames += frameSize;
        const HRESULT hr = sendFrame(m_frame.get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT MFSinkAudioEncoder::encode(const QByteArray& data, LONGLONG time, LONGLONG, LONGLONG)
{
    const int blockSize = m_inputChannels * BytesPerInputSample;
    if (time >= 0) {
        // The position is derived from the total count, so rounding doesn't build up. At 48000 Hz
        // with 48000 frames taken, written is 10000000; a sample at 10500000 is 500000 units late
        // and needs 2400 frames of silence. A sample that starts early is appended as it is, and a
        // negative time skips the check.
        const LONGLONG written = m_inputFrames * HundredNsPerSecond / m_inputRate;
        LONGLONG missing =
            time > written + GapTolerance ? (time - written) * m_inputRate / HundredNsPerSecond : 0;
        // Silence for the gap, a second at a time.
        const QByteArray second(missing > 0 ? m_inputRate * blockSize : 0, '\0');
        // Silence takes the same path as real input, so the resampler sees one continuous signal.
        // It only collects in the queue here; encoding starts after the sample's own data is
        // added.
        while (missing > 0) {
            const int frames = int(std::min<LONGLONG>(missing, m_inputRate));
            HRESULT hr = convert(reinterpret_cast<const uint8_t*>(second.constData()), frames);
            if (FAILED(hr))
                return hr;
            m_inputFrames += frames;
            missing -= frames;
        }
    }
    // A trailing part of a sample frame is dropped, so that later samples keep their place.
    const int frames = data.size() / blockSize;
    HRESULT hr = convert(reinterpret_cast<const uint8_t*>(data.constData()), frames);
    m_inputFrames += frames;
    return SUCCEEDED(hr) ? encodeQueued(false) : hr;
}

HRESULT MFSinkAudioEncoder::flush()
{
    // The order matters: the resampler's tail must reach the queue before the last partial frame
    // is padded, and the encoder can be drained only after that frame.
    HRESULT hr = convert(nullptr, 0);
    if (SUCCEEDED(hr))
        hr = encodeQueued(true);
    return SUCCEEDED(hr) ? MFSinkStreamEncoder::flush() : hr;
}

} // namespace Velora
