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
// The colour stages between the grain and the levels baked into one table, 65 entries a side,
// entry i at i / 64; without grain, the stock (if any) and those stages, on the stock LUT's own
// lattice, and the exposure before them (VL_BAKED_EXPOSURE).
layout(location = 24) uniform sampler3D uniBakedColour;
// Reading packed YUY2 (VL_FROM_YUY2): the matrix from (Y 0..1, Cb and Cr -0.5..0.5) to RGB and
// the luma offset, luma range and chroma range in 8-bit steps; writing it (VL_TO_YUY2): the
// matrix from RGB and the output's ranges.
layout(location = 26) uniform mat3 uniSourceYUV;
layout(location = 29) uniform vec3 uniSourceRange;
layout(location = 30) uniform mat3 uniOutputYUV;
layout(location = 33) uniform vec3 uniOutputRange;
// Drawing a baked table (VL_BAKE) of the stages after the grain and, one bit each, 1 the stock
// before them, 2 the exposure before that; or 4 the table before the grain of the exposure and
// the stock alone, with 8 over its span rather than the stock LUT's lattice. uniBakeProbe 1
// draws, at the middle of every cell and at the ends, how far the table is from the stages
// (through the stages after it and the levels, the largest of the three channels) instead.
layout(location = 34) uniform int uniBakeStage;
layout(location = 35) uniform int uniBakeProbe;
// With grain, the exposure and the stock baked into a table of their own on the stock LUT's
// lattice or over the colours the exposure does not clip (VL_BAKED_STOCK).
layout(location = 36) uniform sampler3D uniBakedStock;
// The fused passes' source: its last column and row of pixels. An output with an odd side made
// one longer repeats them in the pixels it adds.
layout(location = 37) uniform ivec2 uniLastPixel;
// The colours the table before the grain spans, low and high, each channel clamped to them
// (where the exposure clips, so that no cell holds its kink), and its texture coordinate from
// the clamped colour, scale and offset: on the stock LUT's lattice 0 to 1, times 1 plus 0.
layout(location = 38) uniform vec3 uniBakedStockSpan[2];
layout(location = 40) uniform vec3 uniBakedStockMap[2];

#if defined(VL_FROM_YUY2) && !defined(VL_SAMPLED_YUY2) && !defined(VL_BAKE)
// The fused passes write sixteen bytes a fragment, one RGBA32UI texel: software GL pays a fixed
// cost a fragment, which eight pixels (or four) share. Their packed texture holds only the pairs,
// one a texel.
#define VL_FUSED_WORDS
out uvec4 fragColor;
#else
out vec4 fragColor;
#endif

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

// A variant's VL_LINE_ switches say which tables are lines, so a stage left a lookup there is no
// line: without the test, of which software GL would run both sides for every pixel.
vec3 perChannelStage(sampler1D table, int line, vec3 color)
{
#if !defined(VL_VARIANT)
    if ((uniLinearTables & (1 << line)) != 0)
        return lineTable(line, color);
#endif
    return perChannel(table, color);
}

