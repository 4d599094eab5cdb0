#include "libav/StreamDecoder.h"

#include "libav/ConcealmentLog.h"

#include <QDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
}

#include <algorithm>

namespace Velora {

AVCodecContext* StreamDecoder::open(const AVStream* stream, int threads, const char* noContext,
                                    const char* noDecoder, const char* notOpened)
{
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        qWarning() << noContext;
        avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (!codec) {
        qWarning() << noDecoder;
        avcodec_free_context(&context);
        return nullptr;
    }
    context->thread_count = threads;
    ConcealmentLog::watch(context);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        qWarning() << notOpened;
        close(&context);
        return nullptr;
    }
    return context;
}

void StreamDecoder::close(AVCodecContext** context)
{
    ConcealmentLog::forget(*context);
    avcodec_free_context(context);
}

int StreamDecoder::pictureThreads(int most)
{
    return std::min(av_cpu_count() + 1, most);
}

bool StreamDecoder::isMarkedDamaged(const AVFrame* frame)
{
    // A concealed picture (marked with the slices it could not decode) is counted from the log,
    // which says it every time, and only from there.
    if (frame->decode_error_flags & FF_DECODE_ERROR_CONCEALMENT_ACTIVE)
        return false;
    return frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT);
}

int StreamDecoder::send(AVCodecContext* context, const AVPacket* packet, int* damaged)
{
    const int sent = avcodec_send_packet(context, packet);
    if (!isDamage(sent))
        return sent;
    ++*damaged;
    return 0;
}

int StreamDecoder::receive(AVCodecContext* context, AVFrame* frame, int* damaged)
{
    for (;;) {
        const int received = avcodec_receive_frame(context, frame);
        *damaged += ConcealmentLog::take(context);
        if (isDamage(received)) {
            ++*damaged;
            continue;
        }
        if (received == 0 && isMarkedDamaged(frame))
            ++*damaged;
        return received;
    }
}

int StreamDecoder::decode(AVCodecContext* context, const AVPacket* packet, AVFrame* frame, int* damaged,
                          const std::function<bool(AVFrame*)>& take)
{
    const auto takeAll = [&] {
        for (;;) {
            const int received = receive(context, frame, damaged);
            if (received < 0)
                return received;
            const bool more = take(frame);
            av_frame_unref(frame);
            if (!more)
                return Stopped;
        }
    };
    for (;;) {
        const int sent = send(context, packet, damaged);
        if (sent == 0 || sent == AVERROR_EOF)
            return takeAll();
        if (sent != AVERROR(EAGAIN))
            return sent;
        // The decoder is full: its frames come out before it accepts the packet.
        const int taken = takeAll();
        if (taken != AVERROR(EAGAIN))
            return taken;
    }
}

bool StreamDecoder::isDamage(int result)
{
    // Decoders answer damage with codes of their own (the AAC decoder's refusal of a header it
    // cannot read is none of FFmpeg's named ones): every failure but the end, a full decoder, a
    // misuse and no memory.
    return result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF && result != AVERROR(EINVAL) &&
           result != AVERROR(ENOMEM);
}

} // namespace Velora
