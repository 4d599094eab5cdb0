/*
 * Translates what FFmpeg knows about a stream into Media Foundation media types, and colour and
 * rotation values back again. nativeType() drives the description: it picks the major type, then a
 * subtype, and then lets describeVideo() or describeAudio() add the remaining attributes. Codec
 * and colour equivalents sit in constant tables that are searched from the top, so the order of
 * entries matters where a value occurs twice. Details the stream doesn't state are mostly left out
 * of the type, though some, such as pixel aspect and interlacing, get a default.
 */
#include "platform/mf/MfFormatMapping.h"

#include "libav/Deinterlacer.h"
#include "libav/EnumField.h"
#include "libav/FrameRate.h"
#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MfAttributeList.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace Velora {

namespace {

struct CodecFormat
{
    AVCodecID codec;
    GUID subtype;
    // False for a codec that gets its proper subtype but that decodable() is to refuse, as with
    // Opus.
    bool decodable;
};

// Looked up by codec alone. Several codecs can share a subtype, such as MPEG-1 and MPEG-2 video,
// so a subtype doesn't lead back to a single codec.
const CodecFormat s_formats[] = {
    {AV_CODEC_ID_H264, MFVideoFormat_H264, true},        {AV_CODEC_ID_HEVC, MFVideoFormat_HEVC, true},
    {AV_CODEC_ID_MPEG1VIDEO, MFVideoFormat_MPEG2, true}, {AV_CODEC_ID_MPEG2VIDEO, MFVideoFormat_MPEG2, true},
    {AV_CODEC_ID_MPEG4, MFVideoFormat_MP4V, true},       {AV_CODEC_ID_MJPEG, MFVideoFormat_MJPG, true},
    {AV_CODEC_ID_VC1, MFVideoFormat_WVC1, true},         {AV_CODEC_ID_WMV3, MFVideoFormat_WMV3, true},
    {AV_CODEC_ID_H263, MFVideoFormat_H263, true},        {AV_CODEC_ID_DVVIDEO, MFVideoFormat_DVSD, true},
    {AV_CODEC_ID_AAC, MFAudioFormat_AAC, true},          {AV_CODEC_ID_MP3, MFAudioFormat_MP3, true},
    {AV_CODEC_ID_MP2, MFAudioFormat_MPEG, true},         {AV_CODEC_ID_MP1, MFAudioFormat_MPEG, true},
    {AV_CODEC_ID_AC3, MFAudioFormat_Dolby_AC3, true},    {AV_CODEC_ID_EAC3, MFAudioFormat_Dolby_DDPlus, true},
    {AV_CODEC_ID_ALAC, MFAudioFormat_ALAC, true},        {AV_CODEC_ID_FLAC, MFAudioFormat_FLAC, true},
    {AV_CODEC_ID_WMAV2, MFAudioFormat_WMAudioV8, true},  {AV_CODEC_ID_WMAPRO, MFAudioFormat_WMAudioV9, true},
    {AV_CODEC_ID_OPUS, MFAudioFormat_Opus, false},
};

const CodecFormat* formatOf(AVCodecID codec)
{
    for (const CodecFormat& format : s_formats) {
        if (format.codec == codec)
            return &format;
    }
    return nullptr;
}

// Relies on FFmpeg numbering its PCM codecs in one block, which the first ADPCM codec ends; the
// upper bound is therefore exclusive.
bool isPcm(AVCodecID codec)
{
    return codec >= AV_CODEC_ID_PCM_S16LE && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

bool isFloatPcm(AVCodecID codec)
{
    return codec == AV_CODEC_ID_PCM_F32LE || codec == AV_CODEC_ID_PCM_F32BE ||
           codec == AV_CODEC_ID_PCM_F64LE || codec == AV_CODEC_ID_PCM_F64BE;
}

} // namespace

// Cover art is a video stream to FFmpeg, but is reported as binary, so that nativeType() doesn't
// describe it as a film track with a frame rate and size.
GUID MfFormatMapping::majorType(const AVStream* stream)
{
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? MFMediaType_Binary : MFMediaType_Video;
    case AVMEDIA_TYPE_AUDIO:
        return MFMediaType_Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return MFMediaType_Subtitle;
    default:
        return MFMediaType_Binary;
    }
}

