#include "ui/WindowSystemFlush.h"

#include <QX11Info>

// Last: Xlib's macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xlib.h>

namespace Velora {

void flushWindowSystem()
{
    if (QX11Info::isPlatformX11() && QX11Info::display())
        XFlush(QX11Info::display());
}

} // namespace Velora
