/*
 * Holds the FFmpeg steps shared by the stream encoders. A derived class configures m_context and
 * calls openCodec, which opens the encoder and adds a stream to the muxer; after that, sendFrame
 * pushes frames in and passes each finished packet through the virtual writePacket to muxPacket.
 * FFmpeg errors are logged and turned into HRESULTs on the way out.
 */
#include "platform/mf/MFSinkStreamEncoder.h"

#include "platform/mf/MFError.h"

#include <QDebug>

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace Velora {

// The muxer is borrowed and is not freed here. A failed packet allocation shows up later, in
// openCodec.
MFSinkStreamEncoder::MFSinkStreamEncoder(AVFormatContext* muxer) : m_muxer(muxer), m_packet(av_packet_alloc())
{
}

HRESULT MFSinkStreamEncoder::failure(const char* what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    qWarning("Sink writer: %s failed: %s", what, text);
    return resultOf(error);
}

HRESULT MFSinkStreamEncoder::resultOf(int error)
{
    switch (error) {
    case AVERROR(ENOMEM):
        return E_OUTOFMEMORY;
    case AVERROR(ENOSPC):
        return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case AVERROR(EFBIG):
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case AVERROR(EACCES):
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

HRESULT MFSinkStreamEncoder::openCodec(const char* what)
{
    if (!m_context || !m_packet)
        return E_OUTOFMEMORY;
    // Such containers keep the codec's setup data in their header, not in the packets. The flag
    // works only if set before avcodec_open2.
    if (m_muxer->oformat->flags & AVFMT_GLOBALHEADER)
        m_context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(m_context.get(), m_context->codec, nullptr);
    if (error < 0)
        return failure(what, error);
    m_stream = avformat_new_stream(m_muxer, nullptr);
    if (!m_stream)
        return E_OUTOFMEMORY;
    // Copied after opening, because the encoder fills in its setup data and final parameters then.
    error = avcodec_parameters_from_context(m_stream->codecpar, m_context.get());
    if (error < 0)
        return failure(what, error);
    m_stream->time_base = m_context->time_base;
    return S_OK;
}

HRESULT MFSinkStreamEncoder::sendFrame(AVFrame* frame)
{
    int error = avcodec_send_frame(m_context.get(), frame);
    // Draining an encoder that is already drained reports end of file, which is harmless; with a
    // real frame it is an error.
    if (error < 0 && !(error == AVERROR_EOF && !frame))
        return failure("sending a frame to the encoder", error);
    // One frame may yield no packet or several, so reading goes on until the encoder wants more
    // input (EAGAIN) or is fully drained (EOF).
    while ((error = avcodec_receive_packet(m_context.get(), m_packet.get())) >= 0) {
        const HRESULT hr = writePacket(m_packet.get());
        if (FAILED(hr))
            return hr;
    }
    if (error != AVERROR(EAGAIN) && error != AVERROR_EOF)
        return failure("receiving a packet", error);
    return S_OK;
}

HRESULT MFSinkStreamEncoder::writePacket(AVPacket* packet)
{
    // The muxer may change the stream's time base when it writes the header, so the two can
    // differ: 1024 ticks of 1/48000 become 1920 of 1/90000.
    av_packet_rescale_ts(packet, m_context->time_base, m_stream->time_base);
    return muxPacket(packet);
}

HRESULT MFSinkStreamEncoder::muxPacket(AVPacket* packet)
{
    packet->stream_index = m_stream->index;
    // This call takes over the packet's data and leaves it blank, so sendFrame can reuse the same
    // packet.
    const int error = av_interleaved_write_frame(m_muxer, packet);
    return error < 0 ? failure("writing a packet", error) : S_OK;
}

HRESULT MFSinkStreamEncoder::flush()
{
    return sendFrame(nullptr);
}

} // namespace Velora