// PCM is accepted without a lookup. Other codecs need a table entry that allows decoding and also
// a decoder in the FFmpeg library in use, which can be built without some of them.
bool MfFormatMapping::decodable(AVCodecID codec)
{
    if (isPcm(codec))
        return true;
    const CodecFormat* format = formatOf(codec);
    return format && format->decodable && avcodec_find_decoder(codec);
}

// A codec missing from the table gets a subtype made from the file's own codec tag.
GUID MfFormatMapping::videoSubtype(const AVStream* stream)
{
    if (const CodecFormat* format = formatOf(stream->codecpar->codec_id))
        return format->subtype;
    return mediaTypeGuid(stream->codecpar->codec_tag);
}

// The float test has to come first, because isPcm() is also true for the float codecs and would
// report them as integer PCM.
GUID MfFormatMapping::audioSubtype(const AVStream* stream)
{
    const AVCodecID codec = stream->codecpar->codec_id;
    if (isFloatPcm(codec))
        return MFAudioFormat_Float;
    if (isPcm(codec))
        return MFAudioFormat_PCM;
    if (const CodecFormat* format = formatOf(codec))
        return format->subtype;
    return mediaTypeGuid(stream->codecpar->codec_tag);
}

namespace {

// FFmpeg's colour tags and Media Foundation's values for them; where Media Foundation has one
// value for several tags, the first of them is the one it is read back as.
struct ColourValue
{
    int tag;
    UINT32 value;
};

// The BT.601 value appears three times, so reading it back gives AVCOL_SPC_BT470BG; colourOf()
// then decides whether the 525-line tag fits better.
constexpr ColourValue Matrices[] = {
    {AVCOL_SPC_BT709, MFVideoTransferMatrix_BT709},
    {AVCOL_SPC_BT470BG, MFVideoTransferMatrix_BT601},
    {AVCOL_SPC_SMPTE170M, MFVideoTransferMatrix_BT601},
    {AVCOL_SPC_FCC, MFVideoTransferMatrix_BT601},
    {AVCOL_SPC_SMPTE240M, MFVideoTransferMatrix_SMPTE240M},
    {AVCOL_SPC_BT2020_NCL, MFVideoTransferMatrix_BT2020_10},
    {AVCOL_SPC_BT2020_CL, MFVideoTransferMatrix_BT2020_10},
};
// AVCOL_PRI_SMPTE170M is listed twice to accept two values on the way back: both SMPTE170M and
// SMPTE_C are read as this tag, while writing it uses the first, SMPTE170M.
constexpr ColourValue Primaries[] = {
    {AVCOL_PRI_BT709, MFVideoPrimaries_BT709},           {AVCOL_PRI_BT470M, MFVideoPrimaries_BT470_2_SysM},
    {AVCOL_PRI_BT470BG, MFVideoPrimaries_BT470_2_SysBG}, {AVCOL_PRI_SMPTE170M, MFVideoPrimaries_SMPTE170M},
    {AVCOL_PRI_SMPTE170M, MFVideoPrimaries_SMPTE_C},     {AVCOL_PRI_SMPTE240M, MFVideoPrimaries_SMPTE240M},
    {AVCOL_PRI_EBU3213, MFVideoPrimaries_EBU3213},       {AVCOL_PRI_BT2020, MFVideoPrimaries_BT2020},
};
constexpr ColourValue Transfers[] = {
    {AVCOL_TRC_BT709, MFVideoTransFunc_709},         {AVCOL_TRC_SMPTE170M, MFVideoTransFunc_709},
    {AVCOL_TRC_BT2020_10, MFVideoTransFunc_2020},    {AVCOL_TRC_BT2020_12, MFVideoTransFunc_2020},
    {AVCOL_TRC_GAMMA22, MFVideoTransFunc_22},        {AVCOL_TRC_GAMMA28, MFVideoTransFunc_28},
    {AVCOL_TRC_SMPTE240M, MFVideoTransFunc_240M},    {AVCOL_TRC_LINEAR, MFVideoTransFunc_10},
    {AVCOL_TRC_IEC61966_2_1, MFVideoTransFunc_sRGB}, {AVCOL_TRC_SMPTE2084, MFVideoTransFunc_2084},
    {AVCOL_TRC_ARIB_STD_B67, MFVideoTransFunc_HLG},
};

// Returns 0 for a tag without an equivalent, which describeColour() takes as a sign to leave the
// attribute out.
template <size_t N> UINT32 valueOf(const ColourValue (&table)[N], int tag)
{
    for (const ColourValue& entry : table) {
        if (entry.tag == tag)
            return entry.value;
    }
    return 0;
}

// Returns -1 when nothing matches, since 0 is a real tag in FFmpeg's colour enums.
template <size_t N> int tagOf(const ColourValue (&table)[N], UINT32 value)
{
    for (const ColourValue& entry : table) {
        if (entry.value == value)
            return entry.tag;
    }
    return -1;
}

} // namespace

