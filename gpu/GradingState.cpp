#include "gpu/GradingState.h"

#include "film/FilmStock.h"
#include "film/FilmStockHelper.h"
#include "film/GrainMap.h"
#include "film/GrainMapCache.h"
#include "film/LogConverter.h"
#include "records/ClipSettings.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velora {

namespace {

// The small gauges' grain is drawn on a softened picture, the more the larger the grain; the
// 35 mm gauges are not blurred.
struct GaugeBlur
{
    const char* gauge;
    float amount;
};
const GaugeBlur GaugeBlurs[] = {{"Super 16", 0.55f}, {"16 mm", 0.67f}, {"Super 8", 0.9f}, {"8 mm", 1.0f}};

// How far a table's entries may lie off its line for the line to stand in for it: a sixteenth
// of a thousandth, far below an 8-bit step. The neutral levels curve is stored where its samples
// fall, up to 4e-5 off the line, and each stage left a lookup costs three texture fetches a pixel.
constexpr float LineTolerance = 1.0f / 16384.0f;

// Whether every channel of a table of entries x channels floats lies on one straight line, to
// within LineTolerance; its first and last entries go to line.
bool isLinearTable(const float* table, int entries, int channels, float* line)
{
    const float first = table[0];
    const float last = table[(entries - 1) * channels];
    for (int i = 0; i < entries; ++i) {
        const float expected = first + (last - first) * (float(i) / float(entries - 1));
        for (int c = 0; c < channels; ++c) {
            if (std::fabs(table[i * channels + c] - expected) > LineTolerance)
                return false;
        }
    }
    line[0] = first;
    line[1] = last;
    return true;
}

// The tables that may stand as a line in the grading program, in the order of its line bits,
// with the variant switch of each.
const std::pair<GradingState::Lookup, int> LineTables[] = {
    {GradingState::ExposureLookup, GradingState::LineExposure},
    {GradingState::LiftGammaGainLookup, GradingState::LineLiftGammaGain},
    {GradingState::WheelsLookup, GradingState::LineWheels},
    {GradingState::LevelsLookup, GradingState::LineLevels}};

} // namespace

GradingState::GradingState()
{
    // Until the CV/log curves give a real one, the exposure table passes colours through.
    fillIdentityRamp(m_exposureTable, 3);
    fillIdentityRamp(m_neutralExposureTable, 3);
    computeBlurWeights();

    computeLiftGammaGainTable();
    std::copy(std::begin(m_liftGammaGainTable), std::end(m_liftGammaGainTable), m_neutralLiftGammaGainTable);
    computeColorWheelsTable();
    std::copy(std::begin(m_wheelsTable), std::end(m_wheelsTable), m_neutralWheelsTable);

    computeSaturationMatrix();
    m_blackAndWhiteMatrix = QMatrix4x4(0.2126f, 0.2126f, 0.2126f, 0.0f, //
                                       0.7152f, 0.7152f, 0.7152f, 0.0f, //
                                       0.0722f, 0.0722f, 0.0722f, 0.0f, //
                                       0.0f, 0.0f, 0.0f, 1.0f);
    // Bypass passes the colour through whole: a zero alpha row would make a shown original
    // transparent in an exported RGBA image.
    m_bypassSaturationMatrix.setToIdentity();

    std::fill(std::begin(m_levelsCurve), std::end(m_levelsCurve), CurvePoint());
    computeLevelsTable();
    std::copy(std::begin(m_levelsTable), std::end(m_levelsTable), m_neutralLevelsTable);

    loadLogConverter();
    QMutexLocker lock(&m_tableMutex);
    std::copy(std::begin(m_exposureTable), std::end(m_exposureTable), m_neutralExposureTable);
}

GradingState::~GradingState() = default;

void GradingState::setOutputSize(uint32_t width, uint32_t height)
{
    m_outputWidth = width;
    m_outputHeight = height;
}

// ---- Grade changes

