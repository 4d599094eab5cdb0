/*
 * Computes on the CPU the picture a grade should give, for comparison with GPU results. The
 * constructor turns the clip settings into lookup tables, matrices and blend amounts; grade() then
 * takes one pixel through exposure, stock, grain, black and white, lift/gamma/gain, wheels,
 * saturation and levels, in that order. The sampling helpers imitate linear texture filtering, so
 * table lookups interpolate as the GPU's do. The LUT and the grain arrays are borrowed pointers
 * and must outlive the object.
 */
#include "tests/gpu/GradingReference.h"

#include "film/LogConverter.h"

#include <algorithm>
#include <cmath>

namespace Velora::Test {

namespace {

// A NaN comes out as low, because std::max keeps its first argument when the comparison fails.
float clampTo(float v, float low, float high)
{
    return std::min(high, std::max(low, v));
}

// Texel coordinate of v in n entries, split into the lower texel and the weight of the upper.
void texelPosition(float v, int n, int& i0, int& i1, float& weight)
{
    // Entries sit at texel centres. With n = 4, v = 0.5 gives u = 1.5: texels 1 and 2, half each.
    // v = 0 gives u = -0.5, where both indices clamp to 0 and the first entry comes back whole.
    // This needs floor, since truncation would make the weight negative.
    const float u = v * float(n) - 0.5f;
    const float base = std::floor(u);
    weight = u - base;
    i0 = std::clamp(int(base), 0, n - 1);
    i1 = std::clamp(int(base) + 1, 0, n - 1);
}

// One channel of the HSL conversion: a ramp up from f1, a plateau at f2, a ramp down, then f1.
// With f1 = 0.2 and f2 = 0.8, h = 1/12 gives 0.5. A single wrap is enough because callers shift a
// hue in 0..1 by at most a third.
float hueChannel(float f1, float f2, float h)
{
    if (h < 0.0f)
        h += 1.0f;
    else if (h > 1.0f)
        h -= 1.0f;
    if (6.0f * h < 1.0f)
        return f1 + (f2 - f1) * 6.0f * h;
    if (2.0f * h < 1.0f)
        return f2;
    if (3.0f * h < 2.0f)
        return f1 + (f2 - f1) * (2.0f / 3.0f - h) * 6.0f;
    return f1;
}

} // namespace

QString mismatchText(int x, int y, int channel, float got, float expected)
{
    return QStringLiteral("pixel %1,%2 channel %3: %4 for %5")
        .arg(x)
        .arg(y)
        .arg(channel)
        .arg(got)
        .arg(expected);
}

float sampleTable(const float* table, int entries, int channels, int channel, float v)
{
    int i0, i1;
    float w;
    texelPosition(v, entries, i0, i1, w);
    return table[i0 * channels + channel] * (1.0f - w) + table[i1 * channels + channel] * w;
}

QVector3D sampleLut(const float* lut, int size, const QVector3D& rgb)
{
    int i0[3], i1[3];
    float w[3];
    for (int a = 0; a < 3; ++a)
        texelPosition(rgb[a], size, i0[a], i1[a], w[a]);
    QVector3D result;
    // Each bit of corner picks the lower or upper texel on one axis: 5 is upper red, lower green,
    // upper blue. The eight weights add up to 1.
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1.0f;
        int index[3];
        for (int a = 0; a < 3; ++a) {
            const bool upper = corner & (1 << a);
            index[a] = upper ? i1[a] : i0[a];
            weight *= upper ? w[a] : 1.0f - w[a];
        }
        // Red varies fastest: in a 64-entry cube, red 1, green 2, blue 3 is texel (3 * 64 + 2) *
        // 64 + 1 = 12417.
        const float* texel = lut + ((index[2] * size + index[1]) * size + index[0]) * 3;
        result += QVector3D(texel[0], texel[1], texel[2]) * weight;
    }
    return result;
}

