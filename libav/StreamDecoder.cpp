#include "libav/StreamDecoder.h"

#include <QDebug>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
}

#include <algorithm>

namespace Velora {

AVCodecContext* StreamDecoder::open(const AVStream* stream, bool allCores, const char* noContext,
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
    if (allCores)
        context->thread_count = pictureThreads();
    if (avcodec_open2(context, codec, nullptr) < 0) {
        qWarning() << notOpened;
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

int StreamDecoder::pictureThreads()
{
    return std::min(av_cpu_count() + 1, MaxPictureThreads);
}

bool StreamDecoder::isDamage(int result)
{
    return result == AVERROR_INVALIDDATA || result == AVERROR_BUG || result == AVERROR_PATCHWELCOME;
}

} // namespace Velora