vec3 redChannelStage(sampler1D table, int line, vec3 color)
{
#if !defined(VL_VARIANT)
    if ((uniLinearTables & (1 << line)) != 0)
        return lineTable(line, color);
#endif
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

// The pixel of the frame at texture coordinate t, rounded half up. At 1:1 size x t lies on a
// half, give or take the interpolation's rounding, so the half is taken with a margin.
vec2 framePosition(vec2 t)
{
    vec2 size = vec2(textureSize(uniFrameTextureArray, 0));
    return floor(size * t + (0.5 + 1.0 / 64.0));
}

vec4 applyGrain(vec4 pixel, vec2 position)
{
    vec2 origin = position + uniGrainOffset;
    origin.x = mod(origin.x, float(uniGrainSize[0]));
    origin.y = mod(origin.y, float(uniGrainSize[1]));
    // The position is whole, a corner of four texels: the map holds there the mean that linear
    // sampling would give, one texel fetched without filtering.
    vec3 grain = texelFetch(uniGrainMapArray, ivec2(origin)).rgb;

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

// The exposure table holds its three channels one after another as single floats, each between
// copies of its end entries (ExposureStride texels a channel): a lookup reads a quarter of the
// bytes of an RGBA texel, and sampling it gives what sampling the channel alone would.
const float ExposureStride = 4098.0;

vec3 exposureLookup(vec3 color)
{
    vec3 at = clamp(color * 4096.0 - 0.5, 0.0, 4095.0) + vec3(0.0, ExposureStride, 2.0 * ExposureStride) + 1.5;
    at /= 3.0 * ExposureStride;
    return vec3(texture(uniExposureArray, at.r).r, texture(uniExposureArray, at.g).r,
                texture(uniExposureArray, at.b).r);
}

vec3 exposureStage(vec3 color)
{
#if defined(VL_LINE_EXPOSURE)
    return lineTable(0, color);
#else
#if !defined(VL_VARIANT)
    if ((uniLinearTables & 1) != 0)
        return lineTable(0, color);
#endif
    return exposureLookup(color);
#endif
}

// Black and white, lift/gamma/gain, the wheels and the saturation.
vec3 afterGrainStages(vec3 color)
{
    // The black-and-white and saturation matrices keep alpha as it is (their last row and
    // column are those of the identity), so their colour part does all their work.
#if !defined(VL_SKIP_BLACK_AND_WHITE)
    color = color * mat3(uniBlackAndWhite);
#endif
#if defined(VL_LINE_LIFT_GAMMA_GAIN)
    color = lineTable(1, color);
#else
    color = redChannelStage(uniLiftGammaGainArray, 1, color);
#endif
#if defined(VL_LINE_WHEELS)
    color = lineTable(2, color);
#else
    color = perChannelStage(uniBallsArray, 2, color);
#endif
    return color * mat3(uniSaturation);
}

vec3 levelsStage(vec3 color)
{
    if (uniHistogramNeeded > 0) {
#if defined(VL_LINE_LEVELS)
        color = lineTable(3, color);
#else
        color = redChannelStage(uniHistogramArray, 3, color);
#endif
    }
    return color;
}

vec3 bakedColour(vec3 color, bool withStock)
{
    return texture(uniBakedColour, withStock ? color : color * (64.0 / 65.0) + 0.5 / 65.0).rgb;
}

vec3 bakedStock(vec3 color)
{
    vec3 spanned = clamp(color, uniBakedStockSpan[0], uniBakedStockSpan[1]);
    return texture(uniBakedStock, spanned * uniBakedStockMap[0] + uniBakedStockMap[1]).rgb;
}

vec4 stockStage(vec4 pixel)
{
#if !defined(VL_SKIP_STOCK)
    if (uniStockLUTAmount != 0.0)
        pixel = applyStock(pixel);
#endif
    return pixel;
}

// The whole grade of one pixel, its grain taken at position.
vec4 gradePixel(vec4 pixel, vec2 position)
{
#if defined(VL_BAKED_STOCK)
    pixel.rgb = bakedStock(pixel.rgb);
#elif !defined(VL_BAKED_EXPOSURE)
    pixel.rgb = exposureStage(pixel.rgb);
#endif
#if defined(VL_BAKED) && defined(VL_SKIP_GRAIN) && !defined(VL_SKIP_STOCK)
    pixel.rgb = bakedColour(pixel.rgb, true);
#else
#if !defined(VL_BAKED_STOCK)
    pixel = stockStage(pixel);
#endif
#if !defined(VL_SKIP_GRAIN)
    if (uniGrainAmount != 0.0)
        pixel = applyGrain(pixel, position);
#endif
#if defined(VL_BAKED)
    pixel.rgb = bakedColour(pixel.rgb, false);
#else
    pixel.rgb = afterGrainStages(pixel.rgb);
#endif
#endif
    pixel.rgb = levelsStage(pixel.rgb);
    return pixel;
}

#if defined(VL_FROM_YUY2)
// Y, U and V (0..255) of a pixel of packed YUY2, its pair's texel at the pixel's column / 2.
vec3 packedYUV(vec4 texel, int column)
{
    return vec3((column & 1) != 0 ? texel.b : texel.r, texel.g, texel.a) * 255.0;
}

// Y, U and V as RGB, as the colour converter makes them.
vec4 yuvToRGB(vec3 yuv)
{
    vec3 ycc = (yuv - vec3(uniSourceRange.x, 128.0, 128.0)) / uniSourceRange.yzz;
    return vec4(uniSourceYUV * ycc, 1.0);
}

vec4 sourcePixel(float luma, vec4 texel)
{
    return yuvToRGB(vec3(luma, texel.g, texel.a) * 255.0);
}

// What linear sampling of the converted RGB picture (edges clamped) gives at t: the conversion
// is affine, so the four pixels are blended as YUV and converted once.
vec4 sampledSourcePixel(vec2 t)
{
    ivec2 size = textureSize(uniFrameTextureArray, 0);
    vec2 p = t * vec2(size) - 0.5;
    ivec2 low = ivec2(floor(p));
    vec2 f = p - vec2(low);
    ivec2 a = clamp(low, ivec2(0), size - 1);
    ivec2 b = clamp(low + 1, ivec2(0), size - 1);
    vec3 aa = packedYUV(texelFetch(uniFrameTextureArray, ivec2(a.x / 2, a.y), 0), a.x);
    vec3 ba = packedYUV(texelFetch(uniFrameTextureArray, ivec2(b.x / 2, a.y), 0), b.x);
    vec3 ab = packedYUV(texelFetch(uniFrameTextureArray, ivec2(a.x / 2, b.y), 0), a.x);
    vec3 bb = packedYUV(texelFetch(uniFrameTextureArray, ivec2(b.x / 2, b.y), 0), b.x);
    return yuvToRGB(mix(mix(aa, ba, f.x), mix(ab, bb, f.x), f.y));
}
#endif

#if defined(VL_BAKE)
bool bakes(int stage)
{
    return (uniBakeStage & stage) != 0;
}

vec3 bakeStages(vec3 color)
{
    if (bakes(2) || bakes(4))
        color = exposureStage(color);
    if (bakes(1) || bakes(4))
        color = stockStage(vec4(color, 1.0)).rgb;
    return bakes(4) ? color : afterGrainStages(color);
}

// Rows of entries (or probes) a side long, row y + side x z: with the stock, 64 entries at the
// stock LUT's (i + 0.5) / 64 and 65 probes at i / 64; without it, 65 entries at i / 64 and
// 64 probes at (i + 0.5) / 64. The table before the grain lies over its span (8: 65 entries).
void main()
{
    bool beforeGrain = bakes(4);
    bool withStock = (beforeGrain && !bakes(8)) || bakes(1);
    bool probe = uniBakeProbe != 0;
    int side = withStock != probe ? 64 : 65;
    ivec2 f = ivec2(gl_FragCoord.xy);
    vec3 color = (vec3(f.x, f.y % side, f.y / side) + (side == 64 ? 0.5 : 0.0)) / 64.0;
    if (beforeGrain)
        color = mix(uniBakedStockSpan[0], uniBakedStockSpan[1], color);
    vec3 stages = bakeStages(color);
    if (!probe) {
        fragColor = colorSelection(vec4(stages, 1.0));
        return;
    }
    vec3 difference = beforeGrain ? abs(levelsStage(afterGrainStages(bakedStock(color))) -
                                        levelsStage(afterGrainStages(stages)))
                                  : abs(levelsStage(bakedColour(color, withStock)) - levelsStage(stages));
    fragColor = vec4(max(max(difference.r, difference.g), difference.b));
}
#elif defined(VL_FROM_YUY2) && defined(VL_TO_YUY2)
// The colour selection swizzles (r, g, b, 1): it is taken once a fragment, as the affine map it
// is, into the output's YUV matrix (toYUV) and offset, rather than dispatched for every pixel.
struct OutputMap
{
    mat3 toYUV;
    vec3 offset;
};

OutputMap outputMap()
{
    mat4 selection = mat4(colorSelection(vec4(1.0, 0.0, 0.0, 0.0)), colorSelection(vec4(0.0, 1.0, 0.0, 0.0)),
                          colorSelection(vec4(0.0, 0.0, 1.0, 0.0)), colorSelection(vec4(0.0, 0.0, 0.0, 1.0)));
    return OutputMap(uniOutputYUV * mat3(selection), uniOutputYUV * selection[3].rgb);
}

// The two pixels of one source texel, graded, and packed as the colour converter packs them, the
// first pixel's chroma for both; a second pixel past the source's last column repeats the first.
uint packedPair(vec4 texel, vec2 position, bool added, OutputMap map)
{
    vec3 a = gradePixel(sourcePixel(texel.r, texel), position).rgb;
    vec3 b = added ? a : gradePixel(sourcePixel(texel.b, texel), position + vec2(1.0, 0.0)).rgb;
    vec3 ycc = map.toYUV * a + map.offset;
    float secondLuma = dot(vec3(map.toYUV[0][0], map.toYUV[1][0], map.toYUV[2][0]), b) + map.offset.x;
    vec3 range = uniOutputRange;
    return packUnorm4x8(vec4(range.y * ycc.x + range.x, range.z * ycc.y + 128.0, range.y * secondLuma + range.x,
                             range.z * ycc.z + 128.0) / 255.0);
}

uint packedPairAt(ivec2 f, int i, int lastPair, OutputMap map)
{
    int column = min(4 * f.x + i, lastPair);
    return packedPair(texelFetch(uniFrameTextureArray, ivec2(column, f.y), 0), vec2(2 * column, f.y) + 1.0,
                      2 * column + 1 > uniLastPixel.x, map);
}

// Eight pixels a fragment: four source texels written as four texels of packed YUY2, at an eighth
// of the source's width, top row first; past a row's end the row's last texel again, past the
// last row that row again. Written out rather than as a loop, which the compiler may keep, its
// words then indexed through memory.
void main()
{
    ivec2 f = ivec2(int(gl_FragCoord.x), min(int(gl_FragCoord.y), uniLastPixel.y));
    int lastPair = textureSize(uniFrameTextureArray, 0).x - 1;
    OutputMap map = outputMap();
    fragColor = uvec4(packedPairAt(f, 0, lastPair, map), packedPairAt(f, 1, lastPair, map),
                      packedPairAt(f, 2, lastPair, map), packedPairAt(f, 3, lastPair, map));
}
#elif defined(VL_FROM_YUY2) && defined(VL_SAMPLED_YUY2)
// Placed and scaled by the quad like the RGB picture (a window's draw), read from packed YUY2.
void main()
{
    if (any(lessThan(varTextCoordinate, vec2(0.0))) || any(greaterThan(varTextCoordinate, vec2(1.0)))) {
        fragColor = colorSelection(vec4(0.0, 0.0, 0.0, 1.0));
        return;
    }
    vec4 pixel = sampledSourcePixel(varTextCoordinate);
    fragColor = colorSelection(gradePixel(pixel, framePosition(varTextCoordinate)));
}
#elif defined(VL_FROM_YUY2)
// Four pixels a fragment: two source texels written as RGBA bytes, at a quarter of the source's
// width, top row first; past a row's end the row's last texel again, past the last row that row.
uvec2 pixelPairAt(ivec2 f, int i, int lastPair)
{
    int column = min(2 * f.x + i, lastPair);
    vec4 texel = texelFetch(uniFrameTextureArray, ivec2(column, f.y), 0);
    vec2 position = vec2(2 * column, f.y) + 1.0;
    return uvec2(packUnorm4x8(colorSelection(gradePixel(sourcePixel(texel.r, texel), position))),
                 packUnorm4x8(colorSelection(gradePixel(sourcePixel(texel.b, texel), position + vec2(1.0, 0.0)))));
}

void main()
{
    ivec2 f = ivec2(int(gl_FragCoord.x), min(int(gl_FragCoord.y), uniLastPixel.y));
    int lastPair = textureSize(uniFrameTextureArray, 0).x - 1;
    fragColor = uvec4(pixelPairAt(f, 0, lastPair), pixelPairAt(f, 1, lastPair));
}
#else
void main()
{
    // Outside the frame (letterbox and pillarbox bars) the picture is black.
    if (any(lessThan(varTextCoordinate, vec2(0.0))) || any(greaterThan(varTextCoordinate, vec2(1.0)))) {
        fragColor = colorSelection(vec4(0.0, 0.0, 0.0, 1.0));
        return;
    }
    vec4 pixel = texture(uniFrameTextureArray, varTextCoordinate);
    fragColor = colorSelection(gradePixel(pixel, framePosition(varTextCoordinate)));
}
#endif
