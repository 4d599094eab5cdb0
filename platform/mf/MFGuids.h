#pragma once

// The GUIDs of Media Foundation that the media code names: attribute keys, major types, formats
// and codec-API properties, with the values of the Windows SDK.
#include "platform/mf/MFTypes.h"

namespace Velora {

// Media-type attributes.
inline constexpr GUID MF_MT_MAJOR_TYPE = {
    0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}};
inline constexpr GUID MF_MT_SUBTYPE = {
    0xf7e34c9a, 0x42e8, 0x4714, {0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5}};
inline constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = {
    0xc9173739, 0x5e56, 0x461c, {0xb7, 0x13, 0x46, 0xfb, 0x99, 0x5c, 0xb9, 0x5f}};
inline constexpr GUID MF_MT_FIXED_SIZE_SAMPLES = {
    0xb8ebefaf, 0xb718, 0x4e04, {0xb0, 0xa9, 0x11, 0x67, 0x75, 0xe3, 0x32, 0x1b}};
inline constexpr GUID MF_MT_COMPRESSED = {
    0x3afd0cee, 0x18f2, 0x4ba5, {0xa1, 0x10, 0x8b, 0xea, 0x50, 0x2e, 0x1f, 0x92}};
inline constexpr GUID MF_MT_SAMPLE_SIZE = {
    0xdad3ab78, 0x1990, 0x408b, {0xbc, 0xe2, 0xeb, 0xa6, 0x73, 0xda, 0xcc, 0x10}};
inline constexpr GUID MF_MT_USER_DATA = {
    0xb6bc765f, 0x4c3b, 0x40a4, {0xbd, 0x51, 0x25, 0x35, 0xb6, 0x6f, 0xe0, 0x9d}};
inline constexpr GUID MF_MT_FRAME_SIZE = {
    0x1652c33d, 0xd6b2, 0x4012, {0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d}};
inline constexpr GUID MF_MT_FRAME_RATE = {
    0xc459a2e8, 0x3d2c, 0x4e44, {0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0}};
inline constexpr GUID MF_MT_PIXEL_ASPECT_RATIO = {
    0xc6376a1e, 0x8d0a, 0x4027, {0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6}};
inline constexpr GUID MF_MT_INTERLACE_MODE = {
    0xe2724bb8, 0xe676, 0x4806, {0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd}};
inline constexpr GUID MF_MT_DEFAULT_STRIDE = {
    0x644b4e48, 0x1e02, 0x4516, {0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6}};
inline constexpr GUID MF_MT_AVG_BITRATE = {
    0x20332624, 0xfb0d, 0x4d9e, {0xbd, 0x0d, 0xcb, 0xf6, 0x78, 0x6c, 0x10, 0x2e}};
inline constexpr GUID MF_MT_VIDEO_NOMINAL_RANGE = {
    0xc21b8ee5, 0xb956, 0x4071, {0x8d, 0xaf, 0x32, 0x5e, 0xdf, 0x5c, 0xab, 0x11}};
// Degrees (0, 90, 180, 270) the picture is turned counter-clockwise to be shown upright.
inline constexpr GUID MF_MT_VIDEO_ROTATION = {
    0xc380465d, 0x2271, 0x428c, {0x9b, 0x83, 0xec, 0xea, 0x3b, 0x4a, 0x85, 0xc1}};
inline constexpr GUID MF_MT_YUV_MATRIX = {
    0x3e23d450, 0x2c75, 0x4d25, {0xa0, 0x0e, 0xb9, 0x16, 0x70, 0xd1, 0x23, 0x27}};
inline constexpr GUID MF_MT_VIDEO_PRIMARIES = {
    0xdbfbe4d7, 0x0740, 0x4ee0, {0x81, 0x92, 0x85, 0x0a, 0xb0, 0xe2, 0x19, 0x35}};
inline constexpr GUID MF_MT_TRANSFER_FUNCTION = {
    0x5fb0fce9, 0xbe5c, 0x4935, {0xa8, 0x11, 0xec, 0x83, 0x8f, 0x8e, 0xed, 0x93}};
inline constexpr GUID MF_MT_MPEG2_PROFILE = {
    0xad76a80b, 0x2d5c, 0x4e0b, {0xb3, 0x75, 0x64, 0xe5, 0x20, 0x13, 0x70, 0x36}};
