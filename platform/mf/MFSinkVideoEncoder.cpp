#include "platform/mf/MFSinkVideoEncoder.h"

#include "libav/HundredNanoseconds.h"
#include "platform/mf/MfFormatMapping.h"

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Velora {

namespace {

constexpr UINT32 QualityBasedRateControl = 3; // eAVEncCommonRateControlMode_Quality
constexpr UINT32 DefaultQuality = 70;
constexpr UINT32 DefaultQualityVsSpeed = 50;

} // namespace

MFSinkVideoEncoder::MFSinkVideoEncoder(AVFormatContext* muxer)
    : MFSinkStreamEncoder(muxer), m_frame(av_frame_alloc()), m_held(av_packet_alloc())
{
}

MFSinkVideoEncoder::~MFSinkVideoEncoder()
{
    sws_freeContext(m_scaler);
}

double MFSinkVideoEncoder::rateFactorForQuality(UINT32 quality)
{
    // 100 gives a visually lossless 12, 80 gives x264's usual 18, 50 gives 27.
    return 12.0 + (100 - std::min<UINT32>(quality, 100)) * 0.3;
}

const char* MFSinkVideoEncoder::presetForQualityVsSpeed(UINT32 qualityVsSpeed)
{
    if (qualityVsSpeed >= 67)
        return "fast";
    if (qualityVsSpeed >= 34)
        return "faster";
    return "veryfast";
}

HRESULT MFSinkVideoEncoder::open(const MFSinkStreamType& output, const MFSinkStreamType& input,
                                 const MFSinkEncoderParams& params)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec || !m_frame)
        return E_FAIL;
    m_context.reset(avcodec_alloc_context3(codec));
    if (!m_context)
        return E_OUTOFMEMORY;
    m_context->width = int(input.width);
    m_context->height = int(input.height);
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    m_context->framerate = AVRational{int(input.frameRateNumerator), int(input.frameRateDenominator)};
    m_context->time_base = av_inv_q(m_context->framerate);
    // The pixels' shape, as the output type says: the source's when it keeps their size.
    const UINT32 aspectNumerator = output.pixelAspectNumerator ? output.pixelAspectNumerator : 1;
    const UINT32 aspectDenominator = output.pixelAspectDenominator ? output.pixelAspectDenominator : 1;
    m_context->sample_aspect_ratio = AVRational{int(aspectNumerator), int(aspectDenominator)};
    m_context->field_order = AV_FIELD_PROGRESSIVE;
    m_context->color_range = input.nominalRange == 1 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // The pictures keep the matrix of their source: the file must say which, or a player shows
    // other colours. Without colour attributes the movie is tagged BT.709.
    const bool described = input.matrix || input.primaries || input.transfer;
    const ColourDescription colour = described ? MfFormatMapping::colourOf(input.matrix, input.primaries,
                                                                           input.transfer, int(input.height))
                                               : ColourDescription();
    m_context->color_primaries = AVColorPrimaries(colour.primaries);
    m_context->color_trc = AVColorTransferCharacteristic(colour.transfer);
    m_context->colorspace = AVColorSpace(colour.matrix);
    m_context->level = output.level ? int(output.level) : 51;

    const bool qualityBased =
        params.hasRateControlMode ? params.rateControlMode == QualityBasedRateControl : params.hasQuality;
    // An unknown source bit rate arrives as the pattern of -1; x264 then keeps to its quality.
    const bool usableBitrate = output.averageBitrate > 0 && output.averageBitrate < 0x7FFFFFFF;
    if (!qualityBased && usableBitrate)
        m_context->bit_rate = output.averageBitrate;
    else
        av_opt_set_double(m_context->priv_data, "crf",
                          rateFactorForQuality(params.hasQuality ? params.quality : DefaultQuality), 0);
    av_opt_set(
        m_context->priv_data, "preset",
        presetForQualityVsSpeed(params.hasQualityVsSpeed ? params.qualityVsSpeed : DefaultQualityVsSpeed), 0);
    av_opt_set(m_context->priv_data, "profile", "high", 0);

    m_frame->format = m_context->pix_fmt;
    m_frame->width = m_context->width;
    m_frame->height = m_context->height;
    m_frame->color_range = m_context->color_range;
    if (av_frame_get_buffer(m_frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    m_scaler = sws_getContext(m_context->width, m_context->height, AV_PIX_FMT_YUYV422, m_context->width,
                              m_context->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return E_FAIL;
    const HRESULT hr = openCodec("opening the H.264 encoder");
    if (SUCCEEDED(hr)) {
        m_stream->avg_frame_rate = m_context->framerate;
        m_stream->r_frame_rate = m_context->framerate;
        m_stream->sample_aspect_ratio = m_context->sample_aspect_ratio;
        // A turned picture (a phone held upright) keeps its pixels and says how to show them.
        if (output.rotation) {
            uint8_t* matrix =
                av_stream_new_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (!matrix)
                return E_OUTOFMEMORY;
            MfFormatMapping::setRotation(output.rotation, reinterpret_cast<int32_t*>(matrix));
        }
    }
    return hr;
}

HRESULT MFSinkVideoEncoder::encode(const QByteArray& data, LONGLONG time, LONGLONG duration,
                                   LONGLONG frameNumber)
{
    // The file's times must rise: a sample at or before the one before follows it by a tick.
    const int64_t fileTime = std::max(av_rescale_q(time, HundredNsTimeBase, m_stream->time_base),
                                      m_lastTime == INT64_MIN ? INT64_MIN : m_lastTime + 1);
    m_lastTime = fileTime;
    m_timings[frameNumber] = {
        fileTime, std::max<int64_t>(1, av_rescale_q(duration, HundredNsTimeBase, m_stream->time_base))};
    // The encoder may still hold the previous picture.
    int error = av_frame_make_writable(m_frame.get());
    if (error < 0)
        return failure("preparing a picture", error);
    const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(data.constData()), nullptr, nullptr,
                                nullptr};
    const int sourceStride[4] = {m_context->width * 2, 0, 0, 0};
    sws_scale(m_scaler, source, sourceStride, 0, m_context->height, m_frame->data, m_frame->linesize);
    m_frame->pts = frameNumber;
    return sendFrame(m_frame.get());
}

int64_t MFSinkVideoEncoder::fileTime(int64_t frameNumber) const
{
    const auto found = m_timings.lower_bound(frameNumber);
    if (found != m_timings.end() && found->first == frameNumber)
        return found->second.time;
    // Not a sample's (a decoding time before the first picture, or past the last): from the
    // nearest sample on, at the rate.
    const auto nearest = found != m_timings.end() ? found : std::prev(found);
    return nearest->second.time +
           av_rescale_q(frameNumber - nearest->first, m_context->time_base, m_stream->time_base);
}

HRESULT MFSinkVideoEncoder::writePacket(AVPacket* packet)
{
    if (m_timings.empty() || !m_held)
        return MFSinkStreamEncoder::writePacket(packet);
    const auto own = m_timings.find(packet->pts);
    // libx264 leaves packet durations at 0, which would lose the last frame of a movie.
    packet->duration = own != m_timings.end() ? own->second.duration
                                              : av_rescale_q(1, m_context->time_base, m_stream->time_base);
    const int64_t decoding = packet->dts;
    packet->pts = fileTime(packet->pts);
    packet->dts = fileTime(decoding);
    // Later packets decode later, and show at or after their decoding time.
    m_timings.erase(m_timings.begin(), m_timings.lower_bound(decoding));
    if (m_firstDelay < 0)
        m_firstDelay = packet->pts - packet->dts;
    m_shownUntil = std::max(m_shownUntil, packet->pts + packet->duration);
    HRESULT hr = S_OK;
    if (m_held->data)
        hr = muxPacket(m_held.get());
    av_packet_unref(m_held.get());
    av_packet_move_ref(m_held.get(), packet);
    return hr;
}

HRESULT MFSinkVideoEncoder::flush()
{
    HRESULT hr = MFSinkStreamEncoder::flush();
    if (SUCCEEDED(hr) && m_held && m_held->data) {
        // The file's picture ends where the last packet decodes plus its duration, less how much
        // later the first one is shown: a constant rate's last packet keeps its one frame.
        m_held->duration = std::max(m_held->duration, m_shownUntil - m_held->dts - m_firstDelay);
        hr = muxPacket(m_held.get());
    }
    return hr;
}

} // namespace Velora
