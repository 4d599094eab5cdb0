/*
 * Fills, copies, compares and prints a clip's grade, and turns grain gauge names into size factors
 * and back. Copy construction, assignment and copyGradeFrom() all pass through copyGrade(), which
 * leaves the camera profile alone; the first two take the profile over themselves. The gauge map
 * is built from one constant table in both constructors and not changed afterwards, so no copy has
 * to carry it.
 */
#include "records/ClipSettings.h"

#include <QDebug>

namespace Velora {

namespace {

// The grain gauges and their size factors. "35 mm 3 Perf" shares its factor with "Super 35",
// which replaces it in the map: seven entries.
const struct
{
    float factor;
    const char* name;
} GrainScaleTable[] = {
    {5.53f, "8 mm"},          {4.0f, "Super 8"},      {2.43f, "16 mm"},   {2.0f, "Super 16"},
    {1.13f, "35 mm Academy"}, {1.0f, "35 mm 3 Perf"}, {1.0f, "Super 35"}, {0.69f, "35 mm Full Frame"},
};

} // namespace

// The wheels and the levels are not listed because their own types give them defaults: centred
// wheels, and levels of 0, 0.5 and 1.
ClipSettings::ClipSettings()
    : m_stockName(QStringLiteral("5207")), m_sourceType(DefaultSourceType), m_stockLUTAmount(100),
      m_stockCurveAmount(100), m_grainAmount(100), m_grainScaleName(QStringLiteral("35 mm Full Frame")),
      m_exposure(0.0f), m_kelvin(5600.0f), m_lift(1.0f), m_gamma(1.0f), m_gain(1.0f), m_saturation(1.0f),
      m_original(false)
{
    buildGrainScales();
}

// The profile is set here because copyGrade() does not touch it. The other plain numbers hold no
// value until copyGrade() has run.
ClipSettings::ClipSettings(const ClipSettings& other) : m_sourceType(other.m_sourceType)
{
    buildGrainScales();
    copyGrade(other);
}

ClipSettings& ClipSettings::operator=(const ClipSettings& other)
{
    if (this != &other) {
        m_sourceType = other.m_sourceType;
        copyGrade(other);
    }
    return *this;
}

void ClipSettings::copyGradeFrom(const ClipSettings* other)
{
    // A null source or the clip itself leaves the grade as it is.
    if (other && other != this)
        copyGrade(*other);
}

void ClipSettings::buildGrainScales()
{
    // Inserting an existing key replaces its value, so the table's order decides which name stays:
    // at 1.0 first "35 mm 3 Perf", then "Super 35".
    for (const auto& scale : GrainScaleTable)
        m_grainScales.insert(scale.factor, QLatin1String(scale.name));
}

QString ClipSettings::grainScaleName(double factor)
{
    QString name;
    // The last of a shared factor wins, as in the map.
    for (const auto& scale : GrainScaleTable) {
        // The table's float is widened and compared exactly. A factor that came from a float 5.53f
        // matches "8 mm", while the double 5.53 differs in its last digits and gives an empty
        // name. 4.0 is exact in both types; 1.0 gives "Super 35".
        if (double(scale.factor) == factor)
            name = QLatin1String(scale.name);
    }
    return name;
}

// A new grade field has to be added here and in operator==, or copies would silently lose it.
// m_sourceType stays out for the sake of copyGradeFrom().
void ClipSettings::copyGrade(const ClipSettings& other)
{
    m_stockName = other.m_stockName;
    m_stockLUTAmount = other.m_stockLUTAmount;
    m_stockCurveAmount = other.m_stockCurveAmount;
    m_grainAmount = other.m_grainAmount;
    m_grainScaleName = other.m_grainScaleName;
    m_exposure = other.m_exposure;
    m_kelvin = other.m_kelvin;
    m_low = other.m_low;
    m_mid = other.m_mid;
    m_high = other.m_high;
    m_lift = other.m_lift;
    m_gamma = other.m_gamma;
    m_gain = other.m_gain;
    m_saturation = other.m_saturation;
    m_histogram = other.m_histogram;
    m_original = other.m_original;
}

float ClipSettings::getGrainScale(const QString& name) const
{
    // The map is keyed by factor, so a name takes a walk over the values. "35 mm 3 Perf" is no
    // longer among them and gets its correct 1.0 from the fallback below.
    for (auto it = m_grainScales.cbegin(); it != m_grainScales.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return 1.0f;
}

// Floating-point fields are compared exactly, with no tolerance. The camera profile counts too, so
// two clips with different profiles stay unequal even after copyGradeFrom().
bool ClipSettings::operator==(const ClipSettings& o) const
{
    return m_stockName == o.m_stockName && m_sourceType == o.m_sourceType &&
           m_stockLUTAmount == o.m_stockLUTAmount && m_stockCurveAmount == o.m_stockCurveAmount &&
           m_grainAmount == o.m_grainAmount && m_grainScaleName == o.m_grainScaleName &&
           m_grainScales == o.m_grainScales && m_exposure == o.m_exposure && m_kelvin == o.m_kelvin &&
           m_low == o.m_low && m_mid == o.m_mid && m_high == o.m_high && m_lift == o.m_lift &&
           m_gamma == o.m_gamma && m_gain == o.m_gain && m_saturation == o.m_saturation &&
           m_histogram == o.m_histogram && m_original == o.m_original;
}

QDebug operator<<(QDebug debug, const ClipSettings& s)
{
    // Puts the caller's spacing settings back on return, so nospace() does not leak into what is
    // streamed next.
    QDebugStateSaver saver(debug);
    debug.nospace();
    debug << "\n\t\t StockName:\t" << s.getStockName() << "\n\t\t SourceType:\t" << s.getSourceType()
          << "\n\t\t getStockLUTAmount:\t" << s.getStockLUTAmount() << "\n\t\t getStockCurveAmount:\t"
          << s.getStockCurveAmount() << "\n\t\t getGrainAmount:\t" << s.getGrainAmount()
          << "\n\t\t getGrainScaleName:\t" << s.getGrainScaleName() << "\n\t\t getGrainScale:\t"
          << s.getGrainScale(s.getGrainScaleName()) << "\n\t\t getExposure:\t" << s.getExposure()
          << "\n\t\t getKelvin:\t" << s.getKelvin() << "\n\t\t high.radius:\t" << s.getHigh().radius
          << "\n\t\t high.theta:\t" << s.getHigh().theta << "\n\t\t mid.radius:\t" << s.getMid().radius
          << "\n\t\t mid.theta:\t" << s.getMid().theta << "\n\t\t low.radius:\t" << s.getLow().radius
          << "\n\t\t low.theta:\t" << s.getLow().theta << "\n\t\t getLift:\t" << s.getLift()
          << "\n\t\t getGamma:\t" << s.getGamma() << "\n\t\t getGain:\t" << s.getGain()
          << "\n\t\t getSaturation:\t" << s.getSaturation() << "\n\t\t getHistogramSliderData.back:\t"
          << s.getHistogramSliderData().black << "\n\t\t getHistogramSliderData.mid:\t"
          << s.getHistogramSliderData().mid << "\n\t\t getHistogramSliderData.white:\t"
          << s.getHistogramSliderData().white << "\n\t\t getOriginal:\t" << s.getOriginal();
    return debug;
}

} // namespace Velora
