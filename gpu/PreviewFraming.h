#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <Qt>

namespace Velora {

// Where the preview's picture goes in its window, without GL: fitted keeping its aspect, or at
// 1:1 with the pan a left-button drag gives, kept inside the picture. Sizes are in device pixels,
// the viewport's origin bottom left, as GL has it.
class PreviewFraming
{
public:
    // The picture's rectangle in a window: the picture's size (16:9, or 1920 x 1080 at 1:1, when
    // it is empty), fitted keeping its aspect, or at 1:1 moved by the pan offsets and centred
    // where the window is larger.
    static QRect viewport(QSize window, QSize picture, bool zoom, QPoint pan);
    // The pan offsets after a drag by delta, kept inside the picture (x 0..picture - window,
    // y -(picture - window)..0).
    static QPoint clampedPan(QPoint pan, QPoint delta, QSize picture, QSize window);

    QRect viewport(QSize window, QSize picture) const { return viewport(window, picture, m_zoom, m_pan); }

    // False when the zoom was so already.
    bool setZoom(bool zoom);
    bool isZoomed() const { return m_zoom; }
    QPoint pan() const { return m_pan; }
    void resetPan() { m_pan = QPoint(); }

    // A drag pans only at 1:1 and only with the left button; each returns whether it took the
    // event.
    bool press(Qt::MouseButton button, QPoint position);
    bool release(Qt::MouseButton button);
    bool move(QPoint position, QSize picture, QSize window);

private:
    bool m_zoom = false;
    bool m_dragging = false;
    QPoint m_pan;
    QPoint m_lastPosition;
};

} // namespace Velora
