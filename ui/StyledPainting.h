#pragma once

class QPainter;
class QRect;
class QWidget;

namespace Velora {

// Draws the widget's plain-widget primitive, which is how a style sheet's background reaches a
// widget that paints itself.
void paintStyledBackground(QWidget* widget);

// The rectangle's four edges in the painter's pen, each on the rectangle's own pixels (drawRect
// would reach one pixel further right and down).
void drawRectEdges(QPainter* painter, const QRect& rect);

} // namespace Velora
