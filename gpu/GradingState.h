#pragma once

#include "film/GradingTables.h"
#include "records/ColorWheelData.h"
#include "records/HistogramSliderData.h"

#include <QMatrix4x4>
#include <QMutex>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Velora {

class ClipSettings;
class GrainCurve;
class GrainMap;
class LogConverter;

// The grade of one processor, without any GL: the values the controls set, the lookup tables
// built from them and their neutral copies (which bypass shows), which tables changed since
// their last upload and which lie on a straight line, and from all that which variant of the
// grading program a frame needs. The table mutex keeps the tables, the LUT and the grain map
// whole while one is uploaded.
class GradingState
{
public:
    // The lookup tables, in the order the grading pass binds them.
    enum Lookup
    {
        GrainMapLookup,
        GrainCurveLookup,
        StockLUTLookup,
        LevelsLookup,
        ExposureLookup,
        LiftGammaGainLookup,
        WheelsLookup,
        LookupCount
    };
    // The switches of the grading program's variants (its VL_ defines): stages left out, tables
    // on a line, the colour through the baked table, the frame read from packed YUY2 (and
    // written as packed YUY2, or sampled where the quad places it), the drawing of the baked
    // table, the exposure in the baked table, the exposure and the stock in a table of their own
    // before the grain.
    enum VariantSwitch
    {
        SkipStock = 1,
        SkipStockCurve = 2,
        SkipGrain = 4,
        SkipBlackAndWhite = 8,
        LineExposure = 16,
        LineLiftGammaGain = 32,
        LineWheels = 64,
        LineLevels = 128,
        Baked = 256,
        FromYUY2 = 512,
        ToYUY2 = 1024,
        Bake = 2048,
        SampledYUY2 = 4096,
        BakedExposure = 8192,
        BakedStock = 16384,
    };
    static constexpr int LutSize = 64;

    // The neutral grade, with the exposure table read through the CV/log curves of the data root.
    GradingState();
    ~GradingState();
    GradingState(const GradingState&) = delete;
    GradingState& operator=(const GradingState&) = delete;

    // The size the grain map is cut for and moves over and the blur weights are for.
    void setOutputSize(uint32_t width, uint32_t height);
    uint32_t outputWidth() const { return m_outputWidth; }
    uint32_t outputHeight() const { return m_outputHeight; }

    bool applySettings(const ClipSettings* settings);
    // sizeFactor -1.0 keeps the current grain size.
    bool loadStock(const std::string& stockCode, int32_t profileId, double sizeFactor);
    void loadGrain(const std::string& stockCode, double sizeFactor, bool keepMap);
    void loadLogConverter();
    void setExposureAndTemperature(float exposure, float kelvin);
    void setStockLUTAmount(int percent) { m_lutAmount = float(percent) / 100.0f; }
    void setStockCurveAmount(int percent) { m_curveAmount = float(percent) / 100.0f; }
    void setGrainAmount(int percent) { m_grainAmount = float(percent) / 100.0f; }
    void setSaturation(float saturation);
    void setLift(float lift);
    void setGamma(float gamma);
    void setGain(float gain);
    // wheel 0 low, 1 mid, 2 high.
    void setColorWheel(int wheel, ColorWheelData data);
    void setLevels(HistogramSliderData levels);
    void setBypass(bool bypass);
    void setGrainAnimated(bool animated);

    void computeLiftGammaGainTable();
    void computeColorWheelsTable();
    void computeSaturationMatrix();
    void computeLevelsTable();
    void computeBlurWeights();

    // What a grading pass reads, as bypass and the data loaded so far leave it.
    bool isBypassed() const { return m_bypass; }
    bool needsBlur() const { return m_blurAmount > 0.0f && !m_bypass; }
    float stockLUTAmount() const;
    float stockCurveAmount() const { return m_bypass ? 0.0f : m_curveAmount; }
    float grainAmount() const;
    const QMatrix4x4& saturationMatrix() const;
    const QMatrix4x4& blackAndWhiteMatrix() const;
    // Moves the grain for this frame when it is animated or a move was asked for; it stands
    // still in bypass and when there is no grain.
    void moveGrain();
    // The tables that lie on a straight line, one bit each (exposure 1, lift/gamma/gain 2,
    // colour wheels 4, levels 8), with each one's first and last entry in lines.
    int linearTables(float lines[8]) const;
    // The switches of the variant that grades this grade as the full program would.
    int variantSwitches() const;

