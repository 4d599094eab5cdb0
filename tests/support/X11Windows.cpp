/*
 * Looks at the X display as an outside client. Each public call opens its own connection and
 * closes it before returning, so no display state is kept between calls and a window is passed
 * around by its plain id. When the display cannot be opened, the calls give an empty list, an
 * empty string or false.
 */
#include "tests/support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Velora::Test {

namespace {

QString textProperty(Display* display, Window window, const char* property)
{
    const Atom atom = XInternAtom(display, property, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    // The length limit counts 32-bit units, so at most 4096 bytes are read. Any property type is
    // accepted.
    if (XGetWindowProperty(display, window, atom, 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    return text;
}

QString windowType(Display* display, Window window)
{
    const Atom atom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString name;
    if (XGetWindowProperty(display, window, atom, 0, 16, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        if (count > 0) {
            // Xlib hands 32-bit items back as an array of long, which matches Atom in size. Only
            // the first listed type is used: _NET_WM_WINDOW_TYPE_DIALOG becomes "DIALOG".
            char* atomName = XGetAtomName(display, reinterpret_cast<Atom*>(data)[0]);
            if (atomName) {
                name = QString::fromLatin1(atomName).remove(QStringLiteral("_NET_WM_WINDOW_TYPE_"));
                XFree(atomName);
            }
        }
        XFree(data);
    }
    return name;
}

} // namespace

QList<X11Window> X11Windows::viewable()
{
    QList<X11Window> result;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        // Only direct children of the root are visited, so the attributes' x and y are already
        // positions on the screen. Unmapped windows are skipped.
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            X11Window window;
            window.id = children[i];
            window.name = textProperty(display, children[i], "_NET_WM_NAME");
            // The older WM_NAME is the fallback for clients that set no _NET_WM_NAME.
            if (window.name.isEmpty())
                window.name = textProperty(display, children[i], "WM_NAME");
            window.type = windowType(display, children[i]);
            window.geometry = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
            result.append(window);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return result;
}

bool X11Windows::requestClose(unsigned long id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status status = XSendEvent(display, id, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    // Nonzero means the event could be sent, not that the window has closed; the client decides
    // that later, so callers have to wait and look again.
    return status != 0;
}

QString X11Windows::text(unsigned long id, const char* property)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QString();
    const QString value = textProperty(display, id, property);
    XCloseDisplay(display);
    return value;
}

} // namespace Velora::Test
