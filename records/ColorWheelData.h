#pragma once

#include <QMetaType>

namespace Velora {

// One colour-wheel value: 0 radius at the centre, 1.0 at the wheel's edge; theta in radians.
struct ColorWheelData
{
    double radius = 0.0;
    double theta = 0.0;

    bool operator==(const ColorWheelData& o) const { return radius == o.radius && theta == o.theta; }
    bool operator!=(const ColorWheelData& o) const { return !(*this == o); }
};

} // namespace Velora

Q_DECLARE_METATYPE(Velora::ColorWheelData)
