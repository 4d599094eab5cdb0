#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace Velora::Test {

// What another process shows on the X display, seen from outside.
struct X11Window
{
    unsigned long id = 0;
    QString name;
    QString type; // _NET_WM_WINDOW_TYPE without its prefix, e.g. "DIALOG" or "NORMAL"
    QRect geometry;
};

class X11Windows
{
public:
    // Viewable top-level windows of the display named by DISPLAY.
    static QList<X11Window> viewable();
    // Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
    static bool requestClose(unsigned long id);
    // A text property of a window (WM_NAME, _NET_WM_NAME) as the X server holds it now.
    static QString text(unsigned long id, const char* property);
};

} // namespace Velora::Test