bool GradingState::applySettings(const ClipSettings* settings)
{
    if (!settings)
        return false;
    // A stock that cannot be loaded keeps the previous LUT, but the rest of the grade is still
    // this clip's: the old clip's controls must not stay on screen.
    const bool stockLoaded =
        loadStock(settings->getStockName().toStdString(), int32_t(settings->getSourceType()),
                  double(settings->getGrainScale(settings->getGrainScaleName())));
    m_lutAmount = float(settings->getStockLUTAmount()) / 100.0f;
    m_curveAmount = float(settings->getStockCurveAmount()) / 100.0f;
    m_grainAmount = float(settings->getGrainAmount()) / 100.0f;
    setExposureAndTemperature(settings->getExposure(), settings->getKelvin());
    for (int wheel = 0; wheel < 3; ++wheel) {
        const ColorWheelData& data =
            wheel == 0 ? settings->getLow() : (wheel == 1 ? settings->getMid() : settings->getHigh());
        setColorWheel(wheel, data);
    }
    setLift(settings->getLift());
    setGamma(settings->getGamma());
    setGain(settings->getGain());
    setSaturation(settings->getSaturation());
    setLevels(settings->getHistogramSliderData());
    setBypass(settings->getOriginal());
    return stockLoaded;
}

bool GradingState::loadStock(const std::string& stockCode, int32_t profileId, double sizeFactor)
{
    const FilmStockHelper* stocks = FilmStockHelper::instance();
    std::unique_ptr<QByteArray> transform(stocks->readProfileTransform(stockCode, profileId));
    float* buffer = nullptr;
    if (transform && FilmStockHelper::payloadSize(*transform) >= FilmStockHelper::LutBytes) {
        buffer = static_cast<float*>(malloc(FilmStockHelper::LutBytes));
        if (buffer)
            std::memcpy(buffer, transform->constData(), FilmStockHelper::LutBytes);
    } else {
        buffer = stocks->readStockLUT(stockCode, profileId);
        if (!buffer) {
            qWarning() << "No stock LUT or camera-profile transform for stock" << stockCode.c_str()
                       << "and camera profile" << profileId;
            return false;
        }
    }
    // A failed copy keeps the LUT there is: an empty one would turn the picture black.
    if (!buffer)
        return false;
    {
        QMutexLocker lock(&m_tableMutex);
        m_lutBuffer.reset(buffer);
    }
    m_lutLoaded = true;
    updateBlackAndWhite(stockCode);
    markDirty(StockLUTLookup);
    if (sizeFactor == -1.0)
        loadGrain(stockCode, double(m_grainSizeFactor), true);
    else
        loadGrain(stockCode, sizeFactor, false);
    return true;
}

void GradingState::loadGrain(const std::string& stockCode, double sizeFactor, bool keepMap)
{
    m_grainSizeFactor = float(sizeFactor);
    if (sizeFactor < 2.0) {
        m_blurAmount = 0.0f;
    } else {
        // Any other large factor is no gauge of the table: the blur stays as it was.
        const QString gauge = ClipSettings::grainScaleName(sizeFactor);
        for (const GaugeBlur& blur : GaugeBlurs) {
            if (gauge == QLatin1String(blur.gauge))
                m_blurAmount = blur.amount;
        }
    }
    computeBlurWeights();
    if (!m_outputWidth || !m_outputHeight)
        return;
    int width = int(double(m_outputWidth) * sizeFactor);
    int height = int(double(m_outputHeight) * sizeFactor);
    std::string plate = "CP35";
    if (width >= 5501) {
        plate = "CP8";
        width = int(width / 4.0);
        height = int(height / 4.0);
    } else if (width >= 2801) {
        plate = "CP16";
        width = int(width / 2.0);
        height = int(height / 2.0);
    }
    GrainCurve* curve = nullptr;
    GrainMap* map;
    {
        QMutexLocker lock(&m_tableMutex);
        map = GrainMapCache::instance()->getGrainMap(plate, stockCode, width, height, &curve);
    }
    if (!map)
        return;
    if (!keepMap || map != m_grainMap)
        markDirty(GrainMapLookup);
    m_grainMap = map;
    m_grainCurve = curve;
    m_grainMapSize[0] = int32_t(map->width());
    m_grainMapSize[1] = int32_t(map->height());
    markDirty(GrainCurveLookup);
}