inline constexpr GUID MF_MT_MPEG2_LEVEL = {
    0x96f66574, 0x11c5, 0x4015, {0x86, 0x66, 0xbf, 0xf5, 0x16, 0x43, 0x6d, 0xa7}};
inline constexpr GUID MF_MT_AUDIO_NUM_CHANNELS = {
    0x37e48bf5, 0x645e, 0x4c5b, {0x89, 0xde, 0xad, 0xa9, 0xe2, 0x9b, 0x69, 0x6a}};
inline constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = {
    0x5faeeae7, 0x0290, 0x4c31, {0x9e, 0x8a, 0xc5, 0x34, 0xf6, 0x8d, 0x9d, 0xba}};
inline constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = {
    0x1aab75c8, 0xcfef, 0x451c, {0xab, 0x95, 0xac, 0x03, 0x4b, 0x8e, 0x17, 0x31}};
inline constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = {
    0x322de230, 0x9eeb, 0x43bd, {0xab, 0x7a, 0xff, 0x41, 0x22, 0x51, 0x54, 0x1d}};
inline constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE = {
    0xf2deb57f, 0x40fa, 0x4764, {0xaa, 0x33, 0xed, 0x4f, 0x2d, 0x1f, 0xf6, 0x69}};
inline constexpr GUID MF_MT_AUDIO_PREFER_WAVEFORMATEX = {
    0xa901aaba, 0xe037, 0x458a, {0xbd, 0xf6, 0x54, 0x5b, 0xe2, 0x07, 0x40, 0x42}};
inline constexpr GUID MF_MT_AAC_PAYLOAD_TYPE = {
    0xbfbabe79, 0x7434, 0x4d1c, {0x94, 0xf0, 0x72, 0xa3, 0xb9, 0xe1, 0x71, 0x88}};

// Presentation and source-reader attributes.
inline constexpr GUID MF_PD_DURATION = {
    0x6c990d33, 0xbb8e, 0x477a, {0x85, 0x98, 0x0d, 0x5d, 0x96, 0xfc, 0xd8, 0x8a}};
// Attributes of one stream that only this stand-in answers (GetPresentationAttribute with a
// stream index; the system's reader has none): the length of the stream itself, not of the file.
// The stream's duration in 100-ns units (UINT64).
inline constexpr GUID VL_SD_STREAM_DURATION = {
    0x5b0c6e2a, 0x61d4, 0x4f0e, {0x9a, 0x3b, 0x27, 0x84, 0xc1, 0x0d, 0x52, 0x11}};
// A video stream's frame count (UINT64), and whether it is worked out from its duration (UINT32).
inline constexpr GUID VL_SD_FRAME_COUNT = {
    0x5b0c6e2a, 0x61d4, 0x4f0e, {0x9a, 0x3b, 0x27, 0x84, 0xc1, 0x0d, 0x52, 0x12}};
inline constexpr GUID VL_SD_FRAME_COUNT_ESTIMATED = {
    0x5b0c6e2a, 0x61d4, 0x4f0e, {0x9a, 0x3b, 0x27, 0x84, 0xc1, 0x0d, 0x52, 0x13}};
// A decoded stream's damage since it was last positioned: the packets its decoder refused and
// the pictures it concealed damage in (UINT32).
inline constexpr GUID VL_SD_CONCEALED = {
    0x5b0c6e2a, 0x61d4, 0x4f0e, {0x9a, 0x3b, 0x27, 0x84, 0xc1, 0x0d, 0x52, 0x14}};
inline constexpr GUID MF_SOURCE_READER_MEDIASOURCE_CHARACTERISTICS = {
    0x6d23f5c8, 0xc5d7, 0x4a9b, {0x99, 0x71, 0x5d, 0x11, 0xf8, 0xbc, 0xa8, 0x80}};
inline constexpr GUID MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS = {
    0xa634a91c, 0x822b, 0x41b9, {0xa4, 0x94, 0x4d, 0xe4, 0x64, 0x36, 0x12, 0xb0}};
inline constexpr GUID MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN = {
    0x56b67165, 0x219e, 0x456d, {0xa2, 0x2e, 0x2d, 0x30, 0x04, 0xc7, 0xfe, 0x56}};
inline constexpr GUID MF_SOURCE_READER_ENABLE_VIDEO_PROCESSING = {
    0xfb394f3d, 0xccf1, 0x42ee, {0xbb, 0xb3, 0xf9, 0xb8, 0x45, 0xd5, 0x68, 0x1d}};
