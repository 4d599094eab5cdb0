/*
 * Keeps a clip's grade as plain values behind getters and setters. The setters store what they are
 * given, without clamping, checking or telling anyone, so ranges are the caller's concern. The
 * grain gauge is held by name, and its size factor is looked up when asked for. Copying takes the
 * whole object, while copyGradeFrom() carries a look to another clip without its camera profile.
 */
#pragma once

#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QMap>
#include <QString>

// A declaration is enough here, as QDebug is only named in the operator's signature; code that
// streams settings includes the header itself.
class QDebug;

namespace Velora {

// The complete grade of one clip.
class ClipSettings
{
public:
    // The camera profile "OT01": its four characters read as a little-endian number.
    static constexpr uint32_t DefaultSourceType = 0x3130544F;

    // Starts with stock "5207" at full amounts, 5600 for kelvin and 1.0 for lift, gamma, gain and
    // saturation.
    ClipSettings();
    // Written out by hand because the gauge map is rebuilt, not copied; a new member is therefore
    // not copied until copyGrade() or this constructor handles it.
    ClipSettings(const ClipSettings& other);
    ClipSettings& operator=(const ClipSettings& other);
    ~ClipSettings() = default;

    // Everything but the camera profile, which stays the clip's own.
    void copyGradeFrom(const ClipSettings* other);

    // Size factor of a grain gauge; 1.0 for a name the table does not hold.
    float getGrainScale(const QString& name) const;
    // Seven entries in ascending order of factor, from 0.69 to 5.53. The reference is into this
    // object and must not outlive it.
    const QMap<float, QString>& grainScales() const { return m_grainScales; }
    // The gauge whose size factor is exactly this one; empty when none is.
    static QString grainScaleName(double factor);

    // Compares every field, the camera profile and the gauge map included.
    bool operator==(const ClipSettings& other) const;
    bool operator!=(const ClipSettings& other) const { return !(*this == other); }

    // The getters that return a reference show the live member: a later setter call or assignment
    // changes what the reference sees. Copy the value to keep it.
    const QString& getStockName() const { return m_stockName; }
    uint32_t getSourceType() const { return m_sourceType; }
    int32_t getStockLUTAmount() const { return m_stockLUTAmount; }
    int32_t getStockCurveAmount() const { return m_stockCurveAmount; }
    int32_t getGrainAmount() const { return m_grainAmount; }
    const QString& getGrainScaleName() const { return m_grainScaleName; }
    float getExposure() const { return m_exposure; }
    float getKelvin() const { return m_kelvin; }
    const ColorWheelData& getLow() const { return m_low; }
    const ColorWheelData& getMid() const { return m_mid; }
    const ColorWheelData& getHigh() const { return m_high; }
    float getLift() const { return m_lift; }
    float getGamma() const { return m_gamma; }
    float getGain() const { return m_gain; }
    float getSaturation() const { return m_saturation; }
    const HistogramSliderData& getHistogramSliderData() const { return m_histogram; }
    bool getOriginal() const { return m_original; }

    void setStockName(const QString& value) { m_stockName = value; }
    void setSourceType(uint32_t value) { m_sourceType = value; }
    void setStockLUTAmount(int32_t value) { m_stockLUTAmount = value; }
    void setStockCurveAmount(int32_t value) { m_stockCurveAmount = value; }
    void setGrainAmount(int32_t value) { m_grainAmount = value; }
    // Any text is accepted; a name outside the table is kept as it is and counts as factor 1.0 in
    // getGrainScale().
    void setGrainScaleName(const QString& value) { m_grainScaleName = value; }
    void setExposure(float value) { m_exposure = value; }
    void setKelvin(float value) { m_kelvin = value; }
    void setLow(const ColorWheelData& value) { m_low = value; }
    void setMid(const ColorWheelData& value) { m_mid = value; }
    void setHigh(const ColorWheelData& value) { m_high = value; }
    void setLift(float value) { m_lift = value; }
    void setGamma(float value) { m_gamma = value; }
    void setGain(float value) { m_gain = value; }
    void setSaturation(float value) { m_saturation = value; }
    void setHistogramSliderData(const HistogramSliderData& value) { m_histogram = value; }
    void setOriginal(bool value) { m_original = value; }

private:
    // Every constructor has to call this, or the lookup by name would answer 1.0 for each gauge.
    // Assignment need not, as the map is the same in all objects.
    void buildGrainScales();
    void copyGrade(const ClipSettings& other);

    QString m_stockName;
    // Like the other plain numbers here, this has no default of its own, so each constructor must
    // see that it is set.
    uint32_t m_sourceType;
    int32_t m_stockLUTAmount;
    int32_t m_stockCurveAmount;
    int32_t m_grainAmount;
    QString m_grainScaleName;
    // One name per factor, since the factor is the key; gauges that share a factor cannot both be
    // held.
    QMap<float, QString> m_grainScales;
    float m_exposure;
    float m_kelvin;
    ColorWheelData m_low;
    ColorWheelData m_mid;
    ColorWheelData m_high;
    float m_lift;
    float m_gamma;
    float m_gain;
    float m_saturation;
    HistogramSliderData m_histogram;
    bool m_original;
};

QDebug operator<<(QDebug debug, const ClipSettings& settings);

} // namespace Velora
