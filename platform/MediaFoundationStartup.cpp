/*
 * Logs start-up and shutdown calls and keeps one process-wide atomic count of successful
 * start-ups.
 */
#include "platform/MediaFoundationStartup.h"

#include "platform/PlatformCallLog.h"

#include <atomic>

namespace Velora {

namespace {
std::atomic<int> g_startCount{0};
}

HRESULT MFStartup(ULONG version, DWORD flags)
{
    PlatformCallLog::record(
        QStringLiteral("MFStartup(0x%1, %2)").arg(version, 8, 16, QLatin1Char('0')).arg(flags));
    if (version != MF_VERSION)
        return MF_E_BAD_STARTUP_VERSION;
    ++g_startCount;
    return S_OK;
}

HRESULT MFShutdown()
{
    PlatformCallLog::record(QStringLiteral("MFShutdown"));
    int count = g_startCount.load();
    // A failed exchange reloads count, so the test for zero is repeated and surplus shutdowns
    // cannot make it negative.
    while (count > 0 && !g_startCount.compare_exchange_weak(count, count - 1)) {
    }
    return S_OK;
}

bool isMediaFoundationStarted()
{
    return g_startCount.load() > 0;
}

} // namespace Velora