void GradingState::updateBlackAndWhite(const std::string& stockCode)
{
    m_blackAndWhite = FilmStockHelper::isBlackAndWhite(stockCode) ? 1 : 0;
}

void GradingState::loadLogConverter()
{
    if (m_logConverter)
        return;
    m_exposureNeutral = false;
    m_logConverter.reset(new LogConverter());
    std::unique_ptr<QString> root(FilmStockHelper::instance()->dataRootPath());
    if (!root) {
        qWarning() << "No film data root: exposure and colour temperature have no effect";
        return;
    }
    if (!m_logConverter->readTables(*root + QStringLiteral("/Resources/")))
        return;
    QMutexLocker lock(&m_tableMutex);
    buildExposureTable(*m_logConverter, 0.0f, 0.0f, m_exposureTable);
}

void GradingState::setExposureAndTemperature(float exposure, float kelvin)
{
    const bool neutral = exposure == 0.0f && kelvin == 5600.0f;
    if (neutral && m_exposureNeutral)
        return;
    m_exposureNeutral = neutral;
    loadLogConverter();
    if (m_logConverter->hasLogToCV()) {
        QMutexLocker lock(&m_tableMutex);
        buildExposureTable(*m_logConverter, exposure, kelvin - 5600.0f, m_exposureTable);
    }
    markDirty(ExposureLookup);
}

void GradingState::setSaturation(float saturation)
{
    m_saturation = saturation;
    computeSaturationMatrix();
}

void GradingState::setLift(float lift)
{
    m_lift = lift;
    computeLiftGammaGainTable();
}

void GradingState::setGamma(float gamma)
{
    m_gamma = gamma;
    computeLiftGammaGainTable();
}

void GradingState::setGain(float gain)
{
    m_gain = gain;
    computeLiftGammaGainTable();
}

void GradingState::setColorWheel(int wheel, ColorWheelData data)
{
    if (wheel < 0 || wheel > 2)
        return;
    m_wheels[wheel] = data;
    computeColorWheelsTable();
}

void GradingState::setLevels(HistogramSliderData levels)
{
    m_black = levels.black;
    m_mid = levels.mid;
    m_white = levels.white;
    computeLevelsTable();
}

void GradingState::setBypass(bool bypass)
{
    m_bypass = bypass;
    // The one-dimensional tables have neutral copies, uploaded instead while bypass is on.
    for (const auto& line : LineTables)
        markDirty(line.first);
}

void GradingState::setGrainAnimated(bool animated)
{
    m_grainAnimated = animated;
    if (!animated)
        m_jitterRequested = true;
}

void GradingState::computeLiftGammaGainTable()
{
    QMutexLocker lock(&m_tableMutex);
    buildLiftGammaGainTable(m_lift, m_gamma, m_gain, m_liftGammaGainTable);
    markDirty(LiftGammaGainLookup);
}

void GradingState::computeColorWheelsTable()
{
    QMutexLocker lock(&m_tableMutex);
    buildColorWheelsTable(m_wheelParameters, float(m_wheels[0].theta), float(m_wheels[0].radius),
                          float(m_wheels[1].theta), float(m_wheels[1].radius), float(m_wheels[2].theta),
                          float(m_wheels[2].radius), 1.0f, m_wheelColours, m_wheelsTable);
    markDirty(WheelsLookup);
}

void GradingState::computeSaturationMatrix()
{
    m_saturationMatrix = buildSaturationMatrix(m_saturation);
}

void GradingState::computeLevelsTable()
{
    buildLevelsCurve(m_black, m_mid, m_white, m_levelsCurve);
    QMutexLocker lock(&m_tableMutex);
    levelsTableFromCurve(m_levelsCurve, m_levelsTable);
    markDirty(LevelsLookup);
}

void GradingState::computeBlurWeights()
{
    buildBlurWeights(m_outputWidth, m_blurAmount, m_blurWeights);
}

// ---- What a pass reads

