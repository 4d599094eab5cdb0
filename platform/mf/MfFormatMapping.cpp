#include "platform/mf/MfFormatMapping.h"

#include "platform/mf/ComPtr.h"
#include "platform/mf/MFApi.h"
#include "platform/mf/MFError.h"
#include "platform/mf/MFGuids.h"
#include "platform/mf/MfAttributeList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace Velora {

namespace {

struct CodecFormat
{
    AVCodecID codec;
    GUID subtype;
    bool decodable;
};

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

bool MfFormatMapping::decodable(AVCodecID codec)
{
    if (isPcm(codec))
        return true;
    const CodecFormat* format = formatOf(codec);
    return format && format->decodable && avcodec_find_decoder(codec);
}

GUID MfFormatMapping::videoSubtype(const AVStream* stream)
{
    if (const CodecFormat* format = formatOf(stream->codecpar->codec_id))
        return format->subtype;
    return mediaTypeGuid(stream->codecpar->codec_tag);
}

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

HRESULT MfFormatMapping::describeVideo(const AVStream* stream, IMFMediaType* type)
{
    const AVCodecParameters* p = stream->codecpar;
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    AVRational aspect = p->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0)
        aspect = {1, 1};
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(p->format));
    const bool fullRange =
        p->color_range == AVCOL_RANGE_JPEG || (pixels && QByteArray(pixels->name).startsWith("yuvj"));
    UINT32 interlace = MFVideoInterlace_Progressive;
    if (p->field_order == AV_FIELD_TT || p->field_order == AV_FIELD_TB)
        interlace = MFVideoInterlace_FieldInterleavedUpperFirst;
    else if (p->field_order == AV_FIELD_BB || p->field_order == AV_FIELD_BT)
        interlace = MFVideoInterlace_FieldInterleavedLowerFirst;

    MfAttributeList set(type);
    set.pair(MF_MT_FRAME_SIZE, UINT32(p->width), UINT32(p->height))
        .pair(MF_MT_PIXEL_ASPECT_RATIO, UINT32(aspect.num), UINT32(aspect.den))
        .uint32(MF_MT_INTERLACE_MODE, interlace)
        .uint32(MF_MT_VIDEO_NOMINAL_RANGE, fullRange ? MFNominalRange_0_255 : MFNominalRange_16_235);
    if (rate.num > 0 && rate.den > 0)
        set.pair(MF_MT_FRAME_RATE, UINT32(rate.num), UINT32(rate.den));
    if (p->bit_rate > 0)
        set.uint32(MF_MT_AVG_BITRATE, UINT32(qMin<int64_t>(p->bit_rate, 0xFFFFFFFF)));
    const AVCodecDescriptor* codec = avcodec_descriptor_get(p->codec_id);
    if (codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY))
        set.uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    return set.result();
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
        if (bits <= 0)
            bits = p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample : 16;
        const UINT32 block = UINT32(bits / 8 * p->ch_layout.nb_channels);
        set.uint32(MF_MT_AUDIO_BITS_PER_SAMPLE, UINT32(bits))
            .uint32(MF_MT_AUDIO_BLOCK_ALIGNMENT, block)
            .uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, block * UINT32(p->sample_rate))
            .uint32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1);
    } else if (p->bit_rate > 0) {
        set.uint32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32(p->bit_rate / 8));
    }
    return set.result();
}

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
        hr = type->SetGUID(MF_MT_SUBTYPE, mediaTypeGuid(stream->codecpar->codec_tag));
    }
    if (SUCCEEDED(hr))
        *out = type.Detach();
    return hr;
}

} // namespace Velora
