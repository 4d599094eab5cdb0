/*
 * Computes the picture's rectangle from the sizes, the zoom and the pan, and keeps the small state
 * of a drag. press stores the position, each move pans by the distance from the stored one and
 * then replaces it, and release ends the drag.
 */
#include "gpu/PreviewFraming.h"

#include <algorithm>

namespace Velora {

QRect PreviewFraming::viewport(QSize window, QSize picture, bool zoom, QPoint pan)
{
    const int W = window.width();
    const int H = window.height();
    const bool valid = picture.width() > 0 && picture.height() > 0;
    if (zoom) {
        const int w = valid ? picture.width() : 1920;
        const int h = valid ? picture.height() : 1080;
        // Each axis is decided alone: a 1920 wide picture in a 1000 wide window with pan 200
        // starts at -200, while an axis with room to spare is centred and ignores the pan.
        const int x = W > w ? int((W - w) * 0.5) : -pan.x();
        const int y = H > h ? int((H - h) * 0.5) : pan.y();
        return QRect(x, y, w, h);
    }
    const float aspect = valid ? float(picture.width()) / float(picture.height()) : 16.0f / 9.0f;
    int w, h;
    // An upright picture tries the full height first: 1080 x 1920 in 1600 x 900 gives h 900 and w
    // 506, so x is 547.
    if (valid && picture.width() < picture.height()) {
        h = H;
        w = int(H * aspect);
        if (w > W) {
            w = W;
            h = int(W / aspect);
        }
    } else {
        w = W;
        h = int(W / aspect);
        if (h > H) {
            h = H;
            w = int(H * aspect);
        }
    }
    return QRect((W - w) / 2, (H - h) / 2, w, h);
}

QPoint PreviewFraming::clampedPan(QPoint pan, QPoint delta, QSize picture, QSize window)
{
    const int maxX = picture.width() - window.width();
    const int minY = -(picture.height() - window.height());
    // A 1920 picture in a 1000 window allows x from 0 to 920: pan 900 dragged by -50 would be 950
    // and stops at 920.
    return QPoint(std::min(std::max(pan.x() - delta.x(), 0), maxX),
                  std::min(std::max(pan.y() - delta.y(), minY), 0));
}

bool PreviewFraming::setZoom(bool zoom)
{
    if (zoom == m_zoom)
        return false;
    m_zoom = zoom;
    return true;
}

bool PreviewFraming::press(Qt::MouseButton button, QPoint position)
{
    if (button != Qt::LeftButton || !m_zoom || m_dragging)
        return false;
    m_dragging = true;
    m_lastPosition = position;
    return true;
}

bool PreviewFraming::release(Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !m_zoom || !m_dragging)
        return false;
    m_dragging = false;
    return true;
}

bool PreviewFraming::move(QPoint position, QSize picture, QSize window)
{
    if (!m_zoom || !m_dragging)
        return false;
    m_pan = clampedPan(m_pan, position - m_lastPosition, picture, window);
    m_lastPosition = position;
    return true;
}

} // namespace Velora
