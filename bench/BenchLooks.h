#pragma once

#include "records/ClipSettings.h"

namespace Velora {

// The two looks the export and grading benches time: the stock LUT alone, and a full look with
// grain (exposure, temperature, the three wheels, saturation and levels on top of the LUT).
inline ClipSettings lutOnlyLook(ClipSettings look = ClipSettings())
{
    look.setStockLUTAmount(100);
    look.setStockCurveAmount(100);
    look.setGrainAmount(0);
    return look;
}

inline ClipSettings fullLook(ClipSettings look = ClipSettings())
{
    look = lutOnlyLook(look);
    look.setGrainAmount(100);
    look.setExposure(0.3f);
    look.setKelvin(4800.0f);
    look.setLow({0.2, 3.5});
    look.setMid({0.1, 1.0});
    look.setHigh({0.15, 5.0});
    look.setSaturation(1.2f);
    look.setHistogramSliderData({0.05f, 0.5f, 0.95f});
    return look;
}

} // namespace Velora