    float blurAmount() const { return m_blurAmount; }
    const float* blurOffsets() const { return m_blurOffsets; }
    const float* blurWeights() const { return m_blurWeights; }
    QPointF grainOffset() const { return QPointF(m_grainOffset[0], m_grainOffset[1]); }
    QSize grainMapSize() const { return QSize(m_grainMapSize[0], m_grainMapSize[1]); }
    const int32_t* grainMapSizeValues() const { return m_grainMapSize; }
    const GrainMap* grainMap() const { return m_grainMap; }
    const GrainCurve* grainCurve() const { return m_grainCurve; }

    // The upload: with the table mutex held, a lookup that is dirty is uploaded from these and
    // then marked uploaded.
    QMutex& tableMutex() { return m_tableMutex; }
    bool isDirty(Lookup lookup) const { return m_lookups[lookup].dirty; }
    // A one-dimensional table (levels, exposure, lift/gamma/gain, wheels) as it is uploaded:
    // its neutral copy in bypass. Null for the other lookups.
    const float* table(Lookup lookup) const;
    // 1 (red only) or 3 (RGB).
    static int tableChannels(Lookup lookup);
    // The exposure table's texels a channel as the grading program reads it (vl.f.glsl): its
    // entries between copies of its end entries.
    static constexpr int ExposureStride = GradingTableSize + 2;
    // The exposure table as it is uploaded: its three channels one after another as single
    // floats, ExposureStride a channel, so that a lookup reads a quarter of an RGBA texel's bytes
    // and sampling it gives what sampling the channel alone would.
    std::vector<float> exposureTexels() const;
    const float* lutBuffer() const { return m_lutBuffer.get(); }
    // Clean, and for a one-dimensional table whether what was uploaded lies on a straight line.
    void markUploaded(Lookup lookup);

private:
    struct FreeBuffer
    {
        void operator()(float* buffer) const { free(buffer); }
    };
    // Whether a lookup changed since its upload, and whether its table lies on a straight line
    // from line[0] to line[1].
    struct LookupState
    {
        bool dirty = false;
        bool linear = false;
        float line[2] = {};
    };

    void markDirty(Lookup lookup) { m_lookups[lookup].dirty = true; }
    void updateBlackAndWhite(const std::string& stockCode);

    uint32_t m_outputWidth = 0;
    uint32_t m_outputHeight = 0;
    QMutex m_tableMutex;
    LookupState m_lookups[LookupCount];

    bool m_bypass = false;
    bool m_grainAnimated = false;

    float m_blurAmount = 0.0f;
    float m_blurOffsets[2] = {1.3846154f, 3.2307692f};
    float m_blurWeights[3] = {};

    float m_exposureTable[GradingTableSize * 3];
    float m_neutralExposureTable[GradingTableSize * 3];
    // The table was last built for exposure 0 and 5600 K.
    bool m_exposureNeutral = false;
    std::unique_ptr<LogConverter> m_logConverter;

    // Not owned: the grain-map cache keeps it.
    GrainMap* m_grainMap = nullptr;
    // The curve handed out with the map: the shared map's own pointer follows other requests.
    GrainCurve* m_grainCurve = nullptr;
    float m_grainAmount = 1.0f;
    int32_t m_grainMapSize[2] = {};
    float m_grainOffset[2] = {};
    float m_grainSizeFactor = 1.0f;
    bool m_jitterRequested = true;

    std::unique_ptr<float, FreeBuffer> m_lutBuffer;
    // No stock LUT loaded yet: the stock stage stays off rather than blend toward an empty LUT.
    bool m_lutLoaded = false;
    float m_lutAmount = 1.0f;
    float m_curveAmount = 1.0f;

    float m_liftGammaGainTable[GradingTableSize];
    float m_neutralLiftGammaGainTable[GradingTableSize];
    float m_lift = 1.0f;
    float m_gamma = 1.0f;
    float m_gain = 1.0f;

    ColorWheelData m_wheels[3];
    ColorWheelParameters m_wheelParameters;
    float m_wheelColours[9] = {};
    float m_wheelsTable[GradingTableSize * 3];
    float m_neutralWheelsTable[GradingTableSize * 3];

    QMatrix4x4 m_bypassSaturationMatrix;
    QMatrix4x4 m_identityMatrix;
    float m_saturation = 1.0f;
    QMatrix4x4 m_saturationMatrix;
    int32_t m_blackAndWhite = 0;
    QMatrix4x4 m_blackAndWhiteMatrix;

    float m_black = 0.0f;
    float m_mid = 0.5f;
    float m_white = 1.0f;
    float m_levelsTable[GradingTableSize];
    float m_neutralLevelsTable[GradingTableSize];
    CurvePoint m_levelsCurve[GradingTableSize];
};

} // namespace Velora
