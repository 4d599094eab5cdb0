/*
 * Keeps one process-wide list of calls, in order of arrival, behind a mutex.
 */
#include "platform/PlatformCallLog.h"

#include <QMutexLocker>

namespace Velora {

QMutex PlatformCallLog::s_mutex;
QStringList PlatformCallLog::s_calls;

void PlatformCallLog::record(const QString& call)
{
    QMutexLocker lock(&s_mutex);
    s_calls.append(call);
}

QStringList PlatformCallLog::calls()
{
    QMutexLocker lock(&s_mutex);
    // The caller gets its own copy, unaffected by later records.
    return s_calls;
}

void PlatformCallLog::clear()
{
    QMutexLocker lock(&s_mutex);
    s_calls.clear();
}

} // namespace Velora
