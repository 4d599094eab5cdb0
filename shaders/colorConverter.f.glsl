#version 400 core

// Packed YUY2 is an RGBA texture whose left half holds one (Y0, U, Y1, V) pair a texel; RGB
// is one RGBA texel a pixel.
in vec2 varTextCoordinate;

uniform sampler2D uniTextureArray;
// The YUV matrix of the picture this pass reads or writes (BT.709, BT.601, ...): for a
// conversion to RGB from (Y 0..1, Cb and Cr -0.5..0.5) to RGB, for one to YUY2 the inverse.
uniform mat3 uniCCYUVMatrix;

out vec4 fragColor;

subroutine vec4 colourConverter();
subroutine uniform colourConverter convertColour;

// Some drivers (software GL among them) run every conversion whichever one is selected, so
// main() reads the texels once for all of them. Every texel read lies on the texel a pixel
// or pair maps to, so it is fetched as it is: the value nearest sampling gives, whatever
// filter the caller set on the texture. A converter built for one direction (VL_YUY2_TO_RGB or
// VL_RGB_TO_YUY2 defined before this text) reads only that direction's texels and has only
// that direction's conversions.
vec3 unpacked;    // Y, U and V (0..255) of this fragment's pixel, from packed YUY2
bool packedRow;   // this output texel holds two RGB pixels (the first half of the rows)
vec3 firstPixel;  // the two RGB pixels (0..1) of a packed output texel
vec3 secondPixel;

ivec2 clampedTexel(vec2 p, ivec2 size)
{
    return clamp(ivec2(floor(p)), ivec2(0), size - ivec2(1));
}

void readTexels()
{
    ivec2 texels = textureSize(uniTextureArray, 0);
    vec2 size = vec2(texels);
    vec2 p = size * varTextCoordinate;
#if !defined(VL_RGB_TO_YUY2)
    float odd = floor(mod(p.x, 2.0));
    vec4 texel = texelFetch(uniTextureArray, clampedTexel(vec2(p.x / 2.0, p.y), texels), 0);
    unpacked = (odd > 0.0 ? vec3(texel.b, texel.g, texel.a) : vec3(texel.r, texel.g, texel.a)) * 255.0;
#endif

#if !defined(VL_YUY2_TO_RGB)
    vec2 r = p - vec2(0.25, 0.25);
    packedRow = 2.0 * r.y < size.y;
    vec2 first = 2.0 * r.x < size.x ? vec2(2.0 * r.x, 2.0 * r.y) : vec2(2.0 * r.x - size.x, 2.0 * r.y + 1.0);
    firstPixel = texelFetch(uniTextureArray, clampedTexel(first, texels), 0).rgb;
    secondPixel = texelFetch(uniTextureArray, clampedTexel(first + vec2(1.0, 0.0), texels), 0).rgb;
#endif
}

#if !defined(VL_RGB_TO_YUY2)
// RGB (0..1) of the unpacked Y, U, V, whose black lies at the luma offset and whose luma and
// chroma span the two ranges (in 8-bit steps).
vec4 unpackedToRGB(float lumaOffset, float lumaRange, float chromaRange)
{
    vec3 ycc = (unpacked - vec3(lumaOffset, 128.0, 128.0)) / vec3(lumaRange, chromaRange, chromaRange);
    return vec4(uniCCYUVMatrix * ycc, 1.0);
}

subroutine(colourConverter) vec4 convertLimitedYUY2toComputerRGB()
{
    return unpackedToRGB(16.0, 219.0, 224.0);
}

subroutine(colourConverter) vec4 convertFullYUY2toComputerRGB()
{
    return unpackedToRGB(0.0, 255.0, 255.0);
}

#endif

#if !defined(VL_YUY2_TO_RGB)
// The packed (Y, U, Y', V) of the two pixels, U and V of the first one only, in the ranges of
// unpackedToRGB.
vec4 pixelsToYUY2(float lumaOffset, float lumaRange, float chromaRange)
{
    if (!packedRow)
        return vec4(0.0);
    vec3 ycc = uniCCYUVMatrix * firstPixel;
    vec3 lumaWeights = vec3(uniCCYUVMatrix[0][0], uniCCYUVMatrix[1][0], uniCCYUVMatrix[2][0]);
    float secondLuma = dot(lumaWeights, secondPixel);
    vec4 yuy2 = vec4(lumaRange * ycc.x + lumaOffset, chromaRange * ycc.y + 128.0,
                     lumaRange * secondLuma + lumaOffset, chromaRange * ycc.z + 128.0);
    return yuy2 / 255.0;
}

subroutine(colourConverter) vec4 convertComputerRGBToLimitedYUY2()
{
    return pixelsToYUY2(16.0, 219.0, 224.0);
}

subroutine(colourConverter) vec4 convertComputerRGBToFullYUY2()
{
    return pixelsToYUY2(0.0, 255.0, 255.0);
}

#endif

void main()
{
    readTexels();
    fragColor = convertColour();
}
