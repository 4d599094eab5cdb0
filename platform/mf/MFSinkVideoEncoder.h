#pragma once

#include "platform/mf/MFSinkStreamEncoder.h"
#include "platform/mf/MFSinkStreamType.h"

#include <cstdint>
#include <map>

struct SwsContext;

namespace Velora {

// H.264 through libx264: packed YUY2 samples, converted to 4:2:0, encoded at a rate factor
// taken from the codec-API quality and a preset taken from quality-versus-speed. The encoder
// counts the pictures at the stream's rate; the file gives each the time and duration of its
// sample, so that a source whose pictures do not keep to one rate keeps its timing.
class MFSinkVideoEncoder : public MFSinkStreamEncoder
{
public:
    explicit MFSinkVideoEncoder(AVFormatContext* muxer);
    ~MFSinkVideoEncoder() override;

    HRESULT open(const MFSinkStreamType& output, const MFSinkStreamType& input,
                 const MFSinkEncoderParams& params);
    HRESULT encode(const QByteArray& data, LONGLONG time, LONGLONG duration, LONGLONG frameNumber) override;

    // x264's rate factor for a codec-API quality (0..100); never 0, which would be lossless.
    static double rateFactorForQuality(UINT32 quality);
    // x264's preset for a codec-API quality-versus-speed value (0 fastest, 100 best).
    static const char* presetForQualityVsSpeed(UINT32 qualityVsSpeed);

    // Drains the encoder; the last packet lasts until the last picture's end.
    HRESULT flush() override;

protected:
    // Gives the packet its sample's times and keeps it until the next one comes: the file's
    // length follows its last packet's decoding time and duration, which only the last packet
    // can be given so that the last picture is shown for its time.
    HRESULT writePacket(AVPacket* packet) override;

private:
    struct Timing
    {
        int64_t time;
        int64_t duration;
    };
    // The file's time of an encoder time (a frame number): its sample's; before the first
    // picture (the decoding times of reordered pictures) one frame at the rate a step.
    int64_t fileTime(int64_t frameNumber) const;

    SwsContext* m_scaler = nullptr;
    FrameHandle m_frame;
    // The samples' times in the stream's time base, by frame number, until their packets are out.
    std::map<int64_t, Timing> m_timings;
    int64_t m_lastTime = INT64_MIN;
    // The packet written last, not yet in the file; where the pictures of the packets so far end;
    // and how much later the first packet is shown than decoded (the file starts its picture so).
    PacketHandle m_held;
    int64_t m_shownUntil = INT64_MIN;
    int64_t m_firstDelay = -1;
};

} // namespace Velora
