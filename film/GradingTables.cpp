/*
 * Fills the caller's arrays with the lookup tables and weights of the grade, and builds its
 * saturation matrix. Most builders stand alone, but a levels table takes two calls:
 * buildLevelsCurve(), then levelsTableFromCurve() on the same points. buildExposureTable() alone
 * leaves state behind: it stores the exposure and the scaled temperature offset in the
 * LogConverter, where applyTemperature() picks up the offset. Nothing here allocates the output,
 * so each array must have its full size beforehand.
 */
#include "film/GradingTables.h"

#include "film/LogConverter.h"

#include <algorithm>
#include <cmath>

namespace Velora {

namespace {

constexpr float LumaRed = 0.2126f;
constexpr float LumaGreen = 0.7152f;
constexpr float LumaBlue = 0.0722f;

float clampUnit(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// Index into a CV/log table, clamped to its entries.
uint32_t tableIndex(float position, uint32_t count)
{
    // The negated test also sends NaN to entry 0. The upper bound is checked before the cast,
    // because converting a float too large for uint32_t is undefined.
    const float truncated = std::trunc(position);
    if (!(truncated > 0.0f))
        return 0;
    return truncated >= float(count - 1) ? count - 1 : uint32_t(truncated);
}

} // namespace

bool buildExposureTable(LogConverter& lc, float exposure, float temperatureOffset, float* out)
{
    lc.exposure = exposure;
    // Must be stored before the loop, since applyTemperature() takes the offset from lc. Both
    // fields change even when the function then returns false.
    lc.temperatureOffset = temperatureOffset * lc.temperatureMultiplier;
    // Without the way back to code values every entry would be black.
    if (!lc.hasLogToCV()) {
        fillIdentityRamp(out, 3);
        return false;
    }
    for (int i = 0; i < GradingTableSize; ++i) {
        float rgb[3];
        rgb[0] = rgb[1] = rgb[2] = float(i / double(GradingTableSize - 1));
        applyTemperature(lc, rgb[0], rgb[1], rgb[2]);
        for (int c = 0; c < 3; ++c) {
            float v = clampUnit(rgb[c]);
            // Without this curve the code value itself serves as the log value. With it, v = 1
            // picks the last entry, so the clamp above keeps the index in range.
            if (lc.hasCVToLog())
                v = lc.cvToLog[c][uint32_t(std::trunc(float(lc.cvToLogCount - 1) * v))];
            // With the default limits the light stays within 0.001..1000 and its log within -3..3.
            // For a table of 65536 entries, log 0 reads entry (0 + 3) x 10922.67 = 32768, while
            // log 3 gives 65536 and tableIndex() holds it at 65535.
            const float linear =
                std::min(lc.linearMaximum, std::max(lc.linearMinimum, powf(10.0f, exposure + v)));
            const float logValue = log10f(linear);
            v = lc.logToCV[c][tableIndex((logValue - lc.logMinimum) * lc.logToCVScale, lc.logToCVCount)];
            out[i * 3 + c] = clampUnit(v);
        }
    }
    return true;
}

void applyTemperature(const LogConverter& lc, float& r, float& g, float& b)
{
    const float o = lc.temperatureOffset;
    if (o < 0.0f) {
        // coolRange is negative, so t comes out positive: -1950 / -3900 = 0.5, which leaves red at
        // 0.75 of its value. t is not limited, so an offset beyond the range extrapolates.
        const float t = o / lc.coolRange;
        r = r * (1.0f - t) + 0.5f * r * t;
        g = g * (1.0f - t) + softGain(g, 1.1f, 0.08f) * t;
        b = b * (1.0f - t) + softGain(b, 1.8f, 0.08f) * t;
    } else {
        // Green is left alone on the warm side. An offset of 0 lands here with t = 0 and changes
        // nothing.
        const float t = o / lc.warmRange;
        r = r * (1.0f - t) + softGain(r, 1.353f, 0.08f) * t;
        b = b * (1.0f - t) + 0.7f * b * t;
    }
}

float softGain(float x, float gain, float knee)
{
    // Up to the threshold the gain is linear and ends at 1 - knee. For gain 1.8 and knee 0.08 that
    // is x = 0.511, giving 0.92.
    const float threshold = (1.0f - knee) / gain;
    if (x <= threshold || knee <= 0.0f)
        return x * gain;
    const double d = double(gain) - 1.0 + double(knee);
    const float a = float(gain / d);
    const float b = float(d / knee);
    // u runs from 0 at the threshold to 1 at x = 1. The shoulder starts with the slope of the
    // linear part, and at u = 1 it gives (b - (b - 1)) x knee + 1 - knee = 1.
    const float u = a * (x - threshold);
    const float e = float(2.6 / powf(b, 1.4f) + 1.0);
    return float((u * b) - powf(u, e) * (b - 1.0f)) * knee + (1.0f - knee);
}

void fillIdentityRamp(float* out, int channels)
{
    for (int i = 0; i < GradingTableSize; ++i) {
        const float v = float(i / double(GradingTableSize - 1));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
}

void buildLiftGammaGainTable(float lift, float gamma, float gain, float* out)
{
    // The line is pinned at x = 1 and crosses zero at x = 1 - lift: lift 0.8 gives s = 1.25 and
    // black up to x = 0.2, while a lift above 1 raises the blacks.
    const double s = 1.0 / double(lift);
    double x = 0.0;
    for (int i = 0; i < GradingTableSize; ++i) {
        // Zero and negative bases skip pow(), which would return NaN for a negative base with a
        // fractional exponent. Gamma 1 gives exponent 1, a straight line; a larger gamma brightens
        // values below 1.
        const double base = (s * x + (1.0 - s)) * double(gain);
        const double value =
            base <= 0.0 ? 0.0 : std::min(1.0, std::max(0.0, std::pow(base, 2.0 - double(gamma))));
        out[i] = float(value);
        x = std::min(1.0, x + 1.0 / GradingTableSize);
    }
}

void buildColorWheelsTable(const ColorWheelParameters& p, float lowTheta, float lowRadius, float midTheta,
                           float midRadius, float highTheta, float highRadius, float scale, float* colours,
                           float* out)
{
    // The hues must be written first, as fillColorWheelsTable() reads them from the same nine
    // floats.
    hueToRGB(lowTheta, colours);
    hueToRGB(midTheta, colours + 3);
    hueToRGB(highTheta, colours + 6);
    // Radius 0 gives the base and radius 1 the full value; with the defaults a low radius of 0.5
    // gives 0.875.
    const float lowAmount = (p.lowFull - p.lowBase) * lowRadius + p.lowBase;
    const float midAmount = (p.midFull - p.midBase) * midRadius + p.midBase;
    const float highAmount = (p.highFull - p.highBase) * highRadius + p.highBase;
    fillColorWheelsTable(colours, lowAmount, midAmount, highAmount, scale, out);
}

void hueToRGB(float theta, float rgb[3])
{
    // Radians become -1..1 over the circle. Angles beyond that are pinned next to the end, not
    // wrapped round.
    float hf = float(double(theta) / 3.141592653589793);
    if (hf > 1.0f)
        hf = 0.99999f;
    if (hf < -1.0f)
        hf = -0.99999f;
    const double h = hf;
    const float h3 = 3.0f * hf;
    float r, g, b;
    // In each sixth of the circle one channel is 1, one is 0 and the third moves linearly, so
    // neighbouring branches meet without a jump. h = 0 gives (0.5, 0, 1) and h = 0.5 pure red;
    // both ends, -1 and 1, give (0.5, 1, 0).
    if (h >= 1.0 / 6.0 && h < 0.5) {
        r = 1.0f, g = 0.0f, b = 1.5f - h3;
    } else if (h >= -1.0 / 6.0 && h < 1.0 / 6.0) {
        r = h3 + 0.5f, g = 0.0f, b = 1.0f;
    } else if (h >= -0.5 && h < -1.0 / 6.0) {
        r = 0.0f, g = -h3 - 0.5f, b = 1.0f;
    } else if (h >= -5.0 / 6.0 && h < -0.5) {
        r = 0.0f, g = 1.0f, b = h3 + 2.5f;
    } else if (h >= -1.0 && h < -5.0 / 6.0) {
        r = -h3 - 2.5f, g = 1.0f, b = 0.0f;
    } else if (h >= 0.5 && h < 5.0 / 6.0) {
        r = 1.0f, g = h3 - 1.5f, b = 0.0f;
    } else {
        r = 3.5f - h3, g = 1.0f, b = 0.0f;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void fillColorWheelsTable(const float* colours, float lowAmount, float midAmount, float highAmount,
                          float scale, float* out)
{
    double lowGain[3], midOffset[3], highGain[3];
    for (int c = 0; c < 3; ++c) {
        // A channel the hue lacks (0) gets the neutral gain 1 or offset 0, so the wheel moves only
        // the channels its hue contains.
        lowGain[c] = double(colours[c]) * lowAmount + (1.0 - colours[c]);
        midOffset[c] = double(midAmount) * colours[3 + c];
        highGain[c] = double(colours[6 + c]) * (highAmount - 1.0) + 1.0;
    }
    for (int i = 0; i < GradingTableSize; ++i) {
        const double x = i / double(GradingTableSize - 1);
        double wLow = (x - 1.0) * (x - 1.0);
        double wMid = 1.0 - (2.0 * x - 1.0) * (2.0 * x - 1.0);
        double wHigh = x * x;
        // The sum equals 1 + 2x - 2x², at least 1 over the table, so the division is sound. At x =
        // 0.5 the weights become 1/6, 2/3 and 1/6.
        const double sum = wLow + wMid + wHigh;
        wLow /= sum;
        wMid /= sum;
        wHigh /= sum;
        for (int c = 0; c < 3; ++c) {
            // The low gain pivots on white and the high gain on black. With neutral amounts (1, 0,
            // 1) all three terms carry x, and v = x.
            const double v = (lowGain[c] * x + (1.0 - lowGain[c])) * wLow + (x + midOffset[c]) * wMid +
                             x * highGain[c] * wHigh;
            out[i * 3 + c] = clampUnit(float(v)) * scale;
        }
    }
}

QMatrix4x4 buildSaturationMatrix(float saturation)
{
    const double s = saturation;
    // Each column sums to 1, so greys keep their value. Saturation 0.5 turns pure red into
    // (0.6063, 0.1063, 0.1063).
    const double k = 1.0 - s;
    const auto f = [](double v) { return float(v); };
    return QMatrix4x4(f(s + k * LumaRed), f(k * LumaRed), f(k * LumaRed), 0.0f,       //
                      f(k * LumaGreen), f(s + k * LumaGreen), f(k * LumaGreen), 0.0f, //
                      f(k * LumaBlue), f(k * LumaBlue), f(s + k * LumaBlue), 0.0f,    //
                      0.0f, 0.0f, 0.0f, 1.0f);
}

CurvePoint catmullRom(const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2, const CurvePoint& p3,
                      float t)
{
    // The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape its slope.
    const auto spline = [t](float a, float b, float c, float d) {
        return 0.5f * (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t +
                       (3.0f * b - a - 3.0f * c + d) * t * t * t);
    };
    return {spline(p0.x, p1.x, p2.x, p3.x), spline(p0.y, p1.y, p2.y, p3.y)};
}

void buildLevelsCurve(float black, float mid, float white, CurvePoint* curve)
{
    const float d = 0.001f;
    // Keeps the three points at least d apart. When the range is too narrow, the end nearer its
    // own limit stays put: black = white = 0.8 becomes 0.798, 0.799, 0.8.
    if (black + 2.0f * d <= white) {
        mid = std::max(mid, black + d);
        if (mid + d > white)
            mid = white - d;
    } else if (white > 0.5f) {
        mid = white - d;
        black = white - 2.0f * d;
    } else {
        mid = black + d;
        white = black + 2.0f * d;
    }
    const CurvePoint p0{black, 0.0f}, p1{mid, 0.5f}, p2{white, 1.0f};
    // Entries below black are not written later, so this leaves their y at 0.
    std::fill(curve, curve + GradingTableSize, CurvePoint());
    int highest = -1;
    const auto store = [&](CurvePoint point) {
        const int entry = std::min(int(std::trunc(point.x * GradingTableSize)), GradingTableSize - 1);
        if (entry < 0)
            return;
        curve[entry] = point;
        highest = std::max(highest, entry);
    };
    // Over a segment no wider than 1, x advances half an entry or less per step on average.
    const int steps = 2 * GradingTableSize;
    for (int j = 0; j < steps; ++j) {
        const float t = float(j) / float(steps);
        CurvePoint a = catmullRom(p0, p0, p1, p2, t);
        // The spline can overshoot in x; the limit keeps each half from writing into the other's
        // entries.
        a.x = std::min(mid, std::max(black, a.x));
        store(a);
        CurvePoint b = catmullRom(p0, p1, p2, p2, t);
        b.x = std::min(white, std::max(mid, b.x));
        store(b);
    }
    // Only y is set here, so x stays 0 in the entries above white.
    for (int e = highest + 1; e < GradingTableSize; ++e)
        curve[e].y = 1.0f;
}

void levelsTableFromCurve(const CurvePoint* curve, float* out)
{
    for (int i = 0; i < GradingTableSize; ++i)
        out[i] = curve[i].y;
}

void buildBlurWeights(uint32_t outputWidth, float amount, float weights[3])
{
    const float r = float(outputWidth) / 1920.0f * amount;
    // s is the Gaussian's variance. Its constant part keeps the divisions finite at amount 0,
    // where the weights still come to about 0.92, 0.04 and almost 0.
    const double s = r * 0.8408450484275818 + 0.15915493667125702;
    const double e = 2.7182817459106445;
    const double twoPi = 6.2831854820251465;
    for (int i = 0; i < 3; ++i)
        weights[i] = float(std::pow(e, -(i * i) / (2.0 * s)) / std::sqrt(twoPi * s));
    // The outer weights count twice because each is applied on both sides of the centre.
    const float sum = weights[0] + 2.0f * weights[1] + 2.0f * weights[2];
    for (int i = 0; i < 3; ++i)
        weights[i] /= sum;
}

} // namespace Velora
