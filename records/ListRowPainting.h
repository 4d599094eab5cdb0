#pragma once

class QImage;
class QPainter;
class QRect;
class QSize;

namespace Velora {

// The rectangle's four edges in the painter's pen, each on the rectangle's own pixels (drawRect
// would reach one pixel further right and down).
void drawRectEdges(QPainter* painter, const QRect& rect);

// The frame every row of the shot, render and preset lists starts with: filled when selected,
// otherwise edged in the style sheet's alternating row colours; edged in blue on top when
// highlighted (hovered or focused, as the list has it).
void paintRowFrame(QPainter* painter, const QRect& rect, int row, bool selected, bool highlighted);

// Where an image of the size goes inside the rectangle at its own aspect, centred: a portrait
// clip's thumbnail in a landscape tile keeps its shape, the tile's background beside it.
QRect fittedRect(const QSize& image, const QRect& rect);
// The image drawn there, as the painter's hints scale it; nothing for a null image.
void drawFittedImage(QPainter* painter, const QRect& rect, const QImage& image);

} // namespace Velora
