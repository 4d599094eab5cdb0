#pragma once

#include "platform/WinTypes.h"

namespace Velora {

// What the sink writer's encoding core needs to know of one media type: the attributes of an
// IMFMediaType that it reads, already taken out of the attribute store.
struct MFSinkStreamType
{
    enum Major
    {
        NoMajorType,
        Video,
        Audio,
        OtherMajorType
    };
    enum Subtype
    {
        NoSubtype,
        H264,
        AAC,
        YUY2,
        PCM,
        OtherSubtype
    };

    Major major = NoMajorType;
    Subtype subtype = NoSubtype;

    // Video.
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 frameRateNumerator = 0;
    UINT32 frameRateDenominator = 0;
    UINT32 averageBitrate = 0;
    UINT32 interlaceMode = 0;
    UINT32 level = 0;
    UINT32 pixelAspectNumerator = 1;
    UINT32 pixelAspectDenominator = 1;
    // 0 unknown, 1 full (0..255), 2 limited (16..235), as MFNominalRange.
    UINT32 nominalRange = 0;
    // MF_MT_YUV_MATRIX, MF_MT_VIDEO_PRIMARIES and MF_MT_TRANSFER_FUNCTION; 0 when not given.
    UINT32 matrix = 0;
    UINT32 primaries = 0;
    UINT32 transfer = 0;
    // MF_MT_VIDEO_ROTATION: written as the movie's display matrix.
    UINT32 rotation = 0;

    // Audio.
    UINT32 samplesPerSecond = 0;
    UINT32 channels = 0;
    UINT32 bitsPerSample = 0;
    UINT32 averageBytesPerSecond = 0;
    UINT32 blockAlignment = 0;
};

// The codec-API properties given with a video input type.
struct MFSinkEncoderParams
{
    bool hasRateControlMode = false;
    UINT32 rateControlMode = 0;
    bool hasQuality = false;
    UINT32 quality = 0;
    bool hasQualityVsSpeed = false;
    UINT32 qualityVsSpeed = 0;
};

} // namespace Velora
