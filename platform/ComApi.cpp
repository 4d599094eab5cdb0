/*
 * Stands in for COM set-up by logging each call and counting per thread.
 */
#include "platform/ComApi.h"

#include "platform/PlatformCallLog.h"

namespace Velora {

namespace {
thread_local int t_comCount = 0;
}

HRESULT CoInitializeEx(void*, DWORD coInit)
{
    PlatformCallLog::record(QStringLiteral("CoInitializeEx(%1)").arg(coInit));
    // Only the outermost call on a thread gets S_OK; nested ones get S_FALSE.
    return t_comCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    PlatformCallLog::record(QStringLiteral("CoUninitialize"));
    if (t_comCount > 0)
        --t_comCount;
}

int comInitializationCount()
{
    return t_comCount;
}

} // namespace Velora