HRESULT MfFormatMapping::describeColour(const ColourDescription& colour, IMFAttributes* type)
{
    MfAttributeList set(type);
    if (const UINT32 matrix = valueOf(Matrices, colour.matrix))
        set.uint32(MF_MT_YUV_MATRIX, matrix);
    if (const UINT32 primaries = valueOf(Primaries, colour.primaries))
        set.uint32(MF_MT_VIDEO_PRIMARIES, primaries);
    if (const UINT32 transfer = valueOf(Transfers, colour.transfer))
        set.uint32(MF_MT_TRANSFER_FUNCTION, transfer);
    return set.result();
}

// Works out the matrix tag first, because BT.601 alone doesn't tell the two systems apart. Without
// known primaries, a height of 576 keeps AVCOL_SPC_BT470BG, while 1080 changes it to
// AVCOL_SPC_SMPTE170M. PAL primaries keep BT470BG at any height, and other known primaries lead to
// SMPTE170M.
ColourDescription MfFormatMapping::colourOf(UINT32 matrix, UINT32 primaries, UINT32 transfer, int height)
{
    const int primariesTag = tagOf(Primaries, primaries);
    int matrixTag = tagOf(Matrices, matrix);
    // BT.601 values are tagged by their system: 625 lines (PAL primaries) or 525.
    if (matrix == MFVideoTransferMatrix_BT601 && primariesTag != AVCOL_PRI_BT470BG &&
        !(primariesTag < 0 && height < 720))
        matrixTag = AVCOL_SPC_SMPTE170M;
    // The transfer is left unspecified in this first call, so colour.transfer shows what goes with
    // the matrix, primaries and height alone. The check below needs that to choose between the two
    // tags that share a curve.
    const ColourDescription colour =
        ColourDescription::of(matrixTag, primariesTag, AVCOL_TRC_UNSPECIFIED, height);
    int transferTag = tagOf(Transfers, transfer);
    // Media Foundation's BT.709 curve is also BT.601's.
    if (transferTag == AVCOL_TRC_BT709 && colour.transfer == AVCOL_TRC_SMPTE170M)
        transferTag = AVCOL_TRC_SMPTE170M;
    return ColourDescription::of(colour.matrix, colour.primaries, transferTag, height);
}

// A missing attribute is read as 0, which no table entry uses, so it counts as unknown.
ColourDescription MfFormatMapping::colourOf(IMFAttributes* type, int height)
{
    return colourOf(MFGetAttributeUINT32(type, MF_MT_YUV_MATRIX, 0),
                    MFGetAttributeUINT32(type, MF_MT_VIDEO_PRIMARIES, 0),
                    MFGetAttributeUINT32(type, MF_MT_TRANSFER_FUNCTION, 0), height);
}

