#pragma once

#include <QPoint>

namespace Velora {

// Whether p lies strictly inside the triangle a, b, c by the signs of the three cross products;
// a point on an edge is outside.
bool insideTriangle(const QPoint& a, const QPoint& b, const QPoint& c, const QPoint& p);

} // namespace Velora
