/*
 * Counts concealment messages per decoder by hooking FFmpeg's process-wide log callback. A decoder
 * is counted between watch and forget, and its context's opaque field serves as the table key, so
 * nothing else may use that field meanwhile. One mutex guards the table, since messages can arrive
 * on decoder threads.
 */
#include "libav/ConcealmentLog.h"

#include <QHash>
#include <QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>
#include <utility>

namespace Velora {

namespace {

// The line error concealment says for each picture it mends.
constexpr char ConcealingLine[] = "concealing ";

QMutex& countsMutex()
{
    static QMutex mutex;
    return mutex;
}

// Concealments said, by watched decoder.
QHash<const void*, int>& counts()
{
    static QHash<const void*, int> table;
    return table;
}

} // namespace

void ConcealmentLog::watch(AVCodecContext* context)
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(&ConcealmentLog::handle); });
    // Frame threads' contexts are copies of this one: their opaque names it.
    context->opaque = context;
    QMutexLocker lock(&countsMutex());
    counts().insert(context, 0);
}

int ConcealmentLog::take(AVCodecContext* context)
{
    QMutexLocker lock(&countsMutex());
    const auto found = counts().find(context);
    if (found == counts().end())
        return 0;
    // Reading and zeroing under one lock means a concealment logged meanwhile is counted in the
    // next take, not lost.
    return std::exchange(found.value(), 0);
}

void ConcealmentLog::forget(AVCodecContext* context)
{
    if (!context)
        return;
    QMutexLocker lock(&countsMutex());
    counts().remove(context);
}

void ConcealmentLog::handle(void* object, int level, const char* format, va_list arguments)
{
    // The prefix is matched against the unexpanded format string, without its terminating null. An
    // FFmpeg logging object starts with its AVClass pointer, which must be the codec context's
    // class before the cast below is valid.
    if (object && format && std::strncmp(format, ConcealingLine, sizeof(ConcealingLine) - 1) == 0 &&
        *static_cast<const AVClass* const*>(object) == avcodec_get_class()) {
        const void* decoder = static_cast<const AVCodecContext*>(object)->opaque;
        QMutexLocker lock(&countsMutex());
        const auto found = counts().find(decoder);
        if (found != counts().end())
            ++found.value();
    }
    av_log_default_callback(object, level, format, arguments);
}

} // namespace Velora