inline constexpr GUID MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING = {
    0x0f81da2c, 0xb537, 0x4672, {0xa8, 0xb2, 0xa6, 0x81, 0xb1, 0x73, 0x07, 0xa3}};

// Sample attributes.
inline constexpr GUID MFSampleExtension_CleanPoint = {
    0x9cdf01d8, 0xa0f0, 0x43ba, {0xb0, 0x77, 0xea, 0xa0, 0x6c, 0xbd, 0x72, 0x8a}};
inline constexpr GUID MFSampleExtension_Discontinuity = {
    0x9cdf01d9, 0xa0f0, 0x43ba, {0xb0, 0x77, 0xea, 0xa0, 0x6c, 0xbd, 0x72, 0x8a}};

// Major types.
inline constexpr GUID MFMediaType_Video = mediaTypeGuid(MAKEFOURCC('v', 'i', 'd', 's'));
inline constexpr GUID MFMediaType_Audio = mediaTypeGuid(MAKEFOURCC('a', 'u', 'd', 's'));
inline constexpr GUID MFMediaType_Binary = {
    0x72178c25, 0xe45b, 0x11d5, {0xbc, 0x2a, 0x00, 0xb0, 0xd0, 0xf3, 0xf4, 0xab}};
inline constexpr GUID MFMediaType_Subtitle = {
    0xa6d13581, 0xed50, 0x4e65, {0xae, 0x08, 0x26, 0x06, 0x55, 0x76, 0xaa, 0xcc}};

