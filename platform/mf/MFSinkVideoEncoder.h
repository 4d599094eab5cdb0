#pragma once

#include "platform/mf/MFSinkStreamEncoder.h"
#include "platform/mf/MFSinkStreamType.h"

struct SwsContext;

namespace Velora {

// H.264 through libx264: packed YUY2 samples, converted to 4:2:0, encoded at a rate factor
// taken from the codec-API quality and a preset taken from quality-versus-speed.
class MFSinkVideoEncoder : public MFSinkStreamEncoder
{
public:
    explicit MFSinkVideoEncoder(AVFormatContext* muxer);
    ~MFSinkVideoEncoder() override;

    HRESULT open(const MFSinkStreamType& output, const MFSinkStreamType& input,
                 const MFSinkEncoderParams& params);
    HRESULT encode(const QByteArray& data, LONGLONG time, LONGLONG frameNumber) override;

    // x264's rate factor for a codec-API quality (0..100); never 0, which would be lossless.
    static double rateFactorForQuality(UINT32 quality);
    // x264's preset for a codec-API quality-versus-speed value (0 fastest, 100 best).
    static const char* presetForQualityVsSpeed(UINT32 qualityVsSpeed);

private:
    SwsContext* m_scaler = nullptr;
    AVFrame* m_frame = nullptr;
};

} // namespace Velora
