#pragma once

#include <QMatrix4x4>

#include <cstdint>

// The CPU side of the grade: every per-pixel adjustment of the grading shader is a lookup in
// one of these tables (4096 entries over 0..1) or a multiplication by one of these matrices.
namespace Velora {

class LogConverter;

constexpr int GradingTableSize = 4096;

// The colour-wheel strengths: each wheel's value at the centre and at full radius.
struct ColorWheelParameters
{
    float lowBase = 1.0f;
    float lowFull = 0.75f;
    float midBase = 0.0f;
    float midFull = 0.25f;
    float highBase = 1.0f;
    float highFull = 1.5f;
};

struct CurvePoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// Exposure (log10 units) and temperature offset (kelvin - 5600) through the CV/log curves:
// GradingTableSize RGB triples. Without the log-to-CV curve the table is the identity ramp and
// the result false.
bool buildExposureTable(LogConverter& converter, float exposure, float temperatureOffset, float* out);
void applyTemperature(const LogConverter& converter, float& r, float& g, float& b);
// A gain with a soft shoulder that still maps 1 to 1.
float softGain(float x, float gain, float knee);
// Entry i = i / (GradingTableSize - 1) in each of channels interleaved channels.
void fillIdentityRamp(float* out, int channels);

// GradingTableSize single values; entry i stands for i / 4096. lift must be above 0.
void buildLiftGammaGainTable(float lift, float gamma, float gain, float* out);

// colours receives the three wheels' hues (low, mid, high RGB); out GradingTableSize RGB triples.
void buildColorWheelsTable(const ColorWheelParameters& parameters, float lowTheta, float lowRadius,
                           float midTheta, float midRadius, float highTheta, float highRadius, float scale,
                           float* colours, float* out);
void hueToRGB(float theta, float rgb[3]);
void fillColorWheelsTable(const float* colours, float lowAmount, float midAmount, float highAmount,
                          float scale, float* out);

// Rows as a row vector multiplies them: each channel becomes s x c + (1 - s) x Rec. 709 luma.
QMatrix4x4 buildSaturationMatrix(float saturation);

CurvePoint catmullRom(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3,
                      float t);
// The levels curve through (black, 0), (mid, 0.5), (white, 1) into GradingTableSize points.
void buildLevelsCurve(float black, float mid, float white, CurvePoint* curve);
// The y of every curve point: the levels table.
void levelsTableFromCurve(const CurvePoint* curve, float* out);

// The three Gaussian weights of the two-offset linear-sampling blur, summing to 1 over five taps.
void buildBlurWeights(uint32_t outputWidth, float amount, float weights[3]);

} // namespace Velora