// Video formats (FOURCCs and D3DFMT codes).
inline constexpr GUID MFVideoFormat_RGB32 = mediaTypeGuid(22);
inline constexpr GUID MFVideoFormat_ARGB32 = mediaTypeGuid(21);
inline constexpr GUID MFVideoFormat_YUY2 = mediaTypeGuid(MAKEFOURCC('Y', 'U', 'Y', '2'));
inline constexpr GUID MFVideoFormat_NV12 = mediaTypeGuid(MAKEFOURCC('N', 'V', '1', '2'));
inline constexpr GUID MFVideoFormat_H264 = mediaTypeGuid(MAKEFOURCC('H', '2', '6', '4'));
inline constexpr GUID MFVideoFormat_HEVC = mediaTypeGuid(MAKEFOURCC('H', 'E', 'V', 'C'));
inline constexpr GUID MFVideoFormat_MPEG2 = {
    0xe06d8026, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
inline constexpr GUID MFVideoFormat_MP4V = mediaTypeGuid(MAKEFOURCC('M', 'P', '4', 'V'));
inline constexpr GUID MFVideoFormat_MJPG = mediaTypeGuid(MAKEFOURCC('M', 'J', 'P', 'G'));
inline constexpr GUID MFVideoFormat_WVC1 = mediaTypeGuid(MAKEFOURCC('W', 'V', 'C', '1'));
inline constexpr GUID MFVideoFormat_WMV3 = mediaTypeGuid(MAKEFOURCC('W', 'M', 'V', '3'));
inline constexpr GUID MFVideoFormat_H263 = mediaTypeGuid(MAKEFOURCC('H', '2', '6', '3'));
inline constexpr GUID MFVideoFormat_DVSD = mediaTypeGuid(MAKEFOURCC('d', 'v', 's', 'd'));

// Audio formats (wave-format tags).
inline constexpr GUID MFAudioFormat_PCM = mediaTypeGuid(0x0001);
inline constexpr GUID MFAudioFormat_Float = mediaTypeGuid(0x0003);
inline constexpr GUID MFAudioFormat_MPEG = mediaTypeGuid(0x0050);
inline constexpr GUID MFAudioFormat_MP3 = mediaTypeGuid(0x0055);
inline constexpr GUID MFAudioFormat_WMAudioV8 = mediaTypeGuid(0x0161);
inline constexpr GUID MFAudioFormat_WMAudioV9 = mediaTypeGuid(0x0162);
inline constexpr GUID MFAudioFormat_AAC = mediaTypeGuid(0x1610);
inline constexpr GUID MFAudioFormat_ALAC = mediaTypeGuid(0x6c61);
inline constexpr GUID MFAudioFormat_FLAC = mediaTypeGuid(0xf1ac);
inline constexpr GUID MFAudioFormat_Opus = mediaTypeGuid(0x704f);
inline constexpr GUID MFAudioFormat_Dolby_AC3 = {
    0xe06d802c, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
inline constexpr GUID MFAudioFormat_Dolby_DDPlus = {
    0xa7fb87af, 0x2d02, 0x42fb, {0xa4, 0xd4, 0x05, 0xcd, 0x93, 0x84, 0x3b, 0xdd}};

// Codec-API property of decoders: the stand-in reads it from the source reader's attributes, where
// the system's decoder takes it on its own attributes.
inline constexpr GUID CODECAPI_AVDecNumWorkerThreads = {
    0x9561c3e8, 0xea9e, 0x4435, {0x9b, 0x1e, 0xa9, 0x3e, 0x69, 0x18, 0x94, 0xd8}};

// Codec-API properties of encoders.
inline constexpr GUID CODECAPI_AVEncCommonRateControlMode = {
    0x1c0608e9, 0x370c, 0x4710, {0x8a, 0x58, 0xcb, 0x61, 0x81, 0xc4, 0x24, 0x23}};
inline constexpr GUID CODECAPI_AVEncCommonQuality = {
    0xfcbf57a3, 0x7ea5, 0x4b0c, {0x96, 0x44, 0x69, 0xb4, 0x0c, 0x39, 0xc3, 0x91}};
inline constexpr GUID CODECAPI_AVEncCommonQualityVsSpeed = {
    0x98332df8, 0x03cd, 0x476b, {0x89, 0xfa, 0x3f, 0x9e, 0x44, 0x2d, 0xec, 0x9f}};
inline constexpr GUID CODECAPI_AVEncCommonMeanBitRate = {
    0xf7222374, 0x2144, 0x4815, {0xb5, 0x50, 0xa3, 0x7f, 0x8e, 0x12, 0xee, 0x52}};

// Values of MF_MT_VIDEO_NOMINAL_RANGE and MF_MT_INTERLACE_MODE.
enum MFNominalRange
{
    MFNominalRange_Unknown = 0,
    MFNominalRange_0_255 = 1,
    MFNominalRange_16_235 = 2,
    MFNominalRange_48_208 = 3,
};
enum MFVideoInterlaceMode
{
    MFVideoInterlace_Unknown = 0,
    MFVideoInterlace_Progressive = 2,
    MFVideoInterlace_FieldInterleavedUpperFirst = 3,
    MFVideoInterlace_FieldInterleavedLowerFirst = 4,
};
// Values of MF_MT_YUV_MATRIX, MF_MT_VIDEO_PRIMARIES and MF_MT_TRANSFER_FUNCTION.
enum MFVideoTransferMatrix
{
    MFVideoTransferMatrix_Unknown = 0,
    MFVideoTransferMatrix_BT709 = 1,
    MFVideoTransferMatrix_BT601 = 2,
    MFVideoTransferMatrix_SMPTE240M = 3,
    MFVideoTransferMatrix_BT2020_10 = 4,
    MFVideoTransferMatrix_BT2020_12 = 5,
};
enum MFVideoPrimaries
{
    MFVideoPrimaries_Unknown = 0,
    MFVideoPrimaries_BT709 = 2,
    MFVideoPrimaries_BT470_2_SysM = 3,
    MFVideoPrimaries_BT470_2_SysBG = 4,
    MFVideoPrimaries_SMPTE170M = 5,
    MFVideoPrimaries_SMPTE240M = 6,
    MFVideoPrimaries_EBU3213 = 7,
    MFVideoPrimaries_SMPTE_C = 8,
    MFVideoPrimaries_BT2020 = 9,
};
enum MFVideoTransferFunction
{
    MFVideoTransFunc_Unknown = 0,
    MFVideoTransFunc_10 = 1,
    MFVideoTransFunc_22 = 4,
    MFVideoTransFunc_709 = 5,
    MFVideoTransFunc_240M = 6,
    MFVideoTransFunc_sRGB = 7,
    MFVideoTransFunc_28 = 8,
    MFVideoTransFunc_2020 = 13,
    MFVideoTransFunc_2084 = 15,
    MFVideoTransFunc_HLG = 16,
};
enum eAVEncCommonRateControlMode
{
    eAVEncCommonRateControlMode_CBR = 0,
    eAVEncCommonRateControlMode_PeakConstrainedVBR = 1,
    eAVEncCommonRateControlMode_UnconstrainedVBR = 2,
    eAVEncCommonRateControlMode_Quality = 3,
};

} // namespace Velora
