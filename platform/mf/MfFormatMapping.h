#pragma once

#include "libav/ColourDescription.h"
#include "platform/mf/MFObjects.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

struct AVStream;

namespace Velora {

// How the stand-in presents FFmpeg's streams as Media Foundation types, and which codecs it
// decodes: those the Windows source reader has decoders for (H.264 and its kin for video; AAC,
// MP3, PCM and the like for audio). Others, ProRes among them, it refuses, as Windows does.
class MfFormatMapping
{
public:
    // MFMediaType_Video, MFMediaType_Audio, MFMediaType_Subtitle or MFMediaType_Binary (data,
    // attachments and cover pictures).
    static GUID majorType(const AVStream* stream);
    static bool decodable(AVCodecID codec);
    // The native type: major type, subtype and the format attributes the container gives.
    static HRESULT nativeType(const AVStream* stream, IMFMediaType** type);
    // The colour attributes (MF_MT_YUV_MATRIX, MF_MT_VIDEO_PRIMARIES, MF_MT_TRANSFER_FUNCTION) of
    // a description, and the description that attributes give (0 for an absent one) for a
    // picture of the height.
    static HRESULT describeColour(const ColourDescription& colour, IMFAttributes* type);
    // The turn of a stream's display matrix as MF_MT_VIDEO_ROTATION counts it (0 when none), and
    // the display matrix of such a turn into 9 values.
    static UINT32 rotationOf(const AVStream* stream);
    // The shape of the stream's pixels, width to height: the container's (MOV's pasp), else the
    // codec's; 1:1 when neither says.
    static AVRational pixelAspectOf(const AVStream* stream);
    // The format attributes of PCM sound: channels, rate, sample size, their block and byte
    // rate, and that every sample stands alone.
    static HRESULT describePcm(IMFAttributes* type, UINT32 channels, UINT32 rate, UINT32 bits);
    // MF_MT_INTERLACE_MODE by the field shown first.
    static UINT32 interlaceModeOf(const AVStream* stream);
    static void setRotation(UINT32 rotation, int32_t* matrix);
    static ColourDescription colourOf(UINT32 matrix, UINT32 primaries, UINT32 transfer, int height);
    static ColourDescription colourOf(IMFAttributes* type, int height);

private:
    static GUID videoSubtype(const AVStream* stream);
    static GUID audioSubtype(const AVStream* stream);
    static HRESULT describeVideo(const AVStream* stream, IMFMediaType* type);
    static HRESULT describeAudio(const AVStream* stream, IMFMediaType* type);
};

} // namespace Velora
