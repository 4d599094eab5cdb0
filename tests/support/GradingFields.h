#pragma once

#include "records/ClipSettings.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QStringList>

namespace Velora::Test {

// The grading fields of a clip's settings as "name=value" lines, so a test can tell which of them
// an action moved.
inline QStringList gradingFields(const ClipSettings& s)
{
    const auto wheel = [](const ColorWheelData& w) {
        return QStringLiteral("%1/%2").arg(w.radius).arg(w.theta);
    };
    const HistogramSliderData& levels = s.getHistogramSliderData();
    return {QStringLiteral("exposure=%1").arg(s.getExposure()),
            QStringLiteral("kelvin=%1").arg(s.getKelvin()),
            QStringLiteral("stock=") + s.getStockName(),
            QStringLiteral("stock amount=%1").arg(s.getStockLUTAmount()),
            QStringLiteral("curve amount=%1").arg(s.getStockCurveAmount()),
            QStringLiteral("grain size=") + s.getGrainScaleName(),
            QStringLiteral("grain amount=%1").arg(s.getGrainAmount()),
            QStringLiteral("low wheel=") + wheel(s.getLow()),
            QStringLiteral("mid wheel=") + wheel(s.getMid()),
            QStringLiteral("high wheel=") + wheel(s.getHigh()),
            QStringLiteral("saturation=%1").arg(s.getSaturation()),
            QStringLiteral("lift=%1").arg(s.getLift()),
            QStringLiteral("gamma=%1").arg(s.getGamma()),
            QStringLiteral("gain=%1").arg(s.getGain()),
            QStringLiteral("levels=%1/%2/%3").arg(levels.black).arg(levels.mid).arg(levels.white)};
}

// The names of the fields that differ between two readings of gradingFields.
inline QStringList changedFields(const QStringList& before, const QStringList& after)
{
    QStringList fields;
    for (int i = 0; i < after.size(); ++i) {
        if (before.value(i) != after.at(i))
            fields << after.at(i).section(QLatin1Char('='), 0, 0);
    }
    return fields;
}

} // namespace Velora::Test