// Returns 0, 90, 180 or 270. A stream without a display matrix, or with one that gives no angle,
// counts as upright.
UINT32 MfFormatMapping::rotationOf(const AVStream* stream)
{
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix)
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(degrees))
        return 0;
    // The matrix turns the stored picture counter-clockwise to show it; the attribute counts
    // how far the picture was turned from upright, the other way. Quarter turns only.
    const long quarters = -std::lround(degrees / 90.0);
    // The remainder of a negative number is negative in C++, so 4 is added before the second one.
    // A matrix angle of 90 gives quarters = -1, then 3, and so 270; an angle of -90 gives 1 and so
    // 90.
    return UINT32(((quarters % 4) + 4) % 4) * 90;
}

// The counterpart of rotationOf(): 90 makes a matrix that FFmpeg reads as -90, which rotationOf()
// turns back into 90. matrix must have room for the nine values of a display matrix.
void MfFormatMapping::setRotation(UINT32 rotation, int32_t* matrix)
{
    // FFmpeg reads a matrix's turn counter-clockwise but makes one from a clockwise turn, and
    // the picture was turned the other way from the turn that shows it.
    av_display_rotation_set(matrix, double(rotation));
}

// The container's ratio wins over the codec's, and one with a zero or negative part counts as
// unknown. The loop works on copies, so reducing the ratio leaves the stream unchanged. Square
// pixels are the fallback.
AVRational MfFormatMapping::pixelAspectOf(const AVStream* stream)
{
    for (AVRational aspect : {stream->sample_aspect_ratio, stream->codecpar->sample_aspect_ratio}) {
        if (aspect.num > 0 && aspect.den > 0) {
            av_reduce(&aspect.num, &aspect.den, aspect.num, aspect.den, 1 << 16);
            return aspect;
        }
    }
    return AVRational{1, 1};
}

// Derives the block and byte rate from the other values: 16-bit stereo at 48000 Hz gives a block
// of 2 * 2 = 4 bytes and 192000 bytes a second. The first failing call ends the sequence and its
// error is returned.
HRESULT MfFormatMapping::describePcm(IMFAttributes* type, UINT32 channels, UINT32 rate, UINT32 bits)
{
    const UINT32 block = bits / 8 * channels;
    HRESULT hr = type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, channels);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, bits);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, block);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, block * rate);
    if (SUCCEEDED(hr))
        hr = type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    return hr;
}

// Any field order other than the two interlaced ones is reported as progressive.
UINT32 MfFormatMapping::interlaceModeOf(const AVStream* stream)
{
    switch (Deinterlacer::fieldOrderOf(stream)) {
    case Deinterlacer::TopFieldFirst:
        return MFVideoInterlace_FieldInterleavedUpperFirst;
    case Deinterlacer::BottomFieldFirst:
        return MFVideoInterlace_FieldInterleavedLowerFirst;
    default:
        return MFVideoInterlace_Progressive;
    }
}

