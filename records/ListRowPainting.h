#pragma once

class QPainter;
class QRect;

namespace Velora {

// The rectangle's four edges in the painter's pen, each on the rectangle's own pixels (drawRect
// would reach one pixel further right and down).
void drawRectEdges(QPainter* painter, const QRect& rect);

// The frame every row of the shot, render and preset lists starts with: filled when selected,
// otherwise edged in the style sheet's alternating row colours; edged in blue on top when
// highlighted (hovered or focused, as the list has it).
void paintRowFrame(QPainter* painter, const QRect& rect, int row, bool selected, bool highlighted);

} // namespace Velora
