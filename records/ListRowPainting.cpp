#include "records/ListRowPainting.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QSize>

namespace Velora {

void drawRectEdges(QPainter* painter, const QRect& rect)
{
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomRight(), rect.bottomLeft());
    painter->drawLine(rect.bottomLeft(), rect.topLeft());
}

void paintRowFrame(QPainter* painter, const QRect& rect, int row, bool selected, bool highlighted)
{
    if (selected) {
        painter->fillRect(rect, QColor(53, 88, 108, 200));
    } else {
        // Also clears a focus frame left from before.
        painter->setPen(QPen(row % 2 ? QColor(44, 44, 44) : QColor(41, 41, 41), 1));
        drawRectEdges(painter, rect);
    }
    if (highlighted) {
        painter->setPen(QPen(QColor(0, 90, 131), 1));
        drawRectEdges(painter, rect);
    }
}

QRect fittedRect(const QSize& image, const QRect& rect)
{
    if (image.isEmpty() || rect.isEmpty())
        return rect;
    // Rounded, not truncated as QSize::scaled does: a picture of the tile's shape within a pixel
    // fills it, with no sliver of background at one side.
    QSize fitted = rect.size();
    const qint64 widthAtFullHeight =
        (qint64(rect.height()) * image.width() * 2 + image.height()) / (2 * image.height());
    if (widthAtFullHeight <= rect.width())
        fitted.setWidth(int(widthAtFullHeight));
    else
        fitted.setHeight(
            int((qint64(rect.width()) * image.height() * 2 + image.width()) / (2 * image.width())));
    return QRect(rect.left() + (rect.width() - fitted.width()) / 2,
                 rect.top() + (rect.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

void drawFittedImage(QPainter* painter, const QRect& rect, const QImage& image)
{
    if (!image.isNull())
        painter->drawImage(fittedRect(image.size(), rect), image);
}

} // namespace Velora