QVector3D sampleRectangle(const float* map, int width, int height, float x, float y)
{
    int x0, x1, y0, y1;
    float wx, wy;
    // Dividing by the size cancels the multiplication in texelPosition, so x = 2.5 is the centre
    // of texel 2 and returns it unblended.
    texelPosition(x / float(width), width, x0, x1, wx);
    texelPosition(y / float(height), height, y0, y1, wy);
    const auto texel = [&](int tx, int ty) {
        const float* t = map + (size_t(ty) * width + tx) * 3;
        return QVector3D(t[0], t[1], t[2]);
    };
    return (texel(x0, y0) * (1 - wx) + texel(x1, y0) * wx) * (1 - wy) +
           (texel(x0, y1) * (1 - wx) + texel(x1, y1) * wx) * wy;
}

QVector3D yuvToRGB(bool fullRange, int y, int u, int v)
{
    const float U = float(u) - 128.0f, V = float(v) - 128.0f;
    QVector3D rgb;
    if (fullRange) {
        const float Y = float(y);
        rgb = QVector3D((256.0f * Y + 403.1488f * V) / 256.0f,
                        (256.0f * Y - 47.954944f * U - 119.839744f * V) / 256.0f,
                        (256.0f * Y + 475.0336f * U) / 256.0f);
    } else {
        // Limited range puts black at 16 and white at 235: 219 * 298.082 / 256 is about 255, which
        // the final division turns into 1.
        const float Y = float(y) - 16.0f;
        rgb = QVector3D((298.082f * Y + 458.942f * V) / 256.0f,
                        (298.082f * Y - 54.592f * U - 136.425f * V) / 256.0f,
                        (298.082f * Y + 540.775f * U) / 256.0f);
    }
    return rgb / 255.0f;
}

QVector3D yuvToRGB(bool fullRange, int y, int u, int v, double redWeight, double blueWeight)
{
    const double lumaRange = fullRange ? 255.0 : 219.0, chromaRange = fullRange ? 255.0 : 224.0;
    const double luma = (y - (fullRange ? 0.0 : 16.0)) / lumaRange;
    const double cb = (u - 128.0) / chromaRange, cr = (v - 128.0) / chromaRange;
    const double red = luma + 2.0 * (1.0 - redWeight) * cr;
    const double blue = luma + 2.0 * (1.0 - blueWeight) * cb;
    // Green is what remains of luma after the red and blue shares, so the two weights must add up
    // to less than 1. With 0.2126 and 0.0722 the divisor is 0.7152.
    const double green = (luma - redWeight * red - blueWeight * blue) / (1.0 - redWeight - blueWeight);
    return QVector3D(float(red), float(green), float(blue));
}

QVector4D rgbToHsl(const QVector4D& c)
{
    const float minimum = std::min({c.x(), c.y(), c.z()});
    const float maximum = std::max({c.x(), c.y(), c.z()});
    const float delta = maximum - minimum;
    const float lightness = (maximum + minimum) / 2.0f;
    // Greys have no hue, and leaving here avoids dividing by a zero delta.
    if (delta == 0.0f)
        return QVector4D(0.0f, 0.0f, lightness, 1.0f);
    const float saturation =
        lightness < 0.5f ? delta / (maximum + minimum) : delta / (2.0f - maximum - minimum);
    const auto d = [&](float channel) { return ((maximum - channel) / 6.0f + delta / 2.0f) / delta; };
    float hue;
    // Ties go to red, then green. For (1, 0.5, 0) the hue is 0.667 - 0.583 = 1/12; for (1, 0, 0.5)
    // it is -1/12, which wraps to 11/12 below.
    if (c.x() >= c.y() && c.x() >= c.z())
        hue = d(c.z()) - d(c.y());
    else if (c.y() >= c.z())
        hue = 1.0f / 3.0f + d(c.x()) - d(c.z());
    else
        hue = 2.0f / 3.0f + d(c.y()) - d(c.x());
    if (hue < 0.0f)
        hue += 1.0f;
    else if (hue > 1.0f)
        hue -= 1.0f;
    return QVector4D(hue, saturation, lightness, 1.0f);
}

