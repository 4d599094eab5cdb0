#pragma once

#include "records/ColorWheelData.h"

namespace Velora {

// The three wheels as the file readers return them.
struct ColorWheelsInfo
{
    ColorWheelData low;
    ColorWheelData mid;
    ColorWheelData high;
};

} // namespace Velora
