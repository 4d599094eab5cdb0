/*
 * Tests a point against a triangle's sides with integer cross products.
 */
#include "ui/TriangleHitTest.h"

namespace Velora {

namespace {

int cross(const QPoint& from, const QPoint& to, const QPoint& p)
{
    return (to.x() - from.x()) * (p.y() - from.y()) - (to.y() - from.y()) * (p.x() - from.x());
}

} // namespace

bool insideTriangle(const QPoint& a, const QPoint& b, const QPoint& c, const QPoint& p)
{
    const bool s1 = cross(a, b, p) > 0;
    const bool s2 = cross(a, c, p) > 0;
    const bool s3 = cross(b, c, p) > 0;
    // Side a-c runs against the winding of a-b and b-c, so for an inside point its sign differs.
    return s1 != s2 && s3 == s1;
}

} // namespace Velora
