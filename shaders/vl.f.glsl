#version 400 core
#extension GL_ARB_explicit_uniform_location : require

// The grade: every adjustment is a lookup in a table the processor builds on the CPU, and a
// neutral table, identity matrix or zero amount makes its stage inert.
//
// Software GL runs both sides of a branch for every pixel, so the processor also builds
// variants of this program with the stages that are inert for the current grade left out
// (VL_SKIP_* defined before this text); the full program decides the same at run time.
// Every variant keeps every uniform at the same location and every subroutine at the same index.
in vec2 varTextCoordinate;

layout(location = 1) uniform sampler2D uniFrameTextureArray;
layout(location = 2) uniform sampler2DRect uniGrainMapArray;
layout(location = 3) uniform sampler1D uniGrainCurveArray;
layout(location = 4) uniform sampler3D uniStockLUTArray;
layout(location = 5) uniform sampler1D uniHistogramArray;
layout(location = 6) uniform sampler1D uniExposureArray;
layout(location = 7) uniform sampler1D uniLiftGammaGainArray;
layout(location = 8) uniform sampler1D uniBallsArray;

layout(location = 9) uniform float uniGrainAmount;
layout(location = 10) uniform float uniGrainColorfulness;
layout(location = 11) uniform vec2 uniGrainOffset;
layout(location = 12) uniform int uniGrainSize[2];
layout(location = 14) uniform float uniStockLUTAmount;
layout(location = 15) uniform float uniStockCurveAmount;
layout(location = 16) uniform mat4 uniSaturation;
layout(location = 17) uniform mat4 uniBlackAndWhite;
layout(location = 18) uniform int uniHistogramNeeded;
// One bit a table whose entries lie on a straight line, so that its stage needs no lookup:
// exposure 1, lift/gamma/gain 2, colour wheels 4, levels 8; uniTableLines holds each one's
// first and last entry.
layout(location = 19) uniform int uniLinearTables;
layout(location = 20) uniform vec2 uniTableLines[4];

out vec4 fragColor;

subroutine vec4 swapColor(vec4 color);
layout(location = 0) subroutine uniform swapColor colorSelection;

layout(index = 0) subroutine(swapColor) vec4 toRGBA(vec4 color)
{
    return color;
}

layout(index = 1) subroutine(swapColor) vec4 toBGRA(vec4 color)
{
    return color.bgra;
}

layout(index = 2) subroutine(swapColor) vec4 toARGB(vec4 color)
{
    return color.argb;
}

// HSL as (hue 0..1, saturation, lightness, 1).
vec4 rgbToHsl(vec4 color)
{
    float minimum = min(min(color.r, color.g), color.b);
    float maximum = max(max(color.r, color.g), color.b);
    float delta = maximum - minimum;
    float lightness = (maximum + minimum) / 2.0;
    float hue = 0.0;
    float saturation = 0.0;
    if (delta != 0.0) {
        saturation = lightness < 0.5 ? delta / (maximum + minimum) : delta / (2.0 - maximum - minimum);
        float dR = ((maximum - color.r) / 6.0 + delta / 2.0) / delta;
        float dG = ((maximum - color.g) / 6.0 + delta / 2.0) / delta;
        float dB = ((maximum - color.b) / 6.0 + delta / 2.0) / delta;
        if (color.r >= color.g && color.r >= color.b)
            hue = dB - dG;
        else if (color.g >= color.b)
            hue = 1.0 / 3.0 + dR - dB;
        else
            hue = 2.0 / 3.0 + dG - dR;
        if (hue < 0.0)
            hue += 1.0;
        else if (hue > 1.0)
            hue -= 1.0;
    }
    return vec4(hue, saturation, lightness, 1.0);
}

float hueToChannel(float f1, float f2, float h)
{
    if (h < 0.0)
        h += 1.0;
    else if (h > 1.0)
        h -= 1.0;
    if (6.0 * h < 1.0)
        return f1 + (f2 - f1) * 6.0 * h;
    if (2.0 * h < 1.0)
        return f2;
    if (3.0 * h < 2.0)
        return f1 + (f2 - f1) * (2.0 / 3.0 - h) * 6.0;
    return f1;
}

vec4 hslToRgb(vec4 hsl)
{
    if (hsl.y == 0.0)
        return vec4(hsl.z, hsl.z, hsl.z, 1.0);
    float f2 = hsl.z < 0.5 ? hsl.z * (1.0 + hsl.y) : (hsl.z + hsl.y) - hsl.y * hsl.z;
    float f1 = 2.0 * hsl.z - f2;
    return vec4(hueToChannel(f1, f2, hsl.x + 1.0 / 3.0), hueToChannel(f1, f2, hsl.x),
                hueToChannel(f1, f2, hsl.x - 1.0 / 3.0), 1.0);
}

vec3 perChannel(sampler1D table, vec3 color)
{
    return vec3(texture(table, color.r).r, texture(table, color.g).g, texture(table, color.b).b);
}

vec3 redChannel(sampler1D table, vec3 color)
{
    return vec3(texture(table, color.r).r, texture(table, color.g).r, texture(table, color.b).r);
}

