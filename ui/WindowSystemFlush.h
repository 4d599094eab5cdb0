#pragma once

namespace Velora {

// Sends at once what the window system's connection holds for the display server. Qt's X11
// platform writes a window's older title property (WM_NAME) through Xlib's own buffer and leaves
// it there until the next request of another kind: a title changed while no input came stayed
// one change behind for tools and window managers that read that property.
void flushWindowSystem();

} // namespace Velora
