#pragma once

#include <QMetaType>

namespace Velora {

// The levels: black, mid and white points in 0..1.
struct HistogramSliderData
{
    float black = 0.0f;
    float mid = 0.5f;
    float white = 1.0f;

    bool operator==(const HistogramSliderData& o) const
    {
        return black == o.black && mid == o.mid && white == o.white;
    }
    bool operator!=(const HistogramSliderData& o) const { return !(*this == o); }
};

} // namespace Velora

Q_DECLARE_METATYPE(Velora::HistogramSliderData)