// What linear sampling of a 4096-entry table on a straight line gives (clamped at the edges),
// without the lookups.
vec3 lineTable(int line, vec3 color)
{
    vec2 ends = uniTableLines[line];
    return ends.x + (ends.y - ends.x) * (clamp(color * 4096.0 - 0.5, 0.0, 4095.0) / 4095.0);
}

vec3 perChannelStage(sampler1D table, int line, vec3 color)
{
    if ((uniLinearTables & (1 << line)) != 0)
        return lineTable(line, color);
    return perChannel(table, color);
}

vec3 redChannelStage(sampler1D table, int line, vec3 color)
{
    if ((uniLinearTables & (1 << line)) != 0)
        return lineTable(line, color);
    return redChannel(table, color);
}

// The stock LUT; the curve amount keeps that much of the LUT's change of lightness. The LUT's
// colour through HSL and back is that colour again (alpha 1), so only the colour with the old
// lightness takes the round trip, and none of it when the whole change is kept.
vec4 applyStock(vec4 pixel)
{
    vec4 lut = vec4(texture(uniStockLUTArray, pixel.rgb).rgb, 1.0);
    vec4 changed = pixel + (lut - pixel) * uniStockLUTAmount;
    vec4 full = vec4(changed.rgb, 1.0);
#if defined(VL_SKIP_STOCK_CURVE)
    return full;
#else
    if (uniStockCurveAmount == 1.0)
        return full;
    float lightness = (max(max(pixel.r, pixel.g), pixel.b) + min(min(pixel.r, pixel.g), pixel.b)) / 2.0;
    vec4 hslMid = vec4(rgbToHsl(changed).xy, lightness, 1.0);
    return mix(hslToRgb(hslMid), full, uniStockCurveAmount);
#endif
}

vec4 applyGrain(vec4 pixel)
{
    vec2 size = vec2(textureSize(uniFrameTextureArray, 0));
    // floor(x + 0.5), not round(): drivers differ on exact halves.
    vec2 origin = floor(size * varTextCoordinate + 0.5) + uniGrainOffset;
    origin.x = mod(origin.x, float(uniGrainSize[0]));
    origin.y = mod(origin.y, float(uniGrainSize[1]));
    vec3 grain = texture(uniGrainMapArray, origin).rgb;

    vec3 sig = perChannel(uniGrainCurveArray, pixel.rgb);
    float sigY = min(min(sig.r, sig.g), sig.b) * uniGrainColorfulness;
    sig -= sigY;
    grain = (grain - 0.5) * uniGrainAmount;
    float grainY = 0.29900 * grain.r + 0.58700 * grain.g + 0.11400 * grain.b;

    float Y = 0.29900 * pixel.r + 0.58700 * pixel.g + 0.11400 * pixel.b;
    float U = -0.14713 * pixel.r - 0.28886 * pixel.g + 0.43600 * pixel.b;
    float V = 0.61500 * pixel.r - 0.51499 * pixel.g - 0.10001 * pixel.b;
    Y = grainY * sigY + Y;
    vec3 rgb = vec3(Y + 1.13983 * V, Y - 0.39465 * U - 0.58060 * V, Y + 2.03211 * U);
    rgb += sig * grain;
    return vec4(clamp(rgb, 0.0, 1.0), pixel.a);
}

void main()
{
    // Outside the frame (letterbox and pillarbox bars) the picture is black.
    if (any(lessThan(varTextCoordinate, vec2(0.0))) || any(greaterThan(varTextCoordinate, vec2(1.0)))) {
        fragColor = colorSelection(vec4(0.0, 0.0, 0.0, 1.0));
        return;
    }
    vec4 pixel = texture(uniFrameTextureArray, varTextCoordinate);
#if defined(VL_LINE_EXPOSURE)
    pixel.rgb = lineTable(0, pixel.rgb);
#else
    pixel.rgb = perChannelStage(uniExposureArray, 0, pixel.rgb);
#endif
#if !defined(VL_SKIP_STOCK)
    if (uniStockLUTAmount != 0.0)
        pixel = applyStock(pixel);
#endif
#if !defined(VL_SKIP_GRAIN)
    if (uniGrainAmount != 0.0)
        pixel = applyGrain(pixel);
#endif
    // The black-and-white and saturation matrices keep alpha as it is (their last row and
    // column are those of the identity), so their colour part does all their work.
#if !defined(VL_SKIP_BLACK_AND_WHITE)
    pixel.rgb = pixel.rgb * mat3(uniBlackAndWhite);
#endif
#if defined(VL_LINE_LIFT_GAMMA_GAIN)
    pixel.rgb = lineTable(1, pixel.rgb);
#else
    pixel.rgb = redChannelStage(uniLiftGammaGainArray, 1, pixel.rgb);
#endif
#if defined(VL_LINE_WHEELS)
    pixel.rgb = lineTable(2, pixel.rgb);
#else
    pixel.rgb = perChannelStage(uniBallsArray, 2, pixel.rgb);
#endif
    pixel.rgb = pixel.rgb * mat3(uniSaturation);
    if (uniHistogramNeeded > 0) {
#if defined(VL_LINE_LEVELS)
        pixel.rgb = lineTable(3, pixel.rgb);
#else
        pixel.rgb = redChannelStage(uniHistogramArray, 3, pixel.rgb);
#endif
    }
    fragColor = colorSelection(pixel);
}
