#include "platform/WindowsVersion.h"

#include <QByteArray>
#include <QtGlobal>

namespace Velora {

int windowsVersion()
{
    const QByteArray wanted = qgetenv("VELORA_WINDOWS_VERSION").trimmed();
    if (wanted == "7")
        return WV_WINDOWS7;
    if (wanted == "8")
        return WV_WINDOWS8;
    if (wanted == "8.1")
        return WV_WINDOWS8_1;
    return WV_WINDOWS10;
}

} // namespace Velora