QVector4D hslToRgb(const QVector4D& hsl)
{
    const float h = hsl.x(), s = hsl.y(), l = hsl.z();
    if (s == 0.0f)
        return QVector4D(l, l, l, 1.0f);
    // f2 and f1 are the largest and smallest channel, with l as their mean. Hue 1/12, s = 1, l =
    // 0.5 gives f2 = 1 and f1 = 0, hence (1, 0.5, 0).
    const float f2 = l < 0.5f ? l * (1.0f + s) : (l + s) - s * l;
    const float f1 = 2.0f * l - f2;
    return QVector4D(hueChannel(f1, f2, h + 1.0f / 3.0f), hueChannel(f1, f2, h),
                     hueChannel(f1, f2, h - 1.0f / 3.0f), 1.0f);
}

GradingReference::GradingReference(const ClipSettings& settings, LogConverter* converter, const float* lut,
                                   bool blackAndWhite)
    : m_exposure(GradingTableSize * 3), m_liftGammaGain(GradingTableSize), m_wheels(GradingTableSize * 3),
      m_levels(GradingTableSize), m_lut(lut), m_original(settings.getOriginal())
{
    // Show-original grades with the neutral settings.
    const ClipSettings neutral;
    const ClipSettings& s = m_original ? neutral : settings;
    // Without a converter, or when the table can't be built, exposure passes values through.
    // Colour temperature enters as the distance from 5600, so a clip at 5600 adds no shift.
    if (!converter ||
        !buildExposureTable(*converter, s.getExposure(), s.getKelvin() - 5600.0f, m_exposure.data()))
        fillIdentityRamp(m_exposure.data(), 3);
    buildLiftGammaGainTable(s.getLift(), s.getGamma(), s.getGain(), m_liftGammaGain.data());
    float colours[9];
    buildColorWheelsTable(ColorWheelParameters(), float(s.getLow().theta), float(s.getLow().radius),
                          float(s.getMid().theta), float(s.getMid().radius), float(s.getHigh().theta),
                          float(s.getHigh().radius), 1.0f, colours, m_wheels.data());
    std::vector<CurvePoint> curve(GradingTableSize);
    const HistogramSliderData& levels = s.getHistogramSliderData();
    buildLevelsCurve(levels.black, levels.mid, levels.white, curve.data());
    levelsTableFromCurve(curve.data(), m_levels.data());
    m_saturation = buildSaturationMatrix(s.getSaturation());
    // The weights stand in rows because grade() multiplies with the pixel on the left; each output
    // channel becomes 0.2126 r + 0.7152 g + 0.0722 b. Otherwise the matrix stays the identity.
    if (blackAndWhite && !m_original)
        m_blackAndWhite = QMatrix4x4(0.2126f, 0.2126f, 0.2126f, 0, 0.7152f, 0.7152f, 0.7152f, 0, 0.0722f,
                                     0.0722f, 0.0722f, 0, 0, 0, 0, 1);
    // A percentage becomes a fraction. Zero for a null LUT also keeps grade() from calling
    // applyStock, which reads the LUT unchecked.
    m_lutAmount = m_original || !lut ? 0.0f : float(settings.getStockLUTAmount()) / 100.0f;
    m_curveAmount = float(settings.getStockCurveAmount()) / 100.0f;
    // setGrain replaces the whole struct, so the amount passed there takes over from this one.
    m_grain.amount = m_original ? 0.0f : float(settings.getGrainAmount()) / 100.0f;
}

QVector4D GradingReference::applyStock(const QVector4D& pixel) const
{
    const QVector4D lut(sampleLut(m_lut, 64, pixel.toVector3D()), 1.0f);
    const QVector4D changed = pixel + (lut - pixel) * m_lutAmount;
    const QVector4D full = rgbToHsl(changed);
    // Takes hue and saturation from the LUT blend but lightness from the incoming pixel. A curve
    // amount of 0 returns this mix, 1 the blend with its own lightness.
    const QVector4D mid(full.x(), full.y(), rgbToHsl(pixel).z(), 1.0f);
    const QVector4D a = hslToRgb(mid), b = hslToRgb(full);
    return a + (b - a) * m_curveAmount;
}