HRESULT MfFormatMapping::describeVideo(const AVStream* stream, IMFMediaType* type)
{
    const AVCodecParameters* p = stream->codecpar;
    const AVRational rate = FrameRate::of(stream).average;
    const AVRational aspect = pixelAspectOf(stream);
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(p->format));
    // The yuvj pixel formats imply full range by themselves, so they count even when the range
    // field isn't set. pixels is null for an unknown format.
    const bool fullRange = enumValue(p->color_range) == AVCOL_RANGE_JPEG ||
                           (pixels && QByteArray(pixels->name).startsWith("yuvj"));

    MfAttributeList set(type);
    set.pair(MF_MT_FRAME_SIZE, UINT32(p->width), UINT32(p->height))
        .pair(MF_MT_PIXEL_ASPECT_RATIO, UINT32(aspect.num), UINT32(aspect.den))
        .uint32(MF_MT_INTERLACE_MODE, interlaceModeOf(stream))
        .uint32(MF_MT_VIDEO_NOMINAL_RANGE, fullRange ? MFNominalRange_0_255 : MFNominalRange_16_235);
    // An unknown frame rate is left out, as a zero denominator would make no usable ratio.
    if (rate.num > 0 && rate.den > 0)
        set.pair(MF_MT_FRAME_RATE, UINT32(rate.num), UINT32(rate.den));
    // The attribute has 32 bits while FFmpeg's bit rate has 64, so a larger rate is capped instead
    // of wrapping round to a small one.
    if (p->bit_rate > 0)
        set.uint32(MF_MT_AVG_BITRATE, UINT32(qMin<int64_t>(p->bit_rate, 0xFFFFFFFF)));
    if (const UINT32 rotation = rotationOf(stream))
        set.uint32(MF_MT_VIDEO_ROTATION, rotation);

    // In an intra-only codec no frame depends on another, so each sample can be decoded alone.
    const AVCodecDescriptor* codec = avcodec_descriptor_get(p->codec_id);
    if (codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY))
        set.uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    HRESULT hr = set.result();
    // Only a file that states its colour gets colour attributes, as with Windows' readers.
    const bool tagged = enumValue(p->color_space) != AVCOL_SPC_UNSPECIFIED ||
                        enumValue(p->color_primaries) != AVCOL_PRI_UNSPECIFIED ||
                        enumValue(p->color_trc) != AVCOL_TRC_UNSPECIFIED;
    if (SUCCEEDED(hr) && tagged)
        hr = describeColour(ColourDescription::of(p), type);
    return hr;
}

HRESULT MfFormatMapping::describeAudio(const AVStream* stream, IMFMediaType* type)
{
    const AVCodecParameters* p = stream->codecpar;
    MfAttributeList set(type);
    set.uint32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(p->ch_layout.nb_channels))
        .uint32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(p->sample_rate));
    if (isPcm(p->codec_id)) {
        // Compressed formats carry no sample size, as Windows reports them.
        int bits = av_get_bits_per_sample(p->codec_id);
        // Some PCM codecs have no fixed sample size in FFmpeg's table; the size the file states is
        // used then, or 16 if it states none. For 24-bit stereo at 48000 Hz the block is 6 bytes
        // and the rate 288000 bytes a second.
        if (bits <= 0)
            bits = p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample : 16;
        const UINT32 block = UINT32(bits / 8 * p->ch_layout.nb_channels);
        set.uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32(bits))
            .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, block)
            .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, block * UINT32(p->sample_rate))
            .uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    } else if (p->bit_rate > 0) {
        // FFmpeg counts bits and the attribute bytes: 128000 becomes 16000. With no known bit rate
        // the attribute is left out.
        set.uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32(p->bit_rate / 8));
    }
    return set.result();
}

// *out is written on success alone, and the caller then owns the reference. On a failure the
// ComPtr releases the unfinished type.
HRESULT MfFormatMapping::nativeType(const AVStream* stream, IMFMediaType** out)
{
    ComPtr<IMFMediaType> type;
    HRESULT hr = MFCreateMediaType(&type);
    if (FAILED(hr))
        return hr;
    const GUID major = majorType(stream);
    hr = type->SetGUID(MF_MT_MAJOR_TYPE, major);
    if (SUCCEEDED(hr) && major == MFMediaType_Video) {
        hr = type->SetGUID(MF_MT_SUBTYPE, videoSubtype(stream));
        if (SUCCEEDED(hr))
            hr = describeVideo(stream, type);
    } else if (SUCCEEDED(hr) && major == MFMediaType_Audio) {
        hr = type->SetGUID(MF_MT_SUBTYPE, audioSubtype(stream));
        if (SUCCEEDED(hr))
            hr = describeAudio(stream, type);
    } else if (SUCCEEDED(hr)) {
        // Subtitles, cover art and data streams get a subtype from their codec tag and no further
        // description.
        hr = type->SetGUID(MF_MT_SUBTYPE, mediaTypeGuid(stream->codecpar->codec_tag));
    }
    if (SUCCEEDED(hr))
        *out = type.Detach();
    return hr;
}

} // namespace Velora
