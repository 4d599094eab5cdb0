#include "libav/StreamDecoder.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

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
    watchConcealment(context);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        qWarning() << notOpened;
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

int StreamDecoder::pictureThreads(int most)
{
    return std::min(av_cpu_count() + 1, most);
}

namespace {

// Concealed pictures by the decoder context they were counted for: its frame threads' copies of
// it carry it as their opaque pointer.
QMutex s_concealedLock;
QHash<const void*, int> s_concealed;

void countConcealment(void* object, int level, const char* format, va_list arguments)
{
    // Error resilience's one line for each picture it repairs.
    static const char s_concealing[] = "concealing ";
    if (object && format && std::strncmp(format, s_concealing, sizeof(s_concealing) - 1) == 0 &&
        *static_cast<const AVClass* const*>(object) == avcodec_get_class()) {
        const void* watched = static_cast<const AVCodecContext*>(object)->opaque;
        QMutexLocker lock(&s_concealedLock);
        const auto counted = s_concealed.find(watched);
        if (counted != s_concealed.end())
            ++*counted;
    }
    av_log_default_callback(object, level, format, arguments);
}

} // namespace

void StreamDecoder::watchConcealment(AVCodecContext* context)
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(countConcealment); });
    context->opaque = context;
    QMutexLocker lock(&s_concealedLock);
    s_concealed.insert(context, 0);
}

int StreamDecoder::takeConcealed(const AVCodecContext* context)
{
    QMutexLocker lock(&s_concealedLock);
    const auto counted = s_concealed.find(context);
    if (counted == s_concealed.end())
        return 0;
    const int count = *counted;
    *counted = 0;
    return count;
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
