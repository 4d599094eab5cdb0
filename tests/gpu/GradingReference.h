#pragma once

#include "film/GradingTables.h"
#include "records/ClipSettings.h"

#include <QMatrix4x4>
#include <QString>
#include <QVector4D>

#include <vector>

namespace Velora {
class LogConverter;
}

namespace Velora::Test {

// GL's linear filtering, clamped to the edge: a table of n entries is sampled at v x n - 0.5.
float sampleTable(const float* table, int entries, int channels, int channel, float v);
// Trilinear filtering of a size^3 RGB LUT (red fastest) at (r, g, b).
QVector3D sampleLut(const float* lut, int size, const QVector3D& rgb);
// Linear filtering of a rectangle texture (RGB, width x height) at texel coordinates.
QVector3D sampleRectangle(const float* map, int width, int height, float x, float y);

// "pixel x,y channel c: got for expected", for a failing comparison.
QString mismatchText(int x, int y, int channel, float got, float expected);

// The colour converter's maths: Y, U, V as bytes to RGB (0..1, not clamped), BT.709.
QVector3D yuvToRGB(bool fullRange, int y, int u, int v);
// The same for the YUV matrix of the luma weights of red and blue.
QVector3D yuvToRGB(bool fullRange, int y, int u, int v, double redWeight, double blueWeight);

QVector4D rgbToHsl(const QVector4D& color);
QVector4D hslToRgb(const QVector4D& hsl);

// The grain stage's inputs.
struct GrainReference
{
    const float* map = nullptr; // RGB floats, width x height
    int width = 0;
    int height = 0;
    const float* curve = nullptr; // 256 RGB floats
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float amount = 0.0f;
};

// The grade of the grading shader computed on the CPU from the same tables as the processor's.
class GradingReference
{
public:
    // converter: the CV/log curves (null for the identity exposure table); lut: 64^3 RGB in
    // texture order or null (no stock stage).
    GradingReference(const ClipSettings& settings, LogConverter* converter, const float* lut,
                     bool blackAndWhite);

    void setGrain(const GrainReference& grain) { m_grain = grain; }

    // pixel at texture coordinate (u, v) of a frameWidth x frameHeight frame.
    QVector4D grade(const QVector4D& pixel, float u = 0.5f, float v = 0.5f, int frameWidth = 1,
                    int frameHeight = 1) const;
    QVector4D applyStock(const QVector4D& pixel) const;
    QVector4D applyGrain(const QVector4D& pixel, float u, float v, int frameWidth, int frameHeight) const;

private:
    std::vector<float> m_exposure;
    std::vector<float> m_liftGammaGain;
    std::vector<float> m_wheels;
    std::vector<float> m_levels;
    QMatrix4x4 m_saturation;
    QMatrix4x4 m_blackAndWhite;
    const float* m_lut;
    float m_lutAmount;
    float m_curveAmount;
    bool m_original;
    GrainReference m_grain;
};

} // namespace Velora::Test
