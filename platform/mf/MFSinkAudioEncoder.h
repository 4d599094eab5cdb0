#pragma once

#include "platform/mf/MFSinkStreamEncoder.h"
#include "platform/mf/MFSinkStreamType.h"

struct AVAudioFifo;

namespace Velora {

// AAC through FFmpeg's own encoder: interleaved signed 16-bit samples of any length, resampled
// to a rate the encoder takes and remixed to the output type's channel count.
class MFSinkAudioEncoder : public MFSinkStreamEncoder
{
public:
    explicit MFSinkAudioEncoder(AVFormatContext* muxer);
    ~MFSinkAudioEncoder() override;

    HRESULT open(const MFSinkStreamType& output, const MFSinkStreamType& input);
    HRESULT encode(const QByteArray& data, LONGLONG time, LONGLONG duration, LONGLONG frameNumber) override;
    HRESULT flush() override;

    // The rate of rates the encoder takes that is nearest to wanted.
    static int nearestRate(const int* rates, int wanted);

private:
    // Resamples frames (null: the resampler's remainder) into the queue of encoder input.
    HRESULT convert(const uint8_t* samples, int frames);
    // Encodes every whole encoder frame in the queue, and the remainder too when draining.
    HRESULT encodeQueued(bool draining);

    ResamplerHandle m_resampler;
    AVAudioFifo* m_queue = nullptr;
    FrameHandle m_converted;
    FrameHandle m_frame;
    int m_inputRate = 0;
    int m_inputChannels = 0;
    LONGLONG m_inputFrames = 0;
    LONGLONG m_outputFrames = 0;
};

} // namespace Velora
