#version 400 core

// The grade: every adjustment is a lookup in a table the processor builds on the CPU, and a
// neutral table, identity matrix or zero amount makes its stage inert.
in vec2 varTextCoordinate;

uniform sampler2D uniFrameTextureArray;
uniform sampler2DRect uniGrainMapArray;
uniform sampler1D uniGrainCurveArray;
uniform sampler3D uniStockLUTArray;
uniform sampler1D uniHistogramArray;
uniform sampler1D uniExposureArray;
uniform sampler1D uniLiftGammaGainArray;
uniform sampler1D uniBallsArray;

uniform float uniGrainAmount;
uniform float uniGrainColorfulness;
uniform vec2 uniGrainOffset;
uniform int uniGrainSize[2];
uniform float uniStockLUTAmount;
uniform float uniStockCurveAmount;
uniform mat4 uniSaturation;
uniform mat4 uniBlackAndWhite;
uniform int uniHistogramNeeded;

out vec4 fragColor;

subroutine vec4 swapColor(vec4 color);
subroutine uniform swapColor colorSelection;

subroutine(swapColor) vec4 toRGBA(vec4 color)
{
    return color;
}

subroutine(swapColor) vec4 toBGRA(vec4 color)
{
    return color.bgra;
}

subroutine(swapColor) vec4 toARGB(vec4 color)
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

// The stock LUT; the curve amount keeps that much of the LUT's change of lightness.
vec4 applyStock(vec4 pixel)
{
    vec4 lut = vec4(texture(uniStockLUTArray, pixel.rgb).rgb, 1.0);
    vec4 changed = pixel + (lut - pixel) * uniStockLUTAmount;
    vec4 hslFull = rgbToHsl(changed);
    vec4 hslMid = vec4(hslFull.xy, rgbToHsl(pixel).z, 1.0);
    return mix(hslToRgb(hslMid), hslToRgb(hslFull), uniStockCurveAmount);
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
    pixel.rgb = perChannel(uniExposureArray, pixel.rgb);
    if (uniStockLUTAmount != 0.0)
        pixel = applyStock(pixel);
    if (uniGrainAmount != 0.0)
        pixel = applyGrain(pixel);
    // The black-and-white and saturation matrices keep alpha as it is (their last row and
    // column are those of the identity), so their colour part does all their work.
    pixel.rgb = pixel.rgb * mat3(uniBlackAndWhite);
    pixel.rgb = redChannel(uniLiftGammaGainArray, pixel.rgb);
    pixel.rgb = perChannel(uniBallsArray, pixel.rgb);
    pixel.rgb = pixel.rgb * mat3(uniSaturation);
    if (uniHistogramNeeded > 0)
        pixel.rgb = redChannel(uniHistogramArray, pixel.rgb);
    fragColor = colorSelection(pixel);
}