QVector4D GradingReference::applyGrain(const QVector4D& p, float u, float v, int frameWidth,
                                       int frameHeight) const
{
    const GrainReference& g = m_grain;
    // Half up, with the shader's margin for a coordinate a rounding off the half.
    float x = std::floor(float(frameWidth) * u + (0.5f + 1.0f / 64.0f)) + g.offsetX;
    float y = std::floor(float(frameHeight) * v + (0.5f + 1.0f / 64.0f)) + g.offsetY;
    // A floored remainder tiles the map and also handles negative positions: -3 in a map 256 wide
    // becomes 253.
    x -= float(g.width) * std::floor(x / float(g.width));
    y -= float(g.height) * std::floor(y / float(g.height));
    QVector3D grain = sampleRectangle(g.map, g.width, g.height, x, y);
    QVector3D sig;
    for (int c = 0; c < 3; ++c)
        sig[c] = sampleTable(g.curve, 256, 3, c, p[c]);
    // Splits the response into a part shared by all channels, which moves luma, and a remainder
    // per channel. A response of (0.5, 0.8, 1.0) gives 0.3 shared and (0.2, 0.5, 0.7) left over.
    const float sigY = std::min({sig.x(), sig.y(), sig.z()}) * 0.6f;
    sig -= QVector3D(sigY, sigY, sigY);
    // Centres the map on zero so that grain darkens as well as brightens; a sample of 0.5 changes
    // nothing.
    grain = (grain - QVector3D(0.5f, 0.5f, 0.5f)) * g.amount;
    const float grainY = 0.299f * grain.x() + 0.587f * grain.y() + 0.114f * grain.z();
    float Y = 0.299f * p.x() + 0.587f * p.y() + 0.114f * p.z();
    const float U = -0.14713f * p.x() - 0.28886f * p.y() + 0.436f * p.z();
    const float V = 0.615f * p.x() - 0.51499f * p.y() - 0.10001f * p.z();
    Y = grainY * sigY + Y;
    QVector3D rgb(Y + 1.13983f * V, Y - 0.39465f * U - 0.5806f * V, Y + 2.03211f * U);
    rgb += sig * grain;
    return QVector4D(clampTo(rgb.x(), 0, 1), clampTo(rgb.y(), 0, 1), clampTo(rgb.z(), 0, 1), p.w());
}

QVector4D GradingReference::grade(const QVector4D& in, float u, float v, int frameWidth,
                                  int frameHeight) const
{
    // Positions outside the picture are opaque black and skip every stage; exactly 0 and 1 still
    // count as inside.
    if (u < 0.0f || v < 0.0f || u > 1.0f || v > 1.0f)
        return QVector4D(0, 0, 0, 1);
    const int n = GradingTableSize;
    QVector4D p = in;
    for (int c = 0; c < 3; ++c)
        p[c] = sampleTable(m_exposure.data(), n, 3, c, in[c]);
    if (m_lutAmount != 0.0f)
        p = applyStock(p);
    if (m_grain.amount != 0.0f && m_grain.map)
        p = applyGrain(p, u, v, frameWidth, frameHeight);
    // Coming after stock and grain, this turns coloured grain grey too.
    p = p * m_blackAndWhite;
    for (int c = 0; c < 3; ++c)
        p[c] = sampleTable(m_liftGammaGain.data(), n, 1, 0, p[c]);
    for (int c = 0; c < 3; ++c)
        p[c] = sampleTable(m_wheels.data(), n, 3, c, p[c]);
    p = p * m_saturation;
    // The lookup holds values to the ends of its table, so only the show-original path can return
    // saturation results beyond them.
    if (!m_original) {
        for (int c = 0; c < 3; ++c)
            p[c] = sampleTable(m_levels.data(), n, 1, 0, p[c]);
    }
    return p;
}

} // namespace Velora::Test