float GradingState::stockLUTAmount() const
{
    return m_bypass || !m_lutLoaded ? 0.0f : m_lutAmount;
}

float GradingState::grainAmount() const
{
    // Without a grain map the texture holds nothing to add.
    return m_bypass || !m_grainMap ? 0.0f : m_grainAmount;
}

const QMatrix4x4& GradingState::saturationMatrix() const
{
    return m_bypass ? m_bypassSaturationMatrix : m_saturationMatrix;
}

const QMatrix4x4& GradingState::blackAndWhiteMatrix() const
{
    return !m_bypass && m_blackAndWhite == 1 ? m_blackAndWhiteMatrix : m_identityMatrix;
}

void GradingState::moveGrain()
{
    if (m_bypass || !(m_grainAmount > 0.0f) || !(m_grainAnimated || m_jitterRequested))
        return;
    const uint32_t width = m_outputWidth, height = m_outputHeight;
    // An output under 2 pixels on a side has no room to move the grain in.
    // The C library's rand(), as it always was: a seeded run repeats the grain's moves.
    if ((width >> 1) && (height >> 1)) {
        m_grainOffset[0] =
            float(((width >> 2) + uint32_t(rand()) % (width >> 1) + uint32_t(int(m_grainOffset[0]))) % width);
        m_grainOffset[1] = float(
            ((height >> 2) + uint32_t(rand()) % (height >> 1) + uint32_t(int(m_grainOffset[1]))) % height);
    }
    m_jitterRequested = false;
}

int GradingState::linearTables(float lines[8]) const
{
    int linear = 0;
    for (int line = 0; line < 4; ++line) {
        const LookupState& lookup = m_lookups[LineTables[line].first];
        lines[2 * line] = lookup.linear ? lookup.line[0] : 0.0f;
        lines[2 * line + 1] = lookup.linear ? lookup.line[1] : 0.0f;
        if (lookup.linear)
            linear |= 1 << line;
    }
    return linear;
}

int GradingState::variantSwitches() const
{
    int switches = 0;
    if (stockLUTAmount() == 0.0f)
        switches |= SkipStock;
    if (m_bypass || m_curveAmount == 1.0f)
        switches |= SkipStockCurve;
    if (m_bypass || !m_grainMap || m_grainAmount == 0.0f)
        switches |= SkipGrain;
    if (m_bypass || m_blackAndWhite != 1)
        switches |= SkipBlackAndWhite;
    for (const auto& line : LineTables) {
        if (m_lookups[line.first].linear)
            switches |= line.second;
    }
    return switches;
}

// ---- Upload

std::vector<float> GradingState::exposureTexels() const
{
    const float* entries = table(ExposureLookup);
    std::vector<float> texels(size_t(ExposureStride) * 3);
    for (int c = 0; c < 3; ++c) {
        float* row = texels.data() + c * ExposureStride;
        for (int i = 0; i < GradingTableSize; ++i)
            row[i + 1] = entries[i * 3 + c];
        row[0] = row[1];
        row[ExposureStride - 1] = row[ExposureStride - 2];
    }
    return texels;
}

const float* GradingState::table(Lookup lookup) const
{
    switch (lookup) {
    case LevelsLookup:
        return m_bypass ? m_neutralLevelsTable : m_levelsTable;
    case ExposureLookup:
        return m_bypass ? m_neutralExposureTable : m_exposureTable;
    case LiftGammaGainLookup:
        return m_bypass ? m_neutralLiftGammaGainTable : m_liftGammaGainTable;
    case WheelsLookup:
        return m_bypass ? m_neutralWheelsTable : m_wheelsTable;
    default:
        return nullptr;
    }
}

int GradingState::tableChannels(Lookup lookup)
{
    return lookup == LevelsLookup || lookup == LiftGammaGainLookup ? 1 : 3;
}

void GradingState::markUploaded(Lookup lookup)
{
    LookupState& state = m_lookups[lookup];
    const float* uploaded = table(lookup);
    state.linear = uploaded && isLinearTable(uploaded, GradingTableSize, tableChannels(lookup), state.line);
    state.dirty = false;
}

} // namespace Velora
